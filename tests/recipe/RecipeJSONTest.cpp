/*
 * Pins down how an EditRecipe is read from JSON text and written back, case by case. Broken values
 * cost a recipe no more than the key, list or part they sit in, while text that isn't a recipe at
 * all throws RecipeJSONError. Small faults are checked through a table of named texts, each with
 * its own check function, which one test walks through. The remaining tests go from recipe to
 * bytes and back, often with samples::busyRecipe() as the full example, and cover exact integers,
 * non-finite numbers, unknown keys and nesting limits. Two of them read fixture files that lie
 * beside this source file.
 */
#include "RecipeSamples.h"
#include "recipe/EditRecipe.h"
#include "recipe/JSONWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace lumivale;

namespace {

EditRecipe read(const char* json) {
    return EditRecipe::fromJSON(QByteArray(json));
}

// Parses the written text with Qt's own parser, not the recipe reader, so that a mistake shared by
// the writer and the reader can't hide itself.
QJsonObject writtenObject(const EditRecipe& r) {
    return QJsonDocument::fromJson(r.jsonData()).object();
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(RecipeJSON, DefaultRecipeMatchesGoldenText) {
    // The path is built from __FILE__, so the source directory must still be reachable when the
    // test runs. The comparison is byte for byte: a change of indentation, key order or number
    // form fails it as much as a changed default does.
    QFile golden(
        QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("default-recipe.json")));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(EditRecipe().jsonData(), golden.readAll());
}

TEST(RecipeJSON, DefaultRecipeHasTwelveMembersAndNoOptionalOnes) {
    const QJsonObject o = writtenObject(EditRecipe());
    // QJsonObject gives its keys sorted, so this list must stay in alphabetical order. Look,
    // points and snapshots are absent because a default recipe has none; a part with plain
    // defaults is still written.
    EXPECT_EQ(o.keys(), (QStringList{"color", "curves", "detail", "effects", "geometry", "grade", "hsl",
                                     "masks", "schemaVersion", "spots", "tone", "whiteBalance"}));
}

// One text and what must hold for the recipe read from it. The check gets the result of fromJSON,
// so the schema version has already been raised to at least 1.
struct ReadCase {
    const char* name;
    const char* json;
    std::function<void(const EditRecipe&)> check;
};

// To add a reading rule, add an entry here; the name is what a failure shows. Most texts pair a
// bad value with a good one, so that a case proves both what is lost and what stays.
const ReadCase recipeReadingCases[] = {
    ReadCase{"EmptyObjectIsDefault", "{}", [](const EditRecipe& r) { EXPECT_EQ(r, EditRecipe()); }},
    ReadCase{"WrongPartTypeKeepsDefaultOnlyThere", R"({"whiteBalance": 5, "tone": {"exposure": 1}})",
             [](const EditRecipe& r) {
                 EXPECT_EQ(r.whiteBalance, WhiteBalance());
                 EXPECT_EQ(r.tone.exposure, 1);
             }},
    ReadCase{"NumberIsNotABool", R"({"detail": {"lensCorrection": 1, "sharpen": true}})",
             [](const EditRecipe& r) {
                 EXPECT_TRUE(r.detail.lensCorrection);
                 // Had true been taken as a number, this would be 1; the 0 shows that the key fell
                 // back to its default.
                 EXPECT_EQ(r.detail.sharpen, 0);
             }},
    ReadCase{"EmptyPartObjectGivesPartDefaults", R"({"detail": {}, "effects": {}, "grade": {}})",
             [](const EditRecipe& r) {
                 // These defaults aren't zero, so an empty object must start from the part's own
                 // defaults and not from zeroed fields.
                 EXPECT_EQ(r.detail.sharpenDetail, 25);
                 EXPECT_EQ(r.effects.grainRoughness, 50);
                 EXPECT_EQ(r.grade.shadowHue, 220);
             }},
    ReadCase{"WrongTypedToneKeyOnly", R"({"tone": {"exposure": 0.5, "contrast": "high"}})",
             [](const EditRecipe& r) {
                 EXPECT_EQ(r.tone.exposure, 0.5);
                 EXPECT_EQ(r.tone.contrast, 0);
             }},
    ReadCase{"CurveRules",
             R"({"curves": {"rgb": [{"x": 1, "y": 0.9}, {"x": 0, "y": 0.1}],
                                "red": [{"x": 0.5, "y": 0.5}],
                                "green": [{"x": 0, "y": 0}, {"x": 1}],
                                "blue": [{"x": 0.5, "y": 0.2}, {"x": 0, "y": 0}, {"x": 0.5, "y": 0.7}]}})",
             [](const EditRecipe& r) {
                 // Points are sorted by x on reading: the text gives x = 1 first, the recipe holds
                 // x = 0 first.
                 EXPECT_EQ(r.curves.rgb, (std::vector<CurvePoint>{{0, 0.1}, {1, 0.9}}));
                 // A single point is too few for a curve, so the whole channel goes back to the
                 // identity.
                 EXPECT_EQ(r.curves.red, Curves::identityPoints());
                 // The second point has no y. One bad point spoils its list, and the good first
                 // point isn't kept by itself.
                 EXPECT_EQ(r.curves.green, Curves::identityPoints());
                 // Stable: points with equal x keep their order.
                 EXPECT_EQ(r.curves.blue, (std::vector<CurvePoint>{{0, 0}, {0.5, 0.2}, {0.5, 0.7}}));
             }},
    ReadCase{"HSLListsPaddedCutOrDropped",
             R"({"hsl": {"hue": [10, 20, 30], "saturation": [1,2,3,4,5,6,7,8,9,10], "luminance": [1, "x"]}})",
             [](const EditRecipe& r) {
                 // A hue list has eight entries. Three values are filled up with five zeros, ten
                 // are cut to the first eight, and one entry that isn't a number drops the list,
                 // so luminance loses its leading 1 too.
                 EXPECT_EQ(r.hsl.hue, (std::vector<double>{10, 20, 30, 0, 0, 0, 0, 0}));
                 EXPECT_EQ(r.hsl.saturation, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
                 EXPECT_EQ(r.hsl.luminance, std::vector<double>(8, 0.0));
             }},
    ReadCase{"OneBadSnapshotEmptiesTheList",
             R"({"snapshots": [{"id": "A", "name": "x", "recipe": {}}, {"id": "B", "recipe": {}}]})",
             [](const EditRecipe& r) { EXPECT_TRUE(r.snapshots.empty()); }},
    ReadCase{"GoodSnapshotKeepsItsSchemaVersion",
             R"({"snapshots": [{"id": "A", "name": "x", "recipe": {"schemaVersion": 0}}]})",
             [](const EditRecipe& r) {
                 ASSERT_EQ(r.snapshots.size(), 1u);
                 // Raising the version applies to the outer recipe; one held in a snapshot keeps
                 // the 0 it was stored with.
                 EXPECT_EQ(r.snapshots[0].recipe.schemaVersion, 0);
             }},
    ReadCase{"MaskGivenAsStringEmptiesMasks", R"({"masks": [{"kind": "radial"}, "radial"]})",
             [](const EditRecipe& r) { EXPECT_TRUE(r.masks.empty()); }},
    ReadCase{"MaskWithWrongTypedKeysIsKept",
             R"({"masks": [{"kind": "radial", "x0": 0.3, "feather": "soft", "person": 1.5, "id": 7}]})",
             [](const EditRecipe& r) {
                 ASSERT_EQ(r.masks.size(), 1u);
                 const Mask& m = r.masks[0];
                 EXPECT_EQ(m.kind, "radial");
                 EXPECT_EQ(m.x0, 0.3);
                 // From here on the expected values are the mask's reading defaults: y0, x1 and y1
                 // are missing, feather is text where a number belongs, and person is 1.5 where a
                 // whole number belongs.
                 EXPECT_EQ(m.y0, 0);
                 EXPECT_EQ(m.x1, 0.5);
                 EXPECT_EQ(m.y1, 0.4);
                 EXPECT_EQ(m.feather, 50);
                 EXPECT_EQ(m.person, 0);
                 // The stored id is a number, so the mask gets a new one; 36 characters is a UUID
                 // with its hyphens and without braces.
                 EXPECT_EQ(m.id.size(), 36);
             }},
    ReadCase{"UnknownMaskKindKept", R"({"masks": [{"kind": "hair", "person": 3}]})",
             [](const EditRecipe& r) {
                 ASSERT_EQ(r.masks.size(), 1u);
                 EXPECT_EQ(r.masks[0].kind, "hair");
                 EXPECT_EQ(r.masks[0].person, 3);
             }},
    ReadCase{
        "CropWithoutHeightIsFullFrame",
        R"({"geometry": {"crop": {"x": 0.1, "y": 0.1, "width": 0.5}, "straighten": 2, "quarterTurns": 2.0}})",
        [](const EditRecipe& r) {
            // A crop lacking one of its sides is dropped as a whole, since x, y and width alone
            // describe no rectangle. The keys beside it are still read, and 2.0 passes as a whole
            // number of turns.
            EXPECT_EQ(r.geometry.crop, CropRect::full());
            EXPECT_EQ(r.geometry.straighten, 2);
            EXPECT_EQ(r.geometry.quarterTurns, 2);
        }},
    ReadCase{"FractionalQuarterTurnsIsUnreadable", R"({"geometry": {"quarterTurns": 1.5, "aspect": 3}})",
             [](const EditRecipe& r) {
                 EXPECT_EQ(r.geometry.quarterTurns, 0);
                 EXPECT_EQ(r.geometry.aspect, "original");
             }},
    ReadCase{"EmptySpotTakesStoredDefaults", R"({"spots": [{}]})",
             [](const EditRecipe& r) {
                 ASSERT_EQ(r.spots.size(), 1u);
                 // An empty object is a valid spot, unlike the 5 in the next case, which empties
                 // the list.
                 EXPECT_EQ(r.spots[0], (Spot{0.5, 0.5, 0.01, 0.5, 0.5, false, 30, 100}));
             }},
    ReadCase{"SpotThatIsNotAnObjectEmptiesSpots", R"({"spots": [5]})",
             [](const EditRecipe& r) { EXPECT_TRUE(r.spots.empty()); }},
    ReadCase{"StrokeDefaults", R"({"masks": [{"kind": "brush", "strokes": [{"points": [0.1, 0.2]}]}]})",
             [](const EditRecipe& r) {
                 ASSERT_EQ(r.masks.size(), 1u);
                 ASSERT_EQ(r.masks[0].strokes.size(), 1u);
                 EXPECT_EQ(r.masks[0].strokes[0], (BrushStroke{{0.1, 0.2}, 0.04, false, 100}));
             }},
    ReadCase{"EmptyLookEqualsMissingLook", R"({"look": ""})",
             [](const EditRecipe& r) { EXPECT_EQ(r, EditRecipe()); }},
    ReadCase{"SchemaVersionZeroRaised", R"({"schemaVersion": 0})",
             [](const EditRecipe& r) { EXPECT_EQ(r.schemaVersion, 1); }},
    ReadCase{"SchemaVersionNegativeRaised", R"({"schemaVersion": -2})",
             [](const EditRecipe& r) { EXPECT_EQ(r.schemaVersion, 1); }},
    ReadCase{"SchemaVersionAsTextIgnored", R"({"schemaVersion": "2"})",
             [](const EditRecipe& r) { EXPECT_EQ(r.schemaVersion, 1); }},
    ReadCase{"SchemaVersionNewerKept", R"({"schemaVersion": 3})",
             [](const EditRecipe& r) { EXPECT_EQ(r.schemaVersion, 3); }},
    ReadCase{"NumberTooLargeDropsOnlyItsKey",
             R"({"tone": {"exposure": 1e400, "contrast": 5}, "far": -1e999, "list": [1, 2e308],
                     "tiny": 1e-400, "text": "1e400 \" 1e400"})",
             [](const EditRecipe& r) {
                 // 1e400 is beyond a double's range of about 1.8e308, so exposure keeps its
                 // default.
                 EXPECT_EQ(r.tone.exposure, 0);
                 EXPECT_EQ(r.tone.contrast, 5);
                 EXPECT_FALSE(r.unknown.count("far"));
                 // 2e308 is also out of range, and an unknown value is kept whole or not at all:
                 // the 1 before it goes as well.
                 EXPECT_FALSE(r.unknown.count("list"));
                 // Too small is not too large: 1e-400 underflows to zero and the key stays.
                 EXPECT_EQ(r.unknown.at("tiny"), JSONValue(0.0));
                 // Digits inside a string are text, even after an escaped quote, so whatever looks
                 // for oversized numbers must know where strings end.
                 EXPECT_EQ(r.unknown.at("text"), JSONValue("1e400 \" 1e400"));
             }},
    ReadCase{"HugeNumberInTextFieldIsUnreadable", R"({"masks": [{"kind": 1e400}], "look": 9e999})",
             [](const EditRecipe& r) {
                 ASSERT_EQ(r.masks.size(), 1u);
                 EXPECT_EQ(r.masks[0].kind, "linear");
                 EXPECT_TRUE(r.look.isEmpty());
             }},
    ReadCase{"UnknownBoolStaysBoolAndNumberStaysNumber", R"({"a": true, "b": 1, "c": null})",
             [](const EditRecipe& r) {
                 // Unknown values go back into the file later, so true must not turn into 1, nor
                 // null into a missing key.
                 EXPECT_EQ(r.unknown.at("a").kind(), JSONValue::Kind::boolean);
                 EXPECT_EQ(r.unknown.at("b").kind(), JSONValue::Kind::number);
                 EXPECT_EQ(r.unknown.at("c").kind(), JSONValue::Kind::null);
             }},
};

