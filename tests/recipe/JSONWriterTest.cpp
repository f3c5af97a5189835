/*
 * Tests the writer against the standard library and against exact bytes. Number text must equal
 * what std::to_chars prints, which is the shortest form that reads back as the same double, and
 * large sweeps compare the two because the writer has quicker paths of its own. Whole documents
 * are then checked for key order, escaping, layout and refusal, and the last tests cover the
 * JSONValue type that the writer takes as input.
 */
#include "recipe/JSONWriter.h"

#include "recipe/RecipeJSONError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

using namespace lumivale;

TEST(JSONWriter, NumbersInShortestRoundTripForm) {
    // Shortest means the fewest digits that still identify the double: 4.9e-324 prints as 5e-324
    // because one digit is enough there. Negative zero keeps its sign, and exponents have at least
    // two digits.
    const std::pair<double, const char*> cases[] = {
        {50.0, "50"},
        {0, "0"},
        {-0.0, "-0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e-7, "1e-07"},
        {1e21, "1e+21"},
        {123456789, "123456789"},
        {1.0 / 3, "0.3333333333333333"},
        {4.9e-324, "5e-324"},
    };
    for (auto [value, text] : cases)
        EXPECT_EQ(JSONWriter::numberText(value), QByteArray(text)) << text;
    // Whole numbers have a quicker path of their own; it must print what the general one prints.
    for (double value = -250000; value <= 250000; value += 97) {
        // Rounding to thousands and ten thousands produces trailing zeros, where the exponent form
        // can win: 200000 prints as 2e+05, one character shorter. Small negative values round to
        // -0, which must print its sign.
        for (const double each : {value, std::round(value / 1000) * 1000, std::round(value / 10000) * 10000}) {
            char buffer[32];
            const QByteArray expected(buffer, std::to_chars(buffer, buffer + sizeof buffer, each).ptr - buffer);
            ASSERT_EQ(JSONWriter::numberText(each), expected) << each;
        }
    }
}

// Values that a few decimal places hold, the bulk of a recipe, have a quicker path; it must print what
// to_chars prints, both where the fixed form wins and where the exponent form does.
TEST(JSONWriter, ShortDecimalsPrintAsToChars) {
    std::mt19937_64 random(7);
    std::vector<double> values;
    // Divides whole numbers by 1 up to 10^8, so the same digits appear with zero to eight decimal
    // places.
    for (int places = 0; places <= 8; ++places)
        for (int i = -20000; i <= 20000; i += 7) values.push_back(i / std::pow(10.0, places));
    // Powers of ten are where the digit count and the choice of form change. The doubles directly
    // below and above each one need many more digits, so a shortcut that rounds too freely would
    // show up here.
    for (double power = 1e-7; power < 1e16; power *= 10)
        for (double near : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300), 3 * power, 9.5 * power})
            values.push_back(near);
    for (int i = 0; i < 200000; ++i) {
        // Decimals of up to 17 digits at every scale, and doubles of any bit pattern.
        const std::uint64_t digits = random() % (std::uint64_t(1) << (1 + random() % 56));
        values.push_back(double(digits) / std::pow(10.0, double(random() % 20)));
        const std::uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        // Random bits can also form NaN or infinity, which JSON has no way to write.
        if (std::isfinite(any)) values.push_back(any);
    }
    for (const double value : values) {
        for (const double each : {value, -value}) {
            char buffer[32];
            const QByteArray expected(buffer, std::to_chars(buffer, buffer + sizeof buffer, each).ptr - buffer);
            ASSERT_EQ(JSONWriter::numberText(each), expected) << expected.constData();
        }
    }
}

TEST(JSONWriter, EscapesStringsAndSortsKeys) {
    const JSONValue value = JSONValue::Object{
        {QStringLiteral("b"), JSONValue(QString::fromUtf8("a/b \"q\" \\ \n\t\x01 \u00e9"))},
        {QStringLiteral("a"), JSONValue::Array{}},
        {QStringLiteral("c"), JSONValue::Object{}},
    };
    const QByteArray compact = JSONWriter::write(value, JSONWriter::Layout::compact);
    EXPECT_EQ(compact,
              QByteArray("{\"a\":[],\"b\":\"a\\/b \\\"q\\\" \\\\ \\n\\t\\u0001 \xc3\xa9\",\"c\":{}}"));
    // The default layout indents by two spaces but keeps empty arrays and objects on one line.
    EXPECT_EQ(JSONWriter::write(value),
              QByteArray("{\n  \"a\": [],\n  \"b\": \"a\\/b \\\"q\\\" \\\\ \\n\\t\\u0001 "
                         "\xc3\xa9\",\n  \"c\": {}\n}"));
    // Reading the bytes back with Qt's parser confirms that the escapes mean the original text,
    // independently of this project's reader.
    EXPECT_EQ(QJsonDocument::fromJson(compact).object().value("b").toString(),
              QString::fromUtf8("a/b \"q\" \\ \n\t\x01 \u00e9"));
}

TEST(JSONWriter, RefusesNonFiniteNumbersAndRunawayNesting) {
    EXPECT_THROW(JSONWriter::write(JSONValue::Array{JSONValue(std::numeric_limits<double>::infinity())}),
                 RecipeJSONError);
    // One array wrapped maxDepth times gives maxDepth + 1 levels, which must be refused with an
    // exception before recursion can run away.
    JSONValue deep = JSONValue::Array{};
    for (int i = 0; i < JSONWriter::maxDepth; ++i)
        deep = JSONValue::Array{deep};
    EXPECT_THROW(JSONWriter::write(deep), RecipeJSONError);
}

TEST(JSONValue, EqualityByKindAndPayload) {
    // The kind is compared before the payload, so true and 1 differ, while 1 and 1.0 are the same
    // number.
    EXPECT_NE(JSONValue(true), JSONValue(1));
    EXPECT_EQ(JSONValue(1), JSONValue(1.0));
    EXPECT_NE(JSONValue(std::numeric_limits<double>::quiet_NaN()),
              JSONValue(std::numeric_limits<double>::quiet_NaN()));
    // A letter followed by a combining accent equals the single accented character, just as in
    // recipe names.
    EXPECT_EQ(JSONValue(QString::fromUtf8("e\u0301")), JSONValue(QString::fromUtf8("\u00e9")));
    EXPECT_EQ(JSONValue(JSONValue::Object{{QStringLiteral("a"), JSONValue()}}),
              JSONValue(JSONValue::Object{{QStringLiteral("a"), JSONValue(nullptr)}}));
    EXPECT_NE(JSONValue(JSONValue::Array{JSONValue(1)}),
              JSONValue(JSONValue::Array{JSONValue(1), JSONValue(1)}));
}

TEST(JSONValue, IntegersOfEveryWidthAreNumbers) {
    EXPECT_EQ(JSONValue(qint64(5)), JSONValue(5.0));
    EXPECT_EQ(JSONValue(std::int64_t(-7)).kind(), JSONValue::Kind::number);
    // This is 2^53, the end of the range in which a double holds each whole number exactly. It
    // prints in full because the exponent form would be longer.
    EXPECT_EQ(JSONWriter::write(JSONValue(qint64(9007199254740992))), QByteArray("9007199254740992"));
}
