// The XMP and Lua readers scan text in linear time instead of running regular expressions. These tests hold
// them to the expressions' own results (through the general matcher) and to linear time on hostile text.
#include "import/LightroomLua.h"
#include "import/LightroomXMP.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

using namespace lumivale;

namespace {

// Group 1 is the name and group 2 the value. The value runs to the next quote, even across line
// breaks or other attributes.
const QString attributePattern = QStringLiteral("crs:(\\w+)\\s*=\\s*\"([^\"]*)\"");
// The \1 makes the closing tag repeat the opening name. Space around the value is cut, but the
// value needs at least one character, so an element holding only spaces keeps its last one.
const QString elementPattern = QStringLiteral("<crs:(\\w+)>\\s*([^<]+?)\\s*</crs:\\1>");
// Opening and closing list kinds need not agree, so a Seq closed as a Bag still matches. The lazy
// body ends at the first list end that is followed by the right closing crs tag.
const QString listPattern =
    QStringLiteral("<crs:(\\w+)>\\s*<rdf:(?:Seq|Bag|Alt)>([\\s\\S]*?)</rdf:(?:Seq|Bag|Alt)>\\s*</crs:\\1>");
const QString itemPattern = QStringLiteral("<rdf:li[^>]*>([^<]*)</rdf:li>");

// Each match is a list of captured groups without the whole match, so found[0][0] is the first
// group of the first match. The second pattern is tried only when the first has no match at all,
// even if its own match would stand earlier in the text.
std::optional<QString> firstOf(const QString& pattern, const QString& other, const QString& text) {
    auto found = LightroomXMP::matches(pattern, text);
    if (found.empty()) found = LightroomXMP::matches(other, text);
    if (found.empty()) return std::nullopt;
    return found[0][0];
}

// Unlike QString::trimmed, this leaves line breaks in place, so a label or keyword that ends in a
// newline keeps it.
QString horizontallyTrimmed(const QString& text) {
    const auto space = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && space(text[start])) ++start;
    while (end > start && space(text[end - 1])) --end;
    return text.mid(start, end - start);
}

// The XMP reading, straight from its regular expressions.
LightroomEdit referenceXMP(const QString& text) {
    LightroomEdit edit;
    // The three passes write into the same map, so a later form replaces an earlier one: crs:A="1"
    // together with <crs:A>2</crs:A> gives "2". Within one pass the last match wins.
    for (const QStringList& m : LightroomXMP::matches(attributePattern, text)) edit.settings[m[0]] = m[1];
    for (const QStringList& m : LightroomXMP::matches(elementPattern, text)) edit.settings[m[0]] = m[1];
    for (const QStringList& m : LightroomXMP::matches(listPattern, text)) {
        QStringList items;
        for (const QStringList& item : LightroomXMP::matches(itemPattern, m[1])) items.append(item[0]);
        // Items "0, 0" and "255, 255" become "0, 0, 255, 255"; a list without any rdf:li is stored
        // as the word "list".
        edit.settings[m[0]] = items.isEmpty() ? QStringLiteral("list") : items.join(QStringLiteral(", "));
    }
    if (const auto rating = firstOf(QStringLiteral("xmp:Rating\\s*=\\s*\"(-?\\d+)\""),
                                    QStringLiteral("<xmp:Rating>\\s*(-?\\d+)\\s*</xmp:Rating>"), text)) {
        // Digits outside 0 to 9 that the pattern lets through leave the rating unset, and so does
        // a number too large for qlonglong. Other values are clamped, so 7 gives 5 and -1 gives 0.
        bool ascii = true;
        for (QChar c : *rating) ascii = ascii && (c == u'-' || (c >= u'0' && c <= u'9'));
        bool ok = false;
        const qlonglong value = rating->toLongLong(&ok);
        if (ascii && ok) edit.rating = int(std::clamp<qlonglong>(value, 0, 5));
    }
    if (const auto label = firstOf(QStringLiteral("xmp:Label\\s*=\\s*\"([^\"]*)\""),
                                   QStringLiteral("<xmp:Label>\\s*([^<]*)\\s*</xmp:Label>"), text)) {
        const QString name = horizontallyTrimmed(*label).toLower();
        // Case doesn't matter, but a label outside these five is dropped. "Red" followed by a
        // newline is dropped as well, since the trimming above keeps the newline.
        if (QStringList{"red", "yellow", "green", "blue", "purple"}.contains(name)) edit.label = name;
    }
    // Only the first subject bag counts. Items that are blank after trimming are skipped, and
    // repeated keywords stay.
    const auto bag = LightroomXMP::matches(QStringLiteral("<dc:subject>\\s*<rdf:Bag>([\\s\\S]*?)</rdf:Bag>"), text);
    if (!bag.empty())
        for (const QStringList& item : LightroomXMP::matches(itemPattern, bag[0][0]))
            if (const QString k = horizontallyTrimmed(item[0]); !k.isEmpty()) edit.keywords.append(k);
    return edit;
}

