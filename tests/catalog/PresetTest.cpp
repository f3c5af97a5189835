/*
 * Checks how a preset is identified, compared, applied to a recipe and recognised in one. apply()
 * replaces the chosen parts of a recipe and leaves its geometry alone; matches() tells whether
 * applying would change nothing, with the extra rule that a preset whose chosen parts hold no
 * adjustment matches nothing. The early tests pin these rules with small recipes, and the last one
 * compares matches() with a plain apply-and-compare version over a grid of presets and targets.
 */
#include "catalog/Preset.h"
#include "catalog/PresetStore.h"
#include "recipe/RecipeSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace lumivale;

namespace {

// Returns a reference into the store's own list, so it relies on builtIns() handing out one list
// that lasts for the whole run. An unknown name throws, which fails the test instead of leaving a
// dangling result.
const Preset& builtInNamed(const QString& name) {
    for (const Preset& preset : PresetStore::builtIns())
        if (preset.name == name) return preset;
    throw std::runtime_error("no such built-in preset");
}

Preset userPreset(const EditRecipe& recipe, std::optional<RecipeParts> parts) {
    return Preset{QStringLiteral("Mine"), recipe, false, std::move(parts)};
}

} // namespace

TEST(Preset, IdsKeepBuiltInAndUserPresetsApart) {
    Preset preset{QStringLiteral("Punchy"), EditRecipe(), true, std::nullopt};
    EXPECT_EQ(preset.id(), "builtin:Punchy");
    preset.builtIn = false;
    EXPECT_EQ(preset.id(), "user:Punchy");
}

TEST(Preset, EqualityTellsAnAbsentPartSetFromAnEmptyOne) {
    const Preset all = userPreset(EditRecipe(), std::nullopt);
    const Preset none = userPreset(EditRecipe(), RecipeParts{});
    EXPECT_EQ(all, userPreset(EditRecipe(), std::nullopt));
    EXPECT_FALSE(all == none);
    // No part set and the full set act alike but are different values here; only saving to a file
    // and loading again brings them together.
    EXPECT_FALSE(all == userPreset(EditRecipe(), RecipePart::allParts()));
}

TEST(Preset, PunchyMatchesARecipeHoldingItsValuesWhateverTheGeometry) {
    const Preset& punchy = builtInNamed(QStringLiteral("Punchy"));
    EditRecipe recipe = punchy.recipe;
    recipe.geometry.crop = CropRect{0.1, 0.1, 0.5, 0.5};
    recipe.spots.push_back(Spot());
    recipe.snapshots.push_back(Snapshot(QStringLiteral("v1"), EditRecipe()));
    EXPECT_TRUE(punchy.matches(recipe));

    // Punchy has no part set, so it covers white balance too, although it is not known for it: one
    // changed temperature ends the match.
    recipe.whiteBalance.temperature = 5;
    EXPECT_FALSE(punchy.matches(recipe));
    EXPECT_FALSE(punchy.matches(EditRecipe()));
}

TEST(Preset, APresetOfPartsItsRecipeLeavesAloneMatchesNothing) {
    EditRecipe warm;
    warm.whiteBalance.temperature = 20;
    const Preset light = userPreset(warm, RecipeParts{RecipePart::light});
    // Applying this preset would copy a default tone over a default tone and change nothing, so
    // comparing alone would call it a match. It must not be one, because the recipe's only
    // adjustment lies in white balance, outside the chosen part.
    EXPECT_FALSE(light.matches(EditRecipe()));
    EXPECT_FALSE(light.matches(warm));

    const Preset empty = userPreset(warm, RecipeParts{});
    EXPECT_FALSE(empty.matches(warm));
}

TEST(Preset, APresetOfSomePartsLooksOnlyAtThoseParts) {
    EditRecipe source;
    source.tone.exposure = 1;
    source.color.vibrance = 30;
    const Preset light = userPreset(source, RecipeParts{RecipePart::light});

    EditRecipe photo;
    photo.tone.exposure = 1;
    photo.color.vibrance = -50; // not a part of the preset
    EXPECT_TRUE(light.matches(photo));
    photo.tone.exposure = 0.5;
    EXPECT_FALSE(light.matches(photo));
}

TEST(Preset, ApplyCopiesOnlyThePresetsParts) {
    EditRecipe source;
    source.tone.exposure = 1;
    source.color.vibrance = 30;
    EditRecipe photo;
    photo.color.saturation = -20;
    photo.geometry.quarterTurns = 1;

    const EditRecipe light = userPreset(source, RecipeParts{RecipePart::light}).apply(photo);
    EXPECT_EQ(light.tone.exposure, 1);
    EXPECT_EQ(light.color, photo.color);
    EXPECT_EQ(light.geometry, photo.geometry);

    // With no part set the parts are replaced, not merged: the photo's saturation of -20 goes back
    // to the source's default while vibrance becomes 30.
    const EditRecipe all = userPreset(source, std::nullopt).apply(photo);
    EXPECT_EQ(all.tone, source.tone);
    EXPECT_EQ(all.color, source.color);
    EXPECT_EQ(all.geometry, photo.geometry); // geometry is no recipe part
}

