/*
 * Exercises the recipe as a value: how it compares, copies, describes itself and derives other
 * recipes. Small lambdas edit a default recipe, and two tables pair those edits with the expected
 * answers; the remaining tests start from a sample recipe with masks, spots, snapshots and unknown
 * keys filled in. Equality carries most of the weight, since the derived recipes are checked by
 * comparing them with one assembled by hand, so a change to operator== shifts the meaning of many
 * tests here.
 */
#include "recipe/EditRecipe.h"

#include "RecipeSamples.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace lumivale;

namespace {

using Change = std::function<void(EditRecipe&)>;

// Starts from a default recipe, so a table row states only what differs from the defaults, and an
// empty lambda stands for the default itself.
EditRecipe changed(const Change& change) {
    EditRecipe r;
    change(r);
    return r;
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(EditRecipe, DefaultValues) {
    const EditRecipe r;
    EXPECT_EQ(r.schemaVersion, 1);
    EXPECT_TRUE(r.detail.lensCorrection);
    EXPECT_EQ(r.detail.sharpenRadius, 1);
    EXPECT_EQ(r.detail.sharpenDetail, 25);
    for (double v :
         {r.detail.denoiseDetail, r.detail.denoiseColor, r.detail.noiseDetail, r.detail.noiseContrast})
        EXPECT_EQ(v, 50);
    EXPECT_EQ(r.geometry.scale, 100);
    EXPECT_EQ(r.geometry.aspect, "original");
    EXPECT_EQ(r.geometry.crop, CropRect::full());
    // The order is shadow, highlight, global, mid, then blending. One vector comparison checks all
    // five.
    EXPECT_EQ((std::vector<double>{r.grade.shadowHue, r.grade.highlightHue, r.grade.globalHue, r.grade.midHue,
                                   r.grade.blending}),
              (std::vector<double>{220, 40, 40, 30, 50}));
    EXPECT_EQ(r.hsl.hue.size(), 8u);
    EXPECT_TRUE(r.isDefault());
}

// Both sides are edits of a default recipe. The name reaches the output through SCOPED_TRACE, so
// it should tell the rows apart.
struct EqualityCase {
    const char* name;
    Change left;
    Change right;
    bool equal;
};

// Most rows come in pairs: a shape slider is ignored while its amount is zero and counts once the
// amount is set. For example, vignetteFeather 80 with vignette 0 equals the default, but with
// vignette 5 on both sides the same feather makes them differ. In the rows where the effect is on,
// the right side sets the amount too, so that the shape slider is the only difference. The rest
// fix finer points, such as 1 and true being different unknown values.
const EqualityCase recipeEqualityCases[] = {
    EqualityCase{"VignetteShapeIgnoredWhileOff", [](EditRecipe& r) { r.effects.vignetteFeather = 80; },
                 [](EditRecipe&) {}, true},
    EqualityCase{"VignetteShapeCountsWhenOn",
                 [](EditRecipe& r) { r.effects.vignette = 5, r.effects.vignetteFeather = 80; },
                 [](EditRecipe& r) { r.effects.vignette = 5; }, false},
    EqualityCase{"GrainShapeIgnoredWhileOff", [](EditRecipe& r) { r.effects.grainSize = 3; },
                 [](EditRecipe&) {}, true},
    EqualityCase{"GrainShapeCountsWhenOn",
                 [](EditRecipe& r) { r.effects.grain = 1, r.effects.grainSize = 3; },
                 [](EditRecipe& r) { r.effects.grain = 1; }, false},
    EqualityCase{"GradeHueIgnoredWhileAmountsZero",
                 [](EditRecipe& r) { r.grade.shadowHue = 10, r.grade.blending = 5, r.grade.balance = 9; },
                 [](EditRecipe&) {}, true},
    EqualityCase{"GradeHueCountsOnceAnAmountIsSet",
                 [](EditRecipe& r) { r.grade.shadowHue = 10, r.grade.globalAmount = 1; },
                 [](EditRecipe& r) { r.grade.globalAmount = 1; }, false},
    EqualityCase{"GradeLuminanceAlwaysCounts", [](EditRecipe& r) { r.grade.shadowLuminance = 1; },
                 [](EditRecipe&) {}, false},
    EqualityCase{"LensMidpointIgnoredWithoutLensVignette",
                 [](EditRecipe& r) { r.detail.lensVignetteMidpoint = 80; }, [](EditRecipe&) {}, true},
    EqualityCase{"LensMidpointCountsWithLensVignette",
                 [](EditRecipe& r) { r.detail.lensVignette = 3, r.detail.lensVignetteMidpoint = 80; },
                 [](EditRecipe& r) { r.detail.lensVignette = 3; }, false},
    EqualityCase{"NegativeZeroEqualsZero", [](EditRecipe& r) { r.tone.exposure = -0.0; }, [](EditRecipe&) {},
                 true},
    EqualityCase{"QuarterTurnsFourIsNotZero", [](EditRecipe& r) { r.geometry.quarterTurns = 4; },
                 [](EditRecipe&) {}, false},
    EqualityCase{"ComposedAndDecomposedAccentsEqual",
                 [](EditRecipe& r) { r.look = QString::fromUtf8("Caf\u00e9"); },
                 [](EditRecipe& r) { r.look = QString::fromUtf8("Cafe\u0301"); }, true},
    EqualityCase{"DifferentAccentsDiffer", [](EditRecipe& r) { r.look = QString::fromUtf8("Caf\u00e9"); },
                 [](EditRecipe& r) { r.look = QString::fromUtf8("Caf\u00e8"); }, false},
    EqualityCase{"UnknownKeyCounts",
                 [](EditRecipe& r) { r.unknown.emplace(QStringLiteral("k"), JSONValue(1)); },
                 [](EditRecipe& r) { r.unknown.emplace(QStringLiteral("k"), JSONValue(true)); }, false},
    EqualityCase{"HSLListLengthCounts", [](EditRecipe& r) { r.hsl.hue.resize(7); }, [](EditRecipe&) {},
                 false}};

TEST(EditRecipe, EqualityFollowsTheRecordRules) {
    for (const EqualityCase& c : recipeEqualityCases) {
        SCOPED_TRACE(c.name);
        const EditRecipe a = changed(c.left);
        const EditRecipe b = changed(c.right);
        EXPECT_EQ(a == b, c.equal);
        // The comparison is repeated with the sides swapped, because a rule that looked at the
        // amount on one side only would pass in one direction and fail in the other.
        EXPECT_EQ(b == a, c.equal);
    }
}

TEST(EditRecipe, NamesOfMasksAndSnapshotsCount) {
    const EditRecipe base = samples::busyRecipe();
    EditRecipe other = base;
    other.masks[0].minus[0].name = QStringLiteral("x");
    EXPECT_NE(base, other);
    // Going back to the base leaves the snapshot name as the only difference; otherwise the mask
    // name changed above would make the check pass by itself.
    other = base;
    other.snapshots[0].name = QStringLiteral("After");
    EXPECT_NE(base, other);
    EXPECT_EQ(base, EditRecipe(base));
}

TEST(EditRecipe, NotANumberIsUnequalToItsOwnCopy) {
    EditRecipe r = samples::busyRecipe();
    // NaN never equals NaN, and one such number deep inside a nested mask is enough to make the
    // whole recipe unequal. Code that uses equality to detect a change will therefore see one in
    // such a recipe each time.
    r.masks[0].intersect[0].sample[1] = notANumber;
    const EditRecipe copy = r;
    EXPECT_NE(r, copy);
}

TEST(EditRecipe, CopyIsDeep) {
    const EditRecipe original = samples::busyRecipe();
    EditRecipe copy = original;
    // Nested masks and the recipes inside snapshots are edited in the copy, since these are the
    // places where shared storage would let a change leak back into the original.
    copy.masks[0].minus[0].exposure = 3;
    copy.snapshots[0].recipe.tone.exposure = -1;
    EXPECT_EQ(original.masks[0].minus[0].exposure, 0);
    EXPECT_EQ(original.snapshots[0].recipe.tone.exposure, 1);
}

// The three answers are independent: a recipe may have no adjustments and still be edited, as with
// a crop, or be unedited and still not default, as with a lone snapshot.
struct StateCase {
    const char* name;
    Change change;
    bool hasAdjustments;
    bool isUnedited;
    bool isDefault;
};

// isDefault is looser than equality with a default recipe. Here quarterTurns -4 counts as default
// because whole turns cancel out, while the equality table tells 4 from 0. Some edits with no
// visible effect still count as adjustments: a mask that changes nothing, an unknown look name, or
// a saturation list of seven zeros instead of eight. NaN counts as an adjustment as well, so a
// damaged number doesn't pass for an untouched slider.
const StateCase stateCases[] = {
    StateCase{"Untouched", [](EditRecipe&) {}, false, true, true},
    StateCase{"SnapshotOnly",
              [](EditRecipe& r) { r.snapshots.emplace_back(QStringLiteral("v"), EditRecipe()); }, false, true,
              false},
    StateCase{"UnknownKeyOnly", [](EditRecipe& r) { r.unknown.emplace(QStringLiteral("k"), JSONValue()); },
              false, true, false},
    StateCase{"WholeTurns", [](EditRecipe& r) { r.geometry.quarterTurns = -4; }, false, true, true},
    StateCase{"QuarterTurn", [](EditRecipe& r) { r.geometry.quarterTurns = -1; }, false, false, false},
    StateCase{"AspectOnly", [](EditRecipe& r) { r.geometry.aspect = QStringLiteral("3:2"); }, false, true,
              true},
    StateCase{"Crop", [](EditRecipe& r) { r.geometry.crop.width = 0.5; }, false, false, false},
    StateCase{"ShortMixerList", [](EditRecipe& r) { r.hsl.saturation.assign(7, 0.0); }, true, false, false},
    StateCase{"MaskThatAdjustsNothing", [](EditRecipe& r) { r.masks.emplace_back(); }, true, false, false},
    StateCase{"UnknownLookName", [](EditRecipe& r) { r.look = QStringLiteral("Sepia"); }, true, false, false},
    StateCase{"ShapeSlidersOfInactiveEffects",
              [](EditRecipe& r) { r.effects.vignetteFeather = 80, r.grade.shadowHue = 180; }, false, true,
              true},
    StateCase{"NotANumber", [](EditRecipe& r) { r.whiteBalance.tint = notANumber; }, true, false, false},
    StateCase{"NotANumberInCurve", [](EditRecipe& r) { r.curves.red[1].y = notANumber; }, true, false,
              false}};

TEST(EditRecipe, AnswersTheThreeQuestions) {
    for (const StateCase& c : stateCases) {
        SCOPED_TRACE(c.name);
        const EditRecipe r = changed(c.change);
        EXPECT_EQ(r.hasAdjustments(), c.hasAdjustments);
        EXPECT_EQ(r.isUnedited(), c.isUnedited);
        EXPECT_EQ(r.isDefault(), c.isDefault);
    }
}

TEST(EditRecipe, PresetCopyKeepsAdjustmentsOnly) {
    const EditRecipe r = samples::busyRecipe();
    const EditRecipe preset = r.presetCopy();
    // Mask equality includes the id, so this also requires the preset to keep the ids of the masks
    // instead of renewing them.
    EXPECT_EQ(preset.masks, r.masks);
    EXPECT_EQ(preset.look, r.look);
    EXPECT_EQ(preset.points, r.points);
    EXPECT_EQ(preset.schemaVersion, r.schemaVersion);
    EXPECT_EQ(preset.geometry, Geometry());
    EXPECT_TRUE(preset.spots.empty());
    EXPECT_TRUE(preset.snapshots.empty());
    EXPECT_TRUE(preset.unknown.empty());
}

TEST(EditRecipe, WithoutSnapshotsKeepsEverythingElse) {
    const EditRecipe r = samples::busyRecipe();
    EditRecipe expected = r;
    expected.snapshots.clear();
    EXPECT_EQ(r.withoutSnapshots(), expected);
    // Guards the comparison above: the sample does hold unknown keys, so their survival is really
    // tested.
    EXPECT_FALSE(r.withoutSnapshots().unknown.empty());
}

TEST(EditRecipe, BeforeRecipeKeepsOnlyGeometry) {
    const EditRecipe r = samples::busyRecipe();
    // Beginning with a default recipe means that spots, snapshots, unknown keys and adjustments
    // must all be back at their defaults, with geometry the one part carried over.
    EditRecipe expected;
    expected.geometry = r.geometry;
    EXPECT_EQ(r.beforeRecipe(), expected);
}

TEST(EditRecipe, ApplyingAdjustmentsEqualsCopyingAllParts) {
    EditRecipe target;
    // Straighten 4, one spot and schema version 5 mark the target. They have to come through,
    // because applying adjustments takes the look of the source but leaves the target's own
    // framing, retouching and version.
    target.geometry.straighten = 4;
    target.spots.push_back({});
    target.schemaVersion = 5;
    const EditRecipe source = samples::busyRecipe();
    const EditRecipe applied = target.applyingAdjustments(source);
    // Ties two routes together: a part added to one must be handled in the other, or this
    // comparison breaks.
    EXPECT_EQ(applied, target.copyParts(RecipePart::allParts(), source));
    EXPECT_EQ(applied.geometry.straighten, 4);
    EXPECT_EQ(applied.spots.size(), 1u);
    EXPECT_EQ(applied.masks, source.masks);
    EXPECT_EQ(applied.schemaVersion, 5);
}