std::optional<QString> referencePresetName(const QString& text) {
    return firstOf(QStringLiteral("<crs:Name>\\s*<rdf:Alt>\\s*<rdf:li[^>]*>([^<]+)</rdf:li>"),
                   QStringLiteral("crs:Name\\s*=\\s*\"([^\"]+)\""), text);
}

// Three passes run in order of precedence: tables that open with another table, then flat tables,
// then scalars. The contains checks keep what an earlier pass or an earlier match stored, so the
// order must not change. A table with a named table inside, such as s = { a = { 1 } }, stores a
// but not s.
LightroomSettings referenceLua(const QString& text) {
    LightroomSettings settings;
    for (const QStringList& m : LightroomXMP::matches(QStringLiteral("(\\w+)\\s*=\\s*\\{\\s*\\{"), text))
        settings[m[0]] = QStringLiteral("list");
    for (const QStringList& m : LightroomXMP::matches(QStringLiteral("(\\w+)\\s*=\\s*\\{([^{}]*)\\}"), text))
        if (!settings.contains(m[0])) settings[m[0]] = m[1];
    for (const QStringList& m : LightroomXMP::matches(
             QStringLiteral("(\\w+)\\s*=\\s*(-?\\d+(?:\\.\\d+)?(?:e-?\\d+)?|true|false|\"[^\"]*\")\\s*[,}\\n]"), text)) {
        // The pattern captures strings with their quotes, which are taken off here; numbers, true
        // and false pass through unchanged.
        QString value = m[1];
        while (value.startsWith(u'"')) value.remove(0, 1);
        while (value.endsWith(u'"')) value.chop(1);
        if (!settings.contains(m[0])) settings[m[0]] = value;
    }
    return settings;
}

// Random texts made of the pieces the expressions react to, and of characters that Unicode's classes
// sort differently from ASCII's.
QString randomText(QRandomGenerator& random, const QStringList& pieces) {
    QString text;
    // The upper bound is exclusive, so a text has 1 to 27 pieces.
    const int count = random.bounded(1, 28);
    for (int i = 0; i < count; ++i) text += pieces[random.bounded(int(pieces.size()))];
    return text;
}

// The last two characters take two QChars each. U+10400 is a letter and U+1F600 isn't, so a reader
// that classed each half on its own would disagree with the expressions.
const QStringList commonPieces{
    "A", "Ab", "x_1", "\u00e9", "\u0663", "1", "5", "-", ".", "e", "=", "\"", " ", "\n", "\t", "\r", "\u00a0",
    "\u2003", "<", ">", "/", "{", "}", ",", "\U0001F600", "\U00010400"};

} // namespace

TEST(LightroomScanners, XMPReaderMatchesItsExpressions) {
    QStringList pieces = commonPieces;
    // Whole tags are among the pieces because single characters would hardly ever line up into
    // one.
    pieces << "crs:" << "<crs:" << "</crs:" << "<crs:A>" << "</crs:A>" << "<rdf:Seq>" << "</rdf:Seq>" << "<rdf:Bag>"
           << "</rdf:Bag>" << "<rdf:Alt>" << "</rdf:Alt>" << "<rdf:li>" << "<rdf:li a=\"1\">" << "</rdf:li>"
           << "xmp:Rating" << "<xmp:Rating>" << "</xmp:Rating>" << "xmp:Label" << "<xmp:Label>" << "</xmp:Label>"
           << "Red" << "<dc:subject>" << "</dc:subject>" << "crs:Name" << "<crs:Name>" << "</crs:Name>";
    // The fixed seed gives the same texts in each run, so a text printed by a failing assertion
    // can be reproduced.
    QRandomGenerator random(24);
    for (int i = 0; i < 6000; ++i) {
        const QString text = randomText(random, pieces);
        const LightroomEdit expected = referenceXMP(text);
        const LightroomEdit found = LightroomXMP::parse(text);
        ASSERT_EQ(found.settings, expected.settings) << text.toStdString();
        ASSERT_EQ(found.rating, expected.rating) << text.toStdString();
        ASSERT_EQ(found.label, expected.label) << text.toStdString();
        ASSERT_EQ(found.keywords, expected.keywords) << text.toStdString();
        ASSERT_EQ(LightroomXMP::presetName(text), referencePresetName(text)) << text.toStdString();
    }
}

TEST(LightroomScanners, LuaReaderMatchesItsExpressions) {
    QStringList pieces = commonPieces;
    // Half-finished pieces such as "e-" and "=\"" lead to numbers and strings that break off
    // midway.
    pieces << "true" << "false" << "{ {" << "= {" << " = " << "e-" << "0.5" << "title" << "=\"" << "\",";
    QRandomGenerator random(31);
    for (int i = 0; i < 6000; ++i) {
        const QString text = randomText(random, pieces);
        ASSERT_EQ(LightroomLua::parse(text), referenceLua(text)) << text.toStdString();
        const auto title = LightroomXMP::matches(QStringLiteral("title\\s*=\\s*\"([^\"]+)\""), text);
        ASSERT_EQ(LightroomLua::title(text), title.empty() ? std::nullopt : std::optional(title[0][0]))
            << text.toStdString();
    }
}

