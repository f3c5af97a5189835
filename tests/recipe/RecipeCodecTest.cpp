// The recipe codec against the texts the earlier, QJsonDocument-based codec wrote (written/*.json), and
// against QJsonDocument itself on texts at the edges of JSON.
#include "RecipeSamples.h"

#include "recipe/JSONReader.h"
#include "recipe/JSONWriter.h"
#include "recipe/RecipeJSON.h"
#include "recipe/RecipeJSONError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace lumivale;

namespace {

QByteArray fixture(const QString& name) {
    QFile file(QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

QByteArray nested(int levels, const QByteArray& inner = {}) {
    return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
}

// The recipe read from the text is the one read from QJsonDocument's parse of it; a text Qt refuses, or
// whose top level is no object, is refused.
void expectReadAsQt(const QByteArray& text, const QByteArray& shownText) {
    QJsonParseError error;
    const QJsonDocument qt = QJsonDocument::fromJson(text, &error);
    const std::string shown = shownText.toStdString();
    if (error.error != QJsonParseError::NoError || !qt.isObject()) {
        EXPECT_THROW(EditRecipe::fromJSON(text), RecipeJSONError) << shown;
        return;
    }
    EditRecipe fromBytes;
    ASSERT_NO_THROW(fromBytes = EditRecipe::fromJSON(text)) << shown;
    const EditRecipe ours = samples::withFixedIDs(fromBytes);
    const EditRecipe qts = samples::withFixedIDs(EditRecipe::fromJSONValue(qt.object()).normalized());
    EXPECT_EQ(ours, qts) << shown;
    EXPECT_EQ(ours.jsonData(), qts.jsonData()) << shown; // also the sign of a zero
}

} // namespace

TEST(RecipeCodec, WritesTheBytesItWroteBefore) {
    struct Case {
        const char* source;  // a stored text, read and written again
        const char* written; // what the earlier codec wrote for it
    };
    for (const Case& c : {Case{"default-recipe.json", "written/default-recipe.json"},
                          Case{"recipe-int64-roundtrip.json", "written/recipe-int64-roundtrip.json"},
                          Case{"edge-recipe.json", "written/edge-recipe.json"},
                          Case{"written/busy-recipe.json", "written/busy-recipe.json"},
                          Case{"written/heavy-recipe.json", "written/heavy-recipe.json"}}) {
        const QByteArray expected = fixture(c.written);
        ASSERT_FALSE(expected.isEmpty()) << c.written;
        EXPECT_EQ(EditRecipe::fromJSON(fixture(c.source)).jsonData(), expected) << c.source;
    }
    // Recipes the tests make, and a history list of them (compact, without snapshots).
    const EditRecipe busy = samples::withFixedIDs(samples::busyRecipe());
    EXPECT_EQ(busy.jsonData(), fixture("written/busy-recipe.json"));
    const EditRecipe heavy = EditRecipe::fromJSON(fixture("written/heavy-recipe.json"));
    const QByteArray history = fixture("written/history.json");
    EXPECT_EQ(RecipeJSON::listText({EditRecipe(), busy, heavy}), history);
    const std::vector<EditRecipe> read = RecipeJSON::decodeList(history);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], EditRecipe());
    EXPECT_EQ(read[1], busy.withoutSnapshots());
    EXPECT_EQ(read[2], heavy.withoutSnapshots());
    const std::vector<EditRecipe> last = RecipeJSON::decodeList(RecipeJSON::listText({EditRecipe(), busy, heavy}, 2));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0], heavy.withoutSnapshots());
}