TEST(Preset, SubjectPopMatchesWhatItWasAppliedToInTheSameRun) {
    const Preset& pop = builtInNamed(QStringLiteral("Subject pop"));
    // apply() copies the masks with their ids, and ids take part in the comparison. That is why
    // the match holds here and fails once the ids differ.
    const EditRecipe applied = pop.apply(EditRecipe());
    EXPECT_TRUE(pop.matches(applied));

    // A later run makes its masks anew, with new ids: the earlier result no longer matches.
    EditRecipe fromEarlierRun = applied;
    for (Mask& mask : fromEarlierRun.masks) mask.id = QStringLiteral("00000000-0000-0000-0000-000000000000");
    EXPECT_FALSE(pop.matches(fromEarlierRun));
}

// matches() decides apply(target) == target without making the copy: the two agree over every choice of parts
// and every kind of target, among them a NaN outside the chosen parts, Detail's shared record, a look in
// another case, an older schema version.
TEST(Preset, MatchesAgreesWithApplyingAndComparing) {
    // The plain definition that matches() has to agree with. For an empty set none_of is true, so
    // such a preset matches nothing; a preset without a part set skips this guard. The final
    // comparison covers the whole recipe, so a NaN, which is unequal even to itself, prevents a
    // match wherever it stands.
    const auto reference = [](const Preset& preset, const EditRecipe& target) {
        if (preset.parts) {
            const RecipeParts touched = preset.recipe.partsTouched();
            if (std::none_of(preset.parts->begin(), preset.parts->end(),
                             [&](RecipePart part) { return touched.count(part) > 0; }))
                return false;
        }
        return preset.apply(target) == target;
    };
    const EditRecipe source = samples::busyRecipe(); // every field away from its default
    // Has values of its own in several parts, so a target still differs from the source wherever
    // the preset does not reach.
    EditRecipe photo;
    photo.tone.contrast = -20;
    photo.detail.fringe = 3;
    photo.spots.push_back(Spot());
    photo.geometry.crop = CropRect{0.1, 0.1, 0.5, 0.5};
    photo.masks.push_back(Mask::blank(QStringLiteral("radial")));

    // Detail and optics are tried alone and together because both live in the recipe's one detail
    // record: choosing one must not compare the fields of the other.
    const std::vector<std::optional<RecipeParts>> choices{
        std::nullopt,
        RecipeParts{},
        RecipeParts{RecipePart::light},
        RecipeParts{RecipePart::detail},
        RecipeParts{RecipePart::optics},
        RecipeParts{RecipePart::detail, RecipePart::optics},
        RecipeParts{RecipePart::color, RecipePart::mixer},
        RecipeParts{RecipePart::masks, RecipePart::whiteBalance},
    };
    // Each change is made after the preset was applied. It breaks the match only if it falls in a
    // chosen part or leaves a NaN; the first entry changes nothing and serves as the control.
    const std::vector<std::pair<const char*, std::function<void(EditRecipe&)>>> changes{
        {"as applied", [](EditRecipe&) {}},
        {"exposure", [](EditRecipe& r) { r.tone.exposure += 0.1; }},
        {"temperature", [](EditRecipe& r) { r.whiteBalance.temperature = -4; }},
        {"sharpening", [](EditRecipe& r) { r.detail.sharpen = 1; }},
        {"lens vignetting", [](EditRecipe& r) { r.detail.lensVignette = 5; }},
        {"midpoint without vignetting",
         [](EditRecipe& r) {
             r.detail.lensVignette = 0;
             r.detail.lensVignetteMidpoint = 9;
         }},
        {"look in capitals", [](EditRecipe& r) { r.look = r.look.toUpper(); }},
        {"vibrance", [](EditRecipe& r) { r.color.vibrance = 2; }},
        {"point colour", [](EditRecipe& r) { r.points.clear(); }},
        {"a mask more", [](EditRecipe& r) { r.masks.push_back(Mask::blank(QStringLiteral("linear"))); }},
        {"NaN straighten", [](EditRecipe& r) { r.geometry.straighten = std::nan(""); }},
        {"NaN contrast", [](EditRecipe& r) { r.tone.contrast = std::nan(""); }},
        {"NaN fringe", [](EditRecipe& r) { r.detail.fringe = std::nan(""); }},
        {"NaN clarity", [](EditRecipe& r) { r.effects.clarity = std::nan(""); }},
        {"older schema", [](EditRecipe& r) { r.schemaVersion = 1; }},
    };
    int matched = 0, total = 0;
    for (const auto& parts : choices) {
        const Preset preset = userPreset(source, parts);
        for (const auto& [name, change] : changes) {
            EditRecipe target = preset.apply(photo);
            change(target);
            const bool expected = reference(preset, target);
            // The -1 stands for no part set, so that 0 can mean the empty one in a failure
            // message.
            EXPECT_EQ(preset.matches(target), expected) << name << ", parts " << (parts ? int(parts->size()) : -1);
            matched += expected;
            ++total;
        }
    }
    // Guards against a grid that proves nothing: with 8 choices and 15 changes there are 120
    // targets, of which more than 10 must match and more than 30 must not. A matches() and
    // reference that both gave one constant answer would agree everywhere, yet fail here.
    EXPECT_GT(matched, 10);
    EXPECT_LT(matched, total - 30);
}
