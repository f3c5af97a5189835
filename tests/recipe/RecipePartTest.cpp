/*
 * Tests how an edit recipe divides into named parts, how a chosen set of parts is copied from one
 * recipe onto another, and how the step between two recipes is put into words. copyParts is called
 * on the target, takes the source and gives back a new recipe, so one target serves several
 * checks. The densely filled sample recipe is the source where fields must stay behind, so an
 * empty result cannot come from an empty source.
 */
#include "RecipeSamples.h"
#include "recipe/EditRecipe.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace lumivale;

TEST(RecipePart, RawValuesTitlesAndOrder) {
    ASSERT_EQ(RecipePart::allCases().size(), 10u);
    EXPECT_EQ(RecipePart::allCases().front().rawValue(), "whiteBalance");
    EXPECT_EQ(RecipePart(RecipePart::mixer).title(), "Color mixer and point color");
    EXPECT_EQ(RecipePart(RecipePart::detail).title(), "Sharpening and noise");
    EXPECT_EQ(RecipePart(RecipePart::optics).title(), "Lens");
    for (RecipePart part : RecipePart::allCases())
        EXPECT_EQ(RecipePart::fromRawValue(part.rawValue()), part);
    EXPECT_FALSE(RecipePart::fromRawValue(QStringLiteral("Light")).has_value());
    EXPECT_EQ(RecipePart::allParts().size(), 10u);
}

TEST(RecipePart, CopyOpticsOnlyLeavesSharpeningAndNoise) {
    EditRecipe target;
    target.detail.sharpen = 10;
    target.detail.noise = 20;
    EditRecipe source;
    source.detail.sharpen = 90;
    source.detail.lensCorrection = false;
    source.detail.distortion = 12;
    // Optics and detail share the one detail struct, so the copy has to pick single fields.
    // Assigning the whole struct would bring over the source's sharpen of 90 in place of the
    // target's 10.
    const EditRecipe optics = target.copyParts({RecipePart::optics}, source);
    EXPECT_EQ(optics.detail.sharpen, 10);
    EXPECT_EQ(optics.detail.noise, 20);
    EXPECT_FALSE(optics.detail.lensCorrection);
    EXPECT_EQ(optics.detail.distortion, 12);
    // With both parts named the struct matches in full, and the target's noise of 20 gives way to
    // the source's default.
    EXPECT_EQ(target.copyParts({RecipePart::optics, RecipePart::detail}, source).detail, source.detail);
}

TEST(RecipePart, ColorCarriesLookAndMixerCarriesPoints) {
    const EditRecipe source = samples::busyRecipe();
    const EditRecipe color = EditRecipe().copyParts({RecipePart::color}, source);
    EXPECT_EQ(color.look, source.look);
    EXPECT_TRUE(color.points.empty());
    const EditRecipe mixer = EditRecipe().copyParts({RecipePart::mixer}, source);
    EXPECT_EQ(mixer.points, source.points);
    EXPECT_EQ(mixer.hsl, source.hsl);
    EXPECT_TRUE(mixer.look.isEmpty());
}

TEST(RecipePart, NoPartCarriesGeometrySpotsSnapshotsOrUnknown) {
    const EditRecipe source = samples::busyRecipe();
    // Even the full set leaves these four groups at their defaults, although the sample fills each
    // of them. Only fields that belong to a part can travel.
    const EditRecipe all = EditRecipe().copyParts(RecipePart::allParts(), source);
    EXPECT_EQ(all.geometry, Geometry());
    EXPECT_TRUE(all.spots.empty() && all.snapshots.empty() && all.unknown.empty());
    EXPECT_EQ(all.masks, source.masks);
}

TEST(RecipePart, SchemaVersionFollowsOnlyANonEmptySet) {
    EditRecipe target;
    target.schemaVersion = 1;
    EditRecipe source;
    source.schemaVersion = 4;
    source.tone.exposure = 1;
    // An empty set gives back the target as it was, so the version stays 1 although the source has
    // 4.
    EXPECT_EQ(target.copyParts({}, source), target);
    EXPECT_EQ(target.copyParts({RecipePart::masks}, source).schemaVersion, 4);
    // Copying from the older recipe keeps 4 and does not fall to 1, so in both directions the
    // higher version of the two wins.
    EXPECT_EQ(source.copyParts({RecipePart::masks}, target).schemaVersion, 4);
}

TEST(RecipePart, PartsTouched) {
    EXPECT_TRUE(EditRecipe().partsTouched().empty());
    EditRecipe cropped;
    cropped.geometry.crop = {0.1, 0.1, 0.5, 0.5};
    // Geometry belongs to no part, so a crop alone touches nothing.
    EXPECT_TRUE(cropped.partsTouched().empty());
    EditRecipe look;
    look.look = QStringLiteral("Vivid");
    EXPECT_EQ(look.partsTouched(), RecipeParts{RecipePart::color});
    EditRecipe lens;
    lens.detail.lensVignetteMidpoint = 80; // no effect without lens vignetting
    EXPECT_TRUE(lens.partsTouched().empty());
    lens.detail.fringe = 1;
    lens.detail.sharpenRadius = 2;
    // A moved radius is enough to count as detail here, while changeSummary calls the same edit
    // "No change". The two methods judge an edit by different rules.
    EXPECT_EQ(lens.partsTouched(), (RecipeParts{RecipePart::detail, RecipePart::optics}));
    // The sample has to touch every part, so a new part also needs a field set in busyRecipe.
    EXPECT_EQ(samples::busyRecipe().partsTouched(), RecipePart::allParts());
}