// Texts QJsonDocument reads: the recipe read from the bytes equals the one read from Qt's parse, and the
// generic reader gives Qt's document. Texts it refuses are refused too.
TEST(RecipeCodec, ReadsAndRefusesAsQJsonDocument) {
    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray texts[] = {
        "{}",
        " \t\r\n{ \"tone\" : { \"exposure\" : 0.5 } } \n",
        bom + "{\"tone\": {\"exposure\": 1}}",
        "{\"geometry\": {\"quarterTurns\": 9007199254740993}, \"big\": 9007199254740993}",
        "{\"n\": -9223372036854775808, \"m\": 9223372036854775808, \"f\": 1e21, \"g\": 4.9e-324}",
        "{\"tone\": {\"exposure\": -0, \"contrast\": 1., \"shadows\": .5, \"whites\": -.25, \"blacks\": 1.e2}}",
        "{\"u1\": null, \"u2\": true, \"u3\": 1.5, \"u4\": \"s\", \"u5\": [1, [2]], \"u6\": {\"b\": 1, \"a\": {}}}",
        "{\"tone\": {\"exposure\": 1, \"exposure\": \"x\"}, \"color\": {\"vibrance\": \"x\", \"vibrance\": 7}}",
        "{\"x\": 1, \"x\": [2], \"tone\": 5, \"tone\": {\"contrast\": 3}, \"look\": \"A\", \"look\": 2}",
        "{\"tone\": {\"exposure\": 1}, \"tone\": {\"contrast\": 3}, \"hsl\": {\"hue\": [5]}, \"hsl\": {},"
        " \"curves\": {\"rgb\": [{\"x\": 0, \"y\": 0.1}, {\"x\": 1, \"y\": 1}]}, \"curves\": {\"regionDarks\": 4},"
        " \"masks\": [{\"id\": \"m\"}], \"masks\": [], \"spots\": [{}], \"spots\": 1}",
        "{\"s\": \"\\ud800 \\udc00x \\ud83d\\ude00 \\q \\u0000 \\/\", \"t\": \"raw\ttab\"}",
        "{\"\\u0074one\": {\"exposure\": 2}, \"\\u00e9\": \"\\u00e9\"}",
        "{\"deep\": " + nested(1023) + "}",
        "{\"unknownDeep\": " + nested(70, "1") + ", \"tone\": {\"exposure\": 3}}",
        "{\"masks\": [{\"id\": \"a\", \"kind\": \"radial\"}, 5], \"spots\": [{}, {\"x\": 0.2}]}",
        "{\"snapshots\": [{\"id\": \"s\", \"name\": \"n\", \"recipe\": {\"tone\": {\"exposure\": 1}}}]}",
        // plain texts, every value of its key's type
        "{\"tone\":{\"exposure\":-0,\"contrast\":-0.0,\"highlights\":0.1,\"shadows\":123456789012345,"
        "\"whites\":1234567890123456.5,\"blacks\":1.5e3},\"whiteBalance\":{\"tint\":-1E-7,\"temperature\":0.000001}}",
        "{\"tone\":{\"shadows\":-.0,\"blacks\":-0e5},\"zz\":[-0.0,-0e-3]}",
        "{\"schemaVersion\":9007199254740993,\"geometry\":{\"quarterTurns\":-9223372036854775808,\"flipH\":true}}",
        "{\"schemaVersion\":123456789012345678901234567890}",
        "{\"zz\":{\"b\":[1,2.5,\"s\",true,false,null,{},[]],\"a\":-1e-7},\"aa\":9007199254740993,\"mm\":\"\"}",
        "\t{\r\n\"tone\"\t:\t{\"exposure\":\n1}\r\n , \"look\" : \"Warm\"}\r\n",
        "{\"whiteBalance\":{\"tint\":2},\"tone\":{\"shadows\":1,\"exposure\":2},\"color\":{\"monochrome\":false}}",
        "{\"curves\":{\"rgb\":[{\"y\":0.5,\"x\":1},{\"x\":0,\"y\":0.25}],\"red\":[{\"x\":0,\"y\":0}]}}",
        "{\"hsl\":{\"hue\":[1,2,3,4,5,6,7,8,9,10],\"luminance\":[1]},\"geometry\":{\"crop\":{\"x\":0.1,\"y\":0}}}",
        "{\"masks\":[{\"kind\":\"brush\",\"strokes\":[{\"points\":[0.5,0.25],\"size\":1}],\"minus\":[{}]}]}",
        "{\"points\":[{\"hue\":3}],\"spots\":[{\"x\":0.5}],\"snapshots\":[{\"name\":\"n\",\"id\":\"s\",\"recipe\":{}}]}",
        "{\"tone\":{\"exposure\":1}, \"tone\":{\"contrast\":2}}",
        "{\"look\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\",\"zz\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\x7f\"}",
        "{\"u\":{\"a\":1,\"a\":2}}",
        "{\"tone\":{\"exposure\":1.}}",
        "{\"n\": 47777779999999998., \"m\": 1.5e17, \"tone\": {\"exposure\": 15963205931728525.}}",
        "{\"\\\xc9\": \"\\\xff\\\x1f\x01\", \"look\": \"a\\\x80\"}",  // Qt reads an escaped byte as that code
        // Qt drops a leading byte order mark from a string without escapes only.
        "{\"\xef\xbb\xbf\": \"\xef\xbb\xbfv\", \"look\": \"\xef\xbb\xbf" "BOM\", \"\x01\xef\xbb\xbf\": 1}",
        "{\"\xef\xbb\xbftone\": {\"exposure\": 1}, \"\xef\xbb\xbf\xef\xbb\xbfk\": 1,"
        " \"\xef\xbb\xbf\\u0041\": [\"\xef\xbb\xbf\"]}",
        "{\"look\": \"\xef\xbb\xbf\\n\", \"\xef\xbb\xbf\\u0041\": 1, \"\xef\xbb\xbf\x01\": 2,"
        " \"a\": \"\xef\xbb\xbf\xef\xbb\xbf\x02\"}",
        // refused by both
        "",
        "   ",
        "[]",
        "5",
        "\"text\"",
        "{\"a\": 1} x",
        "{\"a\": 1}}",
        "{\"a\": 1",
        "{\"a\": 1,}",
        "{,}",
        "{\"a\" 1}",
        "{\"a\": [1 2]}",
        "{\"a\": 01}",
        "{\"a\": -}",
        "{\"a\": 1e}",
        "{\"a\": +1}",
        "{\"a\": 0x10}",
        "{\"a\": tru}",
        "{\"a\": true1}",
        "{\"a\": nul}",
        "{\"a\": \"\\u12\"}",
        "{\"a\": \"\\\xc3\xa9\"}",
        "{\"a\": \"\\\xc3\xa9\x01\"}",
        "{\"a\": \"\xff\"}",
        "{\"a\": \"\xc0\x80\"}",
        "{\"a\": \"\xed\xa0\x80\"}",
        "{\"look\":\"\xf4\x90\x80\x80\"}",
        "{\"look\":\"\xe0\x80\x80\"}",
        "{\"look\":\"\xc3\"}",
        "{\"look\":\"\xe2\x82\"}",
        "{\"\": 8e348-}",
        "{1e999: {}}",
        "{\"deep\": " + nested(1024) + "}",
        "{\"unknownDeep\": " + nested(64, "{\"\\u12\": 1}") + "}", // a bad key in an object just past the depth kept
        "{\"tone\":{\"exposure\":1}",   // the last brace closes an inner object
        "{\"tone\":{}}}",
        "{\"look\":\"abc}",
        "{\"look\":\"abc\"  ",
        "{\"tone\":{\"exposure\":1},}",
        "{\"hsl\":{\"hue\":[1,]}}",
        "{\"hsl\":{\"hue\":[,1]}}",
        "{\"tone\":{\"exposure\":-}}",
        "{\"tone\":{\"exposure\":1.e}}",
        "{\"color\":{\"monochrome\":tru}}",
        "{\"color\":{\"monochrome\":true false}}",
        "{\"tone\" {\"exposure\":1}}",
        "{\"zz\":[1 2]}",
        "{\"zz\":nul}",
        "{} {}",
        QByteArray("{}\0", 3),
        bom + bom + "{}",
    };
    for (const QByteArray& text : texts) {
        QJsonParseError error;
        const QJsonDocument qt = QJsonDocument::fromJson(text, &error);
        const std::string shown = text.left(80).toStdString();
        QJsonParseError ours;
        const QJsonDocument generic = JSONReader::parse(text, &ours);
        EXPECT_EQ(ours.error == QJsonParseError::NoError, error.error == QJsonParseError::NoError) << shown;
        if (error.error == QJsonParseError::NoError) {
            EXPECT_TRUE(samples::sameDocument(generic, qt)) << shown;
        }
        expectReadAsQt(text, text.left(80));
    }
}

