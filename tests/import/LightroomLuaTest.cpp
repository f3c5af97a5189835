/*
 * Feeds short Lua texts to the reader and compares the stored settings, all of them strings, with
 * what the source text holds. Scalars come first, then tables, then the separate title lookup. The
 * last test parses one text twice through a shared pool and compares both results with a parse
 * that has none.
 */
#include "import/LightroomLua.h"

#include <gtest/gtest.h>

using namespace lumivale;

namespace {

// The fallback text keeps a missing name apart from one stored with an empty value, as in s = "".
QString value(const LightroomSettings& settings, const char* name) {
    return settings.value(QString::fromUtf8(name), QStringLiteral("<absent>"));
}

} // namespace

// A scalar counts only if a comma, closing brace or newline follows it, with spaces allowed
// between. Numbers need digits on both sides of a point, a lower-case e and no plus sign.
TEST(LightroomLua, ScalarsAsWritten) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
    } cases[] = {
        {"Exposure2012 = 0.35,", "Exposure2012", "0.35"},
        {"Exposure2012 = -0.35,", "Exposure2012", "-0.35"},
        {"a = 1e-05,", "a", "1e-05"},
        {"a = +1,", "a", "<absent>"},
        {"a = 1E5,", "a", "<absent>"},
        {"a = .5,", "a", "<absent>"},
        {"a = 5.,", "a", "<absent>"},
        {"a = 5", "a", "<absent>"}, // nothing after it
        {"a = 5 \n", "a", "5"},
        {"a = 5 }", "a", "5"},
        {"a = 5 x,", "a", "<absent>"},
        {"ConvertToGrayscale = true,", "ConvertToGrayscale", "true"},
        {"b = false}", "b", "false"},
        {"b = trueish,", "b", "<absent>"},
        {"WhiteBalance = \"As Shot\",", "WhiteBalance", "As Shot"},
        {"s = \"say \\\"hi\\\"\",", "s", "<absent>"},
        {"s = \"\",", "s", ""},
        {"a = 1,\na = 2,", "a", "1"}, // the first wins
        {"-- c = 3,\n", "c", "3"},    // comments are read like anything else
        {"ü = 4,", "ü", "4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(LightroomLua::parse(QString::fromUtf8(c.text)), c.name), QString::fromUtf8(c.value)) << c.text;
}

TEST(LightroomLua, TablesFlatAndNested) {
    const QString text = QStringLiteral(
        "s = { Exposure2012 = 0.5,\n"
        "  ToneCurvePV2012 = {\n\t\t0,\n\t\t0,\n\t\t255,\n\t\t255,\n\t},\n"
        "  RetouchInfo = { { x = 1, }, },\n"
        "  Empty = {},\n"
        "  ToneCurvePV2012 = 9,\n"
        "  Both = { { } },\n"
        "}\nBoth = 3,\nOuter = { Inner = 2, }\n");
    const LightroomSettings settings = LightroomLua::parse(text);
    EXPECT_EQ(value(settings, "Exposure2012"), "0.5");
    // A flat table keeps its body character for character, and the later ToneCurvePV2012 = 9
    // doesn't replace it.
    EXPECT_EQ(value(settings, "ToneCurvePV2012"), "\n\t\t0,\n\t\t0,\n\t\t255,\n\t\t255,\n\t");
    EXPECT_EQ(value(settings, "RetouchInfo"), "list");
    EXPECT_EQ(value(settings, "x"), "1");
    EXPECT_EQ(value(settings, "Empty"), "");
    // The nested table wins over the later Both = 3.
    EXPECT_EQ(value(settings, "Both"), "list");
    EXPECT_EQ(value(settings, "Outer"), " Inner = 2, ");
    EXPECT_EQ(value(settings, "Inner"), "2");
    EXPECT_EQ(value(settings, "s"), "<absent>"); // its body holds tables
}

TEST(LightroomLua, TitleOfAPreset) {
    EXPECT_EQ(LightroomLua::title(u"s = { title = \"Old Look\", id = 1 }"), QStringLiteral("Old Look"));
    // An empty title is passed over, and the search then matches the end of "subtitle".
    EXPECT_EQ(LightroomLua::title(u"title = \"\", subtitle = \" B \""), QStringLiteral(" B "));
    EXPECT_FALSE(LightroomLua::title(u"title = Old"));
    EXPECT_FALSE(LightroomLua::title(u"title = \"never closed"));
}

TEST(LightroomLua, PooledParsingGivesTheSameSettings) {
    const QString text = QStringLiteral("a = 1,\nb = \"As Shot\",\nc = { 1, 2 }\n");
    LightroomLua::TextPool pool;
    const LightroomSettings first = LightroomLua::parse(text, pool);
    const LightroomSettings second = LightroomLua::parse(text, pool);
    EXPECT_EQ(first, LightroomLua::parse(text));
    EXPECT_EQ(second, first);
    // Equal text alone wouldn't prove sharing, so the data pointers are compared.
    EXPECT_EQ(first.find("b")->constData(), second.find("b")->constData()); // one shared copy
}