TEST(RecipeJSON, ReadsLeniently) {
    for (const ReadCase& c : recipeReadingCases) {
        // Names the case in each failure. An ASSERT in a check returns from that lambda alone, so
        // the loop still runs the cases after it.
        SCOPED_TRACE(c.name);
        c.check(read(c.json));
    }
}

TEST(RecipeJSON, SchemaVersionIsRaisedOnlyByFromJSON) {
    const QJsonObject o{{"schemaVersion", 0}};
    // fromJSONValue gives the version as stored; normalized() does the raising. Code that decodes
    // a QJsonValue itself has to call it if it needs a version of at least 1.
    EXPECT_EQ(EditRecipe::fromJSONValue(o).schemaVersion, 0);
    EXPECT_EQ(EditRecipe::fromJSONValue(o).normalized().schemaVersion, 1);
}

TEST(RecipeJSON, WhatIsNotARecipeFailsToRead) {
    for (const char* text :
         {"", "[]", "[{}]", "5", "\"x\"", "null", "{", "{\"tone\": }", "not json", "{} {}"})
        EXPECT_THROW(EditRecipe::fromJSON(QByteArray(text)), RecipeJSONError) << text;
    // The same refusal holds for values that are already parsed: the top level must be an object,
    // and even an empty array is no recipe.
    EXPECT_THROW(EditRecipe::fromJSONValue(QJsonValue(5)), RecipeJSONError);
    EXPECT_THROW(EditRecipe::fromJSONValue(QJsonArray{}), RecipeJSONError);
}