// The writer's texts, and any other of their plain form, are read by a scanner that leaves everything else
// to the general reader. Each text one byte away from a written recipe reads as Qt reads it or is refused.
TEST(RecipeCodec, TextsOneByteAwayFromAWrittenRecipeReadAsQJsonDocument) {
    const EditRecipe plain = samples::withFixedIDs(samples::busyRecipe()).withoutSnapshots();
    // The pretty layout, on a few keys of each kind.
    const JSONValue::Object small = {
        {QStringLiteral("geometry"), plain.encode().toObject().at(QStringLiteral("geometry"))},
        {QStringLiteral("masks"), JSONValue::Array{JSONValue(JSONValue::Object{
                                      {QStringLiteral("name"), JSONValue("m")},
                                      {QStringLiteral("strokes"), plain.encode().toObject().at(QStringLiteral("masks"))
                                                                      .toArray().at(0).toObject().at(QStringLiteral("minus"))
                                                                      .toArray().at(0).toObject().at(QStringLiteral("strokes"))}})}},
        {QStringLiteral("zz"), plain.unknown.at(QStringLiteral("futureKey"))}};
    // No "e": a short number with an exponent is a plain one, and a long one may pass a double's range.
    const char replacements[] = {'"', '\\', ',', ':', '{', '}', '[', ']', ' ', '\n', '\t',
                                 '0', '1', '-', '.', 'x', 't', 'n', '\x01', '\xc3', '\0'};
    constexpr size_t count = sizeof replacements;
    const QByteArray compact = RecipeJSON::listItemText(plain);
    ASSERT_EQ(samples::withFixedIDs(EditRecipe::fromJSON(compact)).jsonData(), plain.jsonData());
    // Every third byte of the long text, still with every replacement, keeps the test quick.
    const std::pair<QByteArray, qsizetype> texts[] = {{compact, 3}, {JSONWriter::write(JSONValue(small)), 1}};
    for (const auto& [text, step] : texts) {
        for (qsizetype i = 0; i < text.size(); i += step) {
            QByteArray changed = text;
            changed[i] = replacements[size_t(i / step) * 5 % count];
            if (changed[i] != text[i])
                expectReadAsQt(changed, text.mid(std::max<qsizetype>(0, i - 30), 40) + " at " + QByteArray::number(i));
        }
    }
}

