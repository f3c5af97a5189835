/*
 * Checks a JSON reader that accepts more than strict JSON where numbers are concerned. A number
 * too large for a double becomes a marked value and the rest of the document stays readable, while
 * one too small becomes 0. Other numbers must match std::from_chars bit for bit in value, and real
 * syntax errors must still give a null document with the error set.
 */
#include "recipe/JSONReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <charconv>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace lumivale;

TEST(JSONReader, OutOfRangeNumbersNoLongerSpoilTheDocument) {
    const QByteArray manyDigits(400, '9');
    const QByteArray tinyFraction = "0." + QByteArray(400, '0') + "1";
    struct Case {
        QByteArray number;
        bool unreadable; // else reads as 0
    };
    // What decides is the size of the value, not the length of its text. The number -2e-324 is
    // less than half the smallest double above zero, about 4.9e-324, so it rounds to zero. The
    // exponents with twenty digits don't fit a 64-bit integer either, so reading them must not
    // wrap round and flip their sign.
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
        // The key after the bad number must still be read, which shows that the damage stays
        // within one value.
        EXPECT_EQ(document.object().value("b").toInt(), 2);
    }
}

// Numbers of few digits have a quicker path; every form must read as exactly the double from_chars reads,
// and the forms without digits stay refused.
TEST(JSONReader, NumbersReadAsTheNearestDouble) {
    // The fixed seed makes each run test the same tokens, so a failure can be repeated.
    std::mt19937_64 random(11);
    std::vector<std::string> tokens = {"0.1", "-0.0", "0.0", "1.", ".5", "-.5", "1.e5", "2E-3", "7e+2", "0.000123",
                                       "123.456e-7", "9007199254740991.5", "900719925474099.1", "1e22", "1e23",
                                       "4.35e-22", "0.30000000000000004", "1.7976931348623157e308"};
    for (int i = 0; i < 20000; ++i) {
        // The upper bound is a random power of two from 2 to 2^60, which spreads the lengths from
        // 1 to 19 digits. A single large bound would yield long numbers almost every time.
        std::string digits = std::to_string(random() % (std::uint64_t(1) << (1 + random() % 60)));
        const size_t point = random() % (digits.size() + 1);
        std::string token = (random() % 2 ? "-" : "") + digits.substr(0, point);
        // Keeps a digit before the point: 42 split at 0 becomes 0.42. Split at 2 it becomes "42.",
        // so bare trailing points are covered too.
        if (point == 0) token += "0";
        token += "." + digits.substr(point);
        if (random() % 3 == 0) token += "e" + std::to_string(int(random() % 61) - 30);
        tokens.push_back(token);
    }
    std::string text = "[";
    for (const std::string& token : tokens) text += token + ",\n  ";
    // Each token leaves a comma behind it, so a final 0 closes the list. That is why the size is
    // one more than the number of tokens.
    text += "0]";
    QJsonParseError error;
    const QJsonArray read = JSONReader::parse(QByteArray::fromStdString(text), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_EQ(read.size(), qsizetype(tokens.size() + 1));
    for (size_t i = 0; i < tokens.size(); ++i) {
        double expected = 0;
        std::from_chars(tokens[i].data(), tokens[i].data() + tokens[i].size(), expected);
        const double value = read.at(qsizetype(i)).toDouble();
        ASSERT_EQ(value, expected) << tokens[i]; // exact: ASSERT_DOUBLE_EQ would allow 4 ulps
    }
    for (const char* refused : {"1e", "1e+", "-", "-.", ".e5", "1.e", "--1", "1.5.2"}) {
        EXPECT_TRUE(JSONReader::parse(QByteArray("[") + refused + "]", &error).isNull()) << refused;
        EXPECT_NE(error.error, QJsonParseError::NoError) << refused;
    }
}

TEST(JSONReader, LeavesStringsAndOrdinaryNumbersAlone) {
    const QByteArray text = R"({"s": "1e400 \" 1e400 \\", "n": 1.5e300, "m": -0.25})";
    const QJsonObject o = JSONReader::parse(text).object();
    EXPECT_EQ(o.value("s").toString(), "1e400 \" 1e400 \\");
    EXPECT_EQ(o.value("n").toDouble(), 1.5e300);
    EXPECT_EQ(o.value("m").toDouble(), -0.25);
    QJsonParseError error;
    // The closing brace is missing, so tolerance for the large number must not hide the broken
    // document.
    EXPECT_TRUE(JSONReader::parse("{\"a\": 1e400", &error).isNull());
    EXPECT_NE(error.error, QJsonParseError::NoError);
}