TEST(RecipeJSON, EveryTruncationOfARecipeFailsCleanly) {
    const QByteArray text = samples::busyRecipe().jsonData();
    // Tries the lengths 0, 23, 46 and so on, and stops before the full size, because the whole
    // text would read. Cuts fall inside strings, numbers and keys alike.
    for (qsizetype length = 0; length < text.size(); length += 23)
        EXPECT_THROW(EditRecipe::fromJSON(text.left(length)), RecipeJSONError) << length;
}

TEST(RecipeJSON, PointColorWithoutIdGetsNewIdOnEveryRead) {
    const char* json = R"({"points": [{"sample": [1, 0, 0], "hue": 5}]})";
    const EditRecipe first = read(json);
    const EditRecipe second = read(json);
    ASSERT_EQ(first.points.size(), 1u);
    EXPECT_EQ(first.points[0].hue, 5);
    // Everything but the generated id is the same in both reads, so this also shows that comparing
    // recipes compares ids.
    EXPECT_NE(first, second);
}

TEST(RecipeJSON, PartExampleReadsAndWritesBack) {
    const EditRecipe r = read(R"({"schemaVersion": 0, "tone": {"exposure": 0.5, "contrast": "x"},
        "hsl": {"hue": [10, 20, 30]}, "curves": {"rgb": [{"x": 1, "y": 0.9}, {"x": 0, "y": 0.1}]},
        "masks": [{"kind": "radial", "x0": 0.3}], "spots": [5], "look": "Vivid",
        "extra": {"n": 2, "b": true}})");
    const QJsonObject o = writtenObject(r);
    EXPECT_EQ(o["schemaVersion"].toInt(), 1);
    // The text gave two tone keys, one of them unreadable; the writer puts out the full set with
    // the defaults filled in.
    EXPECT_EQ(o["tone"].toObject().size(), 6);
    EXPECT_EQ(o["tone"].toObject()["exposure"].toDouble(), 0.5);
    EXPECT_EQ(o["hsl"].toObject()["hue"].toArray().size(), 8);
    EXPECT_EQ(o["curves"].toObject().size(), 8);
    // The point with x = 0 comes first after sorting, so its y of 0.1 is expected and not the 0.9
    // that the text lists first.
    EXPECT_EQ(o["curves"].toObject()["rgb"].toArray()[0].toObject()["y"].toDouble(), 0.1);
    const QJsonArray masks = o["masks"].toArray();
    ASSERT_EQ(masks.size(), 1);
    EXPECT_EQ(masks[0].toObject().size(), 36);
    // The text had no id. The one made while reading is what gets written, so the mask keeps it
    // from the next read on.
    EXPECT_EQ(masks[0].toObject()["id"].toString(), r.masks[0].id);
    EXPECT_EQ(o["spots"].toArray().size(), 0);
    EXPECT_EQ(o["look"].toString(), "Vivid");
    EXPECT_EQ(o["extra"].toObject(), (QJsonObject{{"b", true}, {"n", 2}}));
    // The keys of an unknown object come out sorted, b before n although the text had n first, and
    // indented by two spaces a level like the rest.
    EXPECT_TRUE(r.jsonData().contains("\"extra\": {\n    \"b\": true,\n    \"n\": 2\n  }"));
}