// A reader drops U+FEFF at the start of a string without escapes, so the writer escapes it there.
TEST(RecipeCodec, AStringStartingWithAByteOrderMarkKeepsIt) {
    EditRecipe recipe;
    const QString bom(QChar(0xFEFF));
    recipe.look = bom + bom + QStringLiteral("Warm");
    recipe.unknown.emplace(bom + QStringLiteral("key"), JSONValue(bom));
    const QByteArray text = recipe.jsonData();
    EXPECT_TRUE(text.contains("\\ufeff\xef\xbb\xbf" "Warm")) << text.toStdString();
    EXPECT_EQ(EditRecipe::fromJSON(text), recipe);
    EXPECT_EQ(EditRecipe::fromJSON(RecipeJSON::listItemText(recipe)), recipe);
}

// UTF-8 has no form for a lone surrogate in a string, so the writer gives back the escape it was read from.
// (Keys are read through UTF-8, as Qt reads them.)
TEST(RecipeCodec, ALoneSurrogateWritesBackAsItsEscape) {
    const struct {
        const char* text;
        const char* written; // the escape as it must come out again
    } cases[] = {
        {R"({"look": "\ud800"})", R"("look": "\ud800")"},
        {R"({"look": "a\udfffb\ud83d"})", R"("look": "a\udfffb\ud83d")"},
        {R"({"look": "\udc00\ud800 \ud83d\ude00"})", R"("look": "\udc00\ud800 )" "\xf0\x9f\x98\x80"},
        {R"({"look": "\ud800\ufeff"})", "\"look\": \"\\ud800\xef\xbb\xbf\""},
        {R"({"masks": [{"name": "sky \udbff", "kind": "sky"}]})", R"("name": "sky \udbff")"},
        {R"({"snapshots": [{"id": "S", "name": "\udc01 v2", "recipe": {}}]})", R"("name": "\udc01 v2")"},
        {R"({"future": ["\ud801", {"x": "\\\ud803\n"}]})", R"("x": "\\\ud803\n")"},
    };
    for (const auto& c : cases) {
        const EditRecipe recipe = EditRecipe::fromJSON(c.text);
        const QByteArray text = recipe.jsonData();
        EXPECT_TRUE(text.contains(c.written)) << c.text << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains('?')) << c.text;
        EXPECT_EQ(EditRecipe::fromJSON(text), recipe) << c.text;
        EditRecipe listed = recipe; // a list's item leaves out the snapshots
        listed.snapshots.clear();
        EXPECT_EQ(EditRecipe::fromJSON(RecipeJSON::listItemText(recipe)), listed) << c.text;
        EXPECT_EQ(EditRecipe::fromJSON(text).jsonData(), text) << c.text;
        expectReadAsQt(text, c.text);
    }
}