// Each of these takes quadratic time (or deep recursion) in a backtracking matcher; the scanners give the
// expressions' result in one pass.
TEST(LightroomScanners, HostileTextsEndWithThePartialResult) {
    const QString unclosedLists = QStringLiteral("<crs:A><rdf:Seq>").repeated(20000);
    // The first opening pairs with the only closing at the end. The body between them holds
    // further openings but no items, hence "list".
    EXPECT_EQ(LightroomXMP::parse(unclosedLists + "</rdf:Seq></crs:A>").settings.value("A"), "list");
    EXPECT_TRUE(LightroomXMP::parse(unclosedLists).settings.isEmpty());

    const QString letters(2'000'000, u'a');
    EXPECT_TRUE(LightroomLua::parse(letters).isEmpty());
    EXPECT_TRUE(LightroomXMP::parse(letters).settings.isEmpty());
    // The whole run of two million letters is the name.
    EXPECT_EQ(LightroomLua::parse(letters + " = 1,").value(letters), "1");

    const QString braces = QStringLiteral("a={").repeated(100000);
    // Only the innermost a={} has a body free of braces, and that body is empty.
    EXPECT_EQ(LightroomLua::parse(braces + "}").value("a"), "");
    EXPECT_TRUE(LightroomLua::parse(QString(100000, u'{') + QString(100000, u'}')).isEmpty());

    // The value of A runs on to the quote after crs:B=, which swallows B. No quote follows it, so
    // none of the crs:C= gets a value.
    const QString openQuote = QStringLiteral("crs:A=\"x crs:B=\"") + QStringLiteral("xmp:Label= crs:C=").repeated(100000);
    EXPECT_EQ(LightroomXMP::parse(openQuote).settings, (LightroomSettings{{"A", "x crs:B="}}));
    EXPECT_EQ(LightroomXMP::parse(QStringLiteral("<rdf:li ").repeated(100000)).settings.size(), 0);
    const QString names = QStringLiteral("<crs:Name> <rdf:Alt> <rdf:li").repeated(50000);
    EXPECT_FALSE(LightroomXMP::presetName(names));
    // The element form never completes, so the name has to come from the attribute at the end.
    EXPECT_EQ(LightroomXMP::presetName(names + "crs:Name=\"N\""), referencePresetName(names + "crs:Name=\"N\""));
    EXPECT_FALSE(LightroomLua::title(QStringLiteral("title = \"") + QStringLiteral("title=").repeated(100000)));
    // Each string that closes is followed by another s or by the end of the text, never by a
    // comma, brace or newline, so nothing is stored.
    EXPECT_EQ(LightroomLua::parse(QStringLiteral("s = \"").repeated(100000)).size(), 0);
    // Digits count as name characters, so after the first x each name reads "1x". Only the last
    // one is followed by a newline and gets stored.
    const LightroomSettings runOn = LightroomLua::parse(QStringLiteral("x = 1").repeated(100000) + "\n");
    EXPECT_FALSE(runOn.contains("x"));
    EXPECT_EQ(runOn.value("1x"), "1");

    const QString elements = QStringLiteral("<crs:A>").repeated(50000) + "v</crs:A>";
    // Only the last opening tag stands directly before the text, so the earlier ones can't match.
    EXPECT_EQ(LightroomXMP::parse(elements).settings.value("A"), "v");
    const QString spaces = "<crs:A>" + QString(2'000'000, u' ') + "</crs:A>";
    // One space is left because the value can't be empty.
    EXPECT_EQ(LightroomXMP::parse(spaces).settings.value("A"), " ");
}

TEST(LightroomScanners, BadEscapesAndBrokenUTF8) {
    // A backslash doesn't escape a quote, so the string of a ends at the second quote. The third
    // quote then stands where a comma should be, and a is dropped while b, c and d are still read.
    const QString text = QString::fromUtf8("a = \"\\\"\", b = \"\xff\xfe\", c = \"\xc3\", d = 2,\n");
    const LightroomSettings settings = LightroomLua::parse(text);
    EXPECT_EQ(settings, referenceLua(text));
    EXPECT_TRUE(settings.value("b").contains(QChar(0xFFFD)));
    EXPECT_EQ(settings.value("d"), "2");
    // The three bytes encode a surrogate, which UTF-8 doesn't allow. The expected value of B keeps
    // &quot; and the backslash as written, since the expressions decode no entities.
    const QString xmp = QString::fromUtf8("crs:A=\"\xed\xa0\x80\" crs:B=\"&quot;\\\"");
    EXPECT_EQ(LightroomXMP::parse(xmp).settings, referenceXMP(xmp).settings);
}