TEST(RecipeJSON, BusyRecipeRoundTripsExactlyAndWritesSameBytes) {
    const EditRecipe r = samples::busyRecipe();
    const QByteArray text = r.jsonData();
    const EditRecipe back = EditRecipe::fromJSON(text);
    EXPECT_EQ(back, r);
    // Equal recipes aren't enough here: reading and writing again must not change a byte. The next
    // check writes the same object twice, so writing must not alter it or depend on an earlier
    // write.
    EXPECT_EQ(back.jsonData(), text);
    EXPECT_EQ(r.jsonData(), text);
    // In the raw string the backslashes are literal: the writer escapes a slash as well as a
    // quote.
    EXPECT_TRUE(text.contains(R"(Sky \/ top \"left\")")) << text.constData();
    EXPECT_TRUE(text.contains("\"luminance\": [\n      0,") && text.contains("1e-07"));
}

TEST(RecipeJSON, NumbersRoundTripToTheSameDouble) {
    EditRecipe r;
    // Includes values at the edges: 1.7976931348623157e308 is the largest double and 4.9e-324 the
    // smallest above zero, while 1/3 needs up to 17 significant digits to come back as the same
    // double.
    const double values[] = {0.1, 1.0 / 3, -2.5e-300, 1.7976931348623157e308, 4.9e-324, 123456789012345680.0};
    for (double v : values) {
        r.tone.exposure = v;
        EXPECT_EQ(EditRecipe::fromJSON(r.jsonData()).tone.exposure, v);
    }
}

