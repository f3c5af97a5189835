#include "recipe/JSONReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace lumivale;

TEST(JSONReader, OutOfRangeNumbersNoLongerSpoilTheDocument) {
    const QByteArray manyDigits(400, '9');
    const QByteArray tinyFraction = "0." + QByteArray(400, '0') + "1";
    struct Case {
        QByteArray number;
        bool unreadable; // else reads as 0
    };
    for (const Case& c :
         {Case{"1e400", true}, Case{"-1e400", true}, Case{"1.8e308", true}, Case{manyDigits, true},
          Case{"0.001e99999999999999999999", true}, Case{"1e-400", false}, Case{"-2e-324", false},
          Case{tinyFraction, false}, Case{"1000e-99999999999999999999", false}}) {
        QJsonParseError error;
        const QJsonDocument document = JSONReader::parse("{\"a\": [" + c.number + ", 1], \"b\": 2}", &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.number.constData();
        const QJsonValue a = document.object().value("a").toArray().at(0);
        EXPECT_EQ(JSONReader::isUnreadable(a), c.unreadable) << c.number.constData();
        if (!c.unreadable) {
            EXPECT_EQ(a.toDouble(), 0);
        }
        EXPECT_EQ(document.object().value("b").toInt(), 2);
    }
}

TEST(JSONReader, LeavesStringsAndOrdinaryNumbersAlone) {
    const QByteArray text = R"({"s": "1e400 \" 1e400 \\", "n": 1.5e300, "m": -0.25})";
    const QJsonObject o = JSONReader::parse(text).object();
    EXPECT_EQ(o.value("s").toString(), "1e400 \" 1e400 \\");
    EXPECT_EQ(o.value("n").toDouble(), 1.5e300);
    EXPECT_EQ(o.value("m").toDouble(), -0.25);
    QJsonParseError error;
    EXPECT_TRUE(JSONReader::parse("{\"a\": 1e400", &error).isNull());
    EXPECT_NE(error.error, QJsonParseError::NoError);
}