// One step between two recipes: before shapes the starting recipe, after edits a copy of it, and
// expected is the whole summary text.
struct SummaryCase {
    const char* expected;
    std::function<void(EditRecipe&)> before;
    std::function<void(EditRecipe&)> after;
};

// One or two changes are named and joined by a comma, while three give only their count. A return
// to the defaults reads "Reset" however many fields it moves. Values without effect do not count:
// a mid hue of 90 is "No change" alone, but "Color grading" once the mid amount is 5. Straighten
// is shown as a whole number, so 1.6 reads "+2", and a NaN temperature must still give a label.
const SummaryCase changeSummaryCases[] = {
    SummaryCase{"Exposure +0.50", [](EditRecipe&) {}, [](EditRecipe& r) { r.tone.exposure = 0.5; }},
    SummaryCase{"Contrast -3", [](EditRecipe&) {}, [](EditRecipe& r) { r.tone.contrast = -3; }},
    SummaryCase{"Exposure +0.50, Contrast -3", [](EditRecipe&) {},
                [](EditRecipe& r) { r.tone.exposure = 0.5, r.tone.contrast = -3; }},
    SummaryCase{"3 changes", [](EditRecipe&) {},
                [](EditRecipe& r) { r.tone.exposure = 0.5, r.tone.contrast = -3, r.tone.whites = 4; }},
    SummaryCase{"Reset", [](EditRecipe& r) { r.tone.exposure = 1, r.masks.emplace_back(); },
                [](EditRecipe& r) { r = EditRecipe(); }},
    SummaryCase{"No change", [](EditRecipe&) {}, [](EditRecipe& r) { r.detail.sharpenRadius = 2; }},
    SummaryCase{"No change", [](EditRecipe&) {},
                [](EditRecipe& r) { r.unknown.emplace(QStringLiteral("x"), JSONValue(1)); }},
    SummaryCase{"Add mask", [](EditRecipe&) {}, [](EditRecipe& r) { r.masks.emplace_back(); }},
    SummaryCase{"Mask", [](EditRecipe& r) { r.masks.emplace_back(); },
                [](EditRecipe& r) { r.masks[0].exposure = 1; }},
    SummaryCase{"Remove mask", [](EditRecipe& r) { r.masks.resize(2); },
                [](EditRecipe& r) { r.masks.pop_back(); }},
    SummaryCase{"Heal", [](EditRecipe&) {}, [](EditRecipe& r) { r.spots.emplace_back(); }},
    SummaryCase{"Healing", [](EditRecipe& r) { r.spots.emplace_back(); },
                [](EditRecipe& r) { r.spots.clear(); }},
    SummaryCase{"Crop", [](EditRecipe&) {}, [](EditRecipe& r) { r.geometry.aspect = QStringLiteral("3:2"); }},
    SummaryCase{"Look: Vivid", [](EditRecipe&) {}, [](EditRecipe& r) { r.look = QStringLiteral("Vivid"); }},
    SummaryCase{"Look off", [](EditRecipe& r) { r.look = QStringLiteral("Flat"); },
                [](EditRecipe& r) { r.look.clear(); }},
    SummaryCase{"Black and white", [](EditRecipe&) {}, [](EditRecipe& r) { r.color.monochrome = true; }},
    SummaryCase{"Flip, Perspective", [](EditRecipe&) {},
                [](EditRecipe& r) { r.geometry.flipV = true, r.geometry.vertical = 5; }},
    SummaryCase{"Transform", [](EditRecipe&) {}, [](EditRecipe& r) { r.geometry.scale = 90; }},
    SummaryCase{"Color grading", [](EditRecipe& r) { r.grade.midAmount = 5; },
                [](EditRecipe& r) { r.grade.midHue = 90; }},
    SummaryCase{"No change", [](EditRecipe&) {}, [](EditRecipe& r) { r.grade.midHue = 90; }},
    SummaryCase{"Curve, Color mixer", [](EditRecipe&) {},
                [](EditRecipe& r) { r.curves.regionLights = 3, r.hsl.hue[0] = 1; }},
    SummaryCase{"Point color, Lens correction", [](EditRecipe&) {},
                [](EditRecipe& r) { r.points.emplace_back(), r.detail.lensCorrection = false; }},
    SummaryCase{"Straighten +2", [](EditRecipe&) {}, [](EditRecipe& r) { r.geometry.straighten = 1.6; }},
    SummaryCase{
        "Temperature +nan", [](EditRecipe&) {},
        [](EditRecipe& r) { r.whiteBalance.temperature = std::numeric_limits<double>::quiet_NaN(); }}};

TEST(RecipePart, ChangeSummaryLabels) {
    for (const SummaryCase& c : changeSummaryCases) {
        SCOPED_TRACE(c.expected);
        EditRecipe before;
        // A contrast other than the default shows that labels give the new value and not the
        // difference: going from 10 to -3 reads "Contrast -3", not -13.
        before.tone.contrast = 10;
        c.before(before);
        // The copy is taken after the case has set up its start, so only the case's own edit
        // separates the two recipes.
        EditRecipe after = before;
        c.after(after);
        EXPECT_EQ(after.changeSummary(before).toStdString(), c.expected);
    }
}