TEST(RecipeJSON, IntegersBeyondADoublesPrecisionWriteBackExactly) {
    // Three quarter turns; written through a double it would come back as none.
    QFile file(
        QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("recipe-int64-roundtrip.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const EditRecipe turned = EditRecipe::fromJSON(file.readAll());
    // This is 2^53 + 3, and 2^53 is a multiple of four, so it means three turns. The nearest
    // doubles are 2^53 + 2 and 2^53 + 4; the tie rounds to the latter, a multiple of four, which
    // is no turn at all.
    EXPECT_EQ(turned.geometry.quarterTurns, 9007199254740995);
    const EditRecipe back = EditRecipe::fromJSON(turned.jsonData());
    EXPECT_EQ(back.geometry.quarterTurns, 9007199254740995);
    EXPECT_TRUE(back.geometry.swapsAxes());
    EXPECT_FALSE(back.isUnedited());

    // Puts integers outside a double's exact range in each place that holds one: the version, an
    // unknown key, a mask's person and a snapshot's geometry. 9007199254740993 is 2^53 + 1, the
    // first whole number a double can't hold.
    const char* text = R"({"schemaVersion": 9223372036854775807, "far": -9007199254740993,
        "masks": [{"kind": "people", "person": 9007199254740993}],
        "snapshots": [{"id": "s", "name": "n", "recipe": {"geometry": {"quarterTurns": -9223372036854775807}}}]})";
    const EditRecipe big = read(text);
    const QByteArray written = big.jsonData();
    for (const char* exact :
         {"9223372036854775807", "-9007199254740993", "9007199254740993", "-9223372036854775807"})
        EXPECT_TRUE(written.contains(exact)) << exact << "\n" << written.constData();
    const EditRecipe bigBack = EditRecipe::fromJSON(written);
    EXPECT_EQ(bigBack, big);
    EXPECT_EQ(bigBack.schemaVersion, std::numeric_limits<std::int64_t>::max());
    ASSERT_EQ(bigBack.masks.size(), 1u);
    EXPECT_EQ(bigBack.masks[0].person, 9007199254740993);
    ASSERT_EQ(bigBack.snapshots.size(), 1u);
    EXPECT_EQ(bigBack.snapshots[0].recipe.geometry.quarterTurns, -9223372036854775807);
    EXPECT_EQ(bigBack.jsonData(), written);
}