// Numbers beyond a double, which QJsonDocument refuses with the whole text, spoil only their own key.
TEST(RecipeCodec, NumbersBeyondADoubleSpoilOnlyTheirKey) {
    const EditRecipe r = EditRecipe::fromJSON(
        "{\"tone\": {\"exposure\": 1e400, \"contrast\": 5, \"shadows\": -1e-400, \"whites\": 2.4e-324},"
        " \"hsl\": {\"hue\": [1, 1e999]}, \"huge\": 1e999, \"hugeInside\": [1, {\"a\": -1e999}],"
        " \"tiny\": 1e-999, \"kept\": 2, \"digits\": " + QByteArray(400, '9') + "}");
    EXPECT_EQ(r.tone.exposure, 0);
    EXPECT_EQ(r.tone.contrast, 5);
    EXPECT_EQ(r.tone.shadows, 0);
    EXPECT_FALSE(std::signbit(r.tone.shadows));
    EXPECT_EQ(r.tone.whites, 0);
    EXPECT_EQ(r.hsl.hue, std::vector<double>(8, 0.0));
    EXPECT_EQ(r.unknown.count("huge"), 0u);
    EXPECT_EQ(r.unknown.count("hugeInside"), 0u);
    EXPECT_EQ(r.unknown.count("digits"), 0u);
    EXPECT_EQ(r.unknown.at("tiny"), JSONValue(0.0));
    EXPECT_EQ(r.unknown.at("kept"), JSONValue(2));
    // A repeated key counts by its last value, readable or not.
    EXPECT_EQ(EditRecipe::fromJSON("{\"x\": 1e400, \"x\": 1}").unknown.at("x"), JSONValue(1));
    EXPECT_EQ(EditRecipe::fromJSON("{\"x\": 1, \"x\": 1e400}").unknown.count("x"), 0u);
    EXPECT_EQ(EditRecipe::fromJSON("{\"x\": {\"a\": 1e400, \"a\": 2}}").unknown.at("x"),
              JSONValue(JSONValue::Object{{QStringLiteral("a"), JSONValue(2)}}));
}

TEST(RecipeCodec, IntegersReadDigitForDigit) {
    const std::pair<const char*, long long> cases[] = {
        {"0", 0},
        {"-0", 0},
        {"7", 7},
        {"-42", -42},
        {"123456789012345678", 123456789012345678LL},
        {"-999999999999999999", -999999999999999999LL},
        {"1000000000000000001", 1000000000000000001LL},
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", -9223372036854775807LL - 1},
    };
    for (const auto& [text, expected] : cases) {
        const EditRecipe r = EditRecipe::fromJSON("{\"n\": " + QByteArray(text) + ", \"schemaVersion\": " + text + "}");
        constexpr long long exact = 1LL << 53; // below it a number is kept as its double
        const JSONValue want = expected > -exact && expected < exact ? JSONValue(double(expected)) : JSONValue(expected);
        EXPECT_EQ(r.unknown.at("n"), want) << text;
        EXPECT_EQ(r.schemaVersion, std::max(expected, 1LL)) << text;
    }
}

// Masks, colour points and snapshots are made with a new id; one read from a text without an id gets one of
// its own, one with a stored id keeps it.
TEST(RecipeCodec, RecordsWithoutAnIdGetNewOnes) {
    const QByteArray text = "{\"masks\": [{}, {\"id\": 5}, {\"id\": \"kept\", \"minus\": [{}]}],"
                            " \"points\": [{}, {\"id\": \"p\"}]}";
    const EditRecipe first = EditRecipe::fromJSON(text);
    const EditRecipe second = EditRecipe::fromJSON(text);
    ASSERT_EQ(first.masks.size(), 3u);
    ASSERT_EQ(first.points.size(), 2u);
    EXPECT_EQ(first.masks[2].id, QStringLiteral("kept"));
    EXPECT_EQ(first.points[1].id, QStringLiteral("p"));
    const QStringList made = {first.masks[0].id, first.masks[1].id, first.masks[2].minus.at(0).id,
                              first.points[0].id, second.masks[0].id, second.points[0].id};
    for (const QString& id : made) {
        EXPECT_EQ(id.size(), 36) << id.toStdString();
        EXPECT_EQ(made.count(id), 1) << id.toStdString();
    }
}

TEST(RecipeCodec, ReadsListsOfRecipes) {
    EXPECT_TRUE(RecipeJSON::decodeList("[]").empty());
    const std::vector<EditRecipe> two = RecipeJSON::decodeList("[{\"schemaVersion\": 0}, {\"tone\": {\"exposure\": 2}}]");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].schemaVersion, 0); // as stored
    EXPECT_EQ(two[1].tone.exposure, 2);
    for (const char* text : {"{}", "[{}, 5]", "[{}, []]", "[{}", "[{}] [", ""})
        EXPECT_THROW(RecipeJSON::decodeList(text), RecipeJSONError) << text;
}