TEST(RecipeJSON, NonFiniteNumberFailsTheWriteAnywhere) {
    // Each function spoils one number at a different depth: a plain field, a list entry, a stroke
    // in a mask within a mask, a snapshot's recipe and an unknown array. They index without
    // checking, so busyRecipe() must keep a mask with a minus mask that has a stroke, and a
    // snapshot.
    const std::vector<std::function<void(EditRecipe&)>> spoilers{
        [](EditRecipe& r) { r.tone.exposure = notANumber; },
        [](EditRecipe& r) { r.hsl.hue[3] = std::numeric_limits<double>::infinity(); },
        [](EditRecipe& r) { r.masks[0].minus[0].strokes[0].points[1] = notANumber; },
        [](EditRecipe& r) {
            r.snapshots[0].recipe.geometry.crop.width = -std::numeric_limits<double>::infinity();
        },
        [](EditRecipe& r) {
            r.unknown.insert_or_assign(QStringLiteral("z"), JSONValue::Array{JSONValue(notANumber)});
        },
    };
    for (const auto& spoil : spoilers) {
        // A fresh recipe for each round; otherwise the first bad number would make the later
        // rounds throw too and prove nothing.
        EditRecipe r = samples::busyRecipe();
        spoil(r);
        EXPECT_THROW(r.jsonData(), RecipeJSONError);
    }
    EditRecipe r;
    r.tone.exposure = notANumber;
    // encode() refuses by itself, before there is any text. The recipe isn't harmed by the
    // failure: with the number put right, it writes.
    EXPECT_THROW(r.encode(), RecipeJSONError);
    r.tone.exposure = 0;
    EXPECT_NO_THROW(r.jsonData());
}

TEST(RecipeJSON, UnknownKeyNamedLikeAKnownKeyIsNotWrittenTwice) {
    EditRecipe r;
    r.tone.exposure = 2;
    // Reading doesn't put a known name in here, so the clash has to be made by hand. The real part
    // wins over the unknown value, or the exposure of 2 would be lost.
    r.unknown.emplace(QStringLiteral("tone"), JSONValue(5));
    const QByteArray text = r.jsonData();
    EXPECT_EQ(text.count("\"tone\""), 1);
    EXPECT_EQ(EditRecipe::fromJSON(text).tone.exposure, 2);
}

TEST(RecipeJSON, ReadNeverPutsKnownKeysIntoUnknown) {
    const EditRecipe r = read(R"({"tone": 5, "masks": {}, "look": 3, "points": null, "other": [1]})");
    // The four known keys have values of the wrong type. They are dropped rather than kept as
    // unknown, where they would clash with the parts written under the same names.
    EXPECT_EQ(r.unknown.size(), 1u);
    EXPECT_TRUE(r.unknown.count("other"));
}

namespace {

// Builds the text from the innermost mask outwards. The loop wraps depth - 1 times: depth 1 gives
// a lone mask, depth 3 a mask in the plus list of a mask in the plus list of a mask. Tone follows
// the masks, so reading it shows that the reader carried on after them.
QByteArray nestedMasks(int depth) {
    QByteArray json = "{\"kind\": \"radial\"}";
    for (int i = 1; i < depth; ++i)
        json = "{\"kind\": \"radial\", \"plus\": [" + json + "]}";
    return "{\"masks\": [" + json + "], \"tone\": {\"exposure\": 1}}";
}

// The longest chain through plus lists; an empty list counts 0. Minus lists aren't followed, which
// suits nestedMasks, as it nests through plus alone.
int maskDepth(const std::vector<Mask>& masks) {
    int depth = 0;
    for (const Mask& m : masks)
        depth = std::max(depth, 1 + maskDepth(m.plus));
    return depth;
}

} // namespace

TEST(RecipeJSON, MaskNestingBeyondTheLimitIsCutAtTheLimit) {
    EXPECT_EQ(maskDepth(EditRecipe::fromJSON(nestedMasks(EditRecipe::maxNesting)).masks),
              EditRecipe::maxNesting);
    // Deeper: the innermost list that crosses the limit is unreadable, everything above it stays.
    const EditRecipe deep = EditRecipe::fromJSON(nestedMasks(400));
    // Each mask costs an array and an object, so 400 of them make about 801 levels of JSON. That
    // is within the 1024 levels the parser accepts, so it is the mask limit that cuts here, not a
    // refused text.
    EXPECT_EQ(maskDepth(deep.masks), EditRecipe::maxNesting);
    EXPECT_EQ(deep.tone.exposure, 1);
    EXPECT_NO_THROW(deep.jsonData());
}

TEST(RecipeJSON, WritingRefusesMasksNestedBeyondTheLimit) {
    Mask chain(QStringLiteral("radial"));
    // Grows the chain from the inside: the current chain moves into the new mask's plus list, then
    // that mask becomes the chain. It ends with exactly maxNesting masks, the deepest that may be
    // written.
    for (int i = 1; i < EditRecipe::maxNesting; ++i) {
        Mask outer(QStringLiteral("radial"));
        outer.plus.push_back(std::move(chain));
        chain = std::move(outer);
    }
    EditRecipe r;
    r.masks.push_back(chain);
    EXPECT_EQ(EditRecipe::fromJSON(r.jsonData()), r);
    // One level more, here through a snapshot's recipe.
    EditRecipe holder;
    Snapshot s(QStringLiteral("deep"), r);
    holder.snapshots.push_back(s);
    // The same recipe was written without trouble just above. Inside a snapshot it starts one
    // level further down, so the writer has to carry its depth into snapshots instead of starting
    // again at zero.
    EXPECT_THROW(holder.jsonData(), RecipeJSONError);
}

TEST(RecipeJSON, DeeplyNestedUnknownValueIsDroppedAndTooDeepTextFails) {
    const auto nestedArrays = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    // Two limits meet here. Arrays up to JSONValue::maxDepth are kept; 900 levels still parse but
    // are too deep to keep, so that key alone goes and tone after it is read. The 5000 levels
    // below fail in the parser and take the whole text with them.
    const EditRecipe r =
        EditRecipe::fromJSON("{\"ok\": " + nestedArrays(JSONValue::maxDepth) +
                             ", \"deep\": " + nestedArrays(900) + ", \"tone\": {\"shadows\": 4}}");
    EXPECT_TRUE(r.unknown.count("ok"));
    EXPECT_FALSE(r.unknown.count("deep"));
    EXPECT_EQ(r.tone.shadows, 4);
    EXPECT_THROW(EditRecipe::fromJSON("{\"deep\": " + nestedArrays(5000) + "}"), RecipeJSONError);
}

TEST(RecipeJSON, SeveralMegabytesReadAndWriteBack) {
    EditRecipe r;
    BrushStroke stroke;
    // 60 masks with 3 strokes of 2000 numbers each make 360,000 numbers, which is what takes the
    // text past two million bytes.
    for (int i = 0; i < 2000; ++i)
        stroke.points.push_back(i / 2000.0);
    for (int i = 0; i < 60; ++i) {
        Mask m(QStringLiteral("brush"));
        m.strokes.assign(3, stroke);
        r.masks.push_back(m);
    }
    const QByteArray text = r.jsonData();
    EXPECT_GT(text.size(), 2'000'000);
    const EditRecipe back = EditRecipe::fromJSON(text);
    EXPECT_EQ(back, r);
}

TEST(RecipeJSON, HistoryStyleArrayOfRecipesWritesCompactAndReadsBack) {
    const EditRecipe a = samples::busyRecipe().withoutSnapshots();
    EditRecipe b;
    b.tone.exposure = -1;
    const QByteArray text =
        JSONWriter::write(JSONValue::Array{a.encode(), b.encode()}, JSONWriter::Layout::compact);
    EXPECT_FALSE(text.contains('\n'));
    // Holds for the layout only as long as no string in the sample contains a colon followed by a
    // space.
    EXPECT_FALSE(text.contains(": "));
    const QJsonArray array = QJsonDocument::fromJson(text).array();
    ASSERT_EQ(array.size(), 2);
    // Goes through Qt's parser and fromJSONValue, without normalized(): what the writer puts out
    // must already equal the recipe as it stands.
    EXPECT_EQ(EditRecipe::fromJSONValue(array[0]), a);
    EXPECT_EQ(EditRecipe::fromJSONValue(array[1]), b);
}
