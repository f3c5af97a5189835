/*
 * Checks how adjustments travel from one photo to others, by copy and paste, by chosen parts, by
 * sync from the focused photo and by preset. Crop, straighten, spots, snapshots and unknown keys
 * belong to the target and must survive, so framed() fills them all while masked() fills
 * adjustments alone. Pastes and presets go through applyPartToSelection with an optional set of
 * parts, where none means every adjustment. A batch has to act as one undo step and must leave no
 * trace when it changes nothing.
 */
#include "EditingTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

using PasteTest = EditingTest;

namespace {

// Cropped, healed, with a version and an unknown key: what paste and sync must never carry.
EditRecipe framed(double stops) {
    EditRecipe recipe = exposure(stops);
    recipe.geometry.crop = {0.1, 0.1, 0.5, 0.5};
    recipe.geometry.straighten = 2;
    recipe.spots.push_back(Spot());
    recipe.snapshots.push_back(Snapshot("Version 1", recipe));
    recipe.unknown.insert({QStringLiteral("later"), JSONValue(true)});
    return recipe;
}

EditRecipe masked() {
    EditRecipe recipe;
    // White balance, tone and masks all differ from framed(-1), so a field that was carried over
    // can be told from one that stayed.
    recipe.whiteBalance.temperature = 4000;
    recipe.tone.exposure = 1;
    recipe.masks.push_back(Mask());
    return recipe;
}

} // namespace

TEST_F(PasteTest, CopyTakesTheAdjustmentsAndPasteKeepsTheFraming) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg");
    // With no focused photo there is nothing to copy, and copied() stays empty.
    m.setSelectedID(std::nullopt);
    m.copySettings();
    EXPECT_FALSE(m.copied());

    m.setRecipe(framed(1), a);
    m.setSelectedID(a);
    m.copySettings();
    ASSERT_TRUE(m.copied());
    // The framing is already stripped at copy time: framed(1) comes back as a bare exposure(1).
    EXPECT_EQ(*m.copied(), exposure(1));

    const EditRecipe target = framed(-1), source = masked();
    m.setRecipe(target, b);
    // The target has its own framing and the source has none, so a paste that replaced the whole
    // recipe would lose the crop and spots and fail below.
    m.applyPartToSelection({photo("b.jpg")}, std::nullopt, source);
    const EditRecipe pasted = m.recipe(b);
    EXPECT_EQ(pasted.geometry, target.geometry);
    EXPECT_EQ(pasted.spots, target.spots);
    EXPECT_EQ(pasted.snapshots, target.snapshots);
    EXPECT_EQ(pasted.unknown, target.unknown);
    EXPECT_EQ(pasted.masks, source.masks);
    EXPECT_EQ(pasted.whiteBalance, source.whiteBalance);
}

TEST_F(PasteTest, PartsCarryOnlyTheirFields) {
    struct Case {
        RecipeParts parts;
        // True where the result must hold the source's value, false where it must not.
        bool whiteBalance, tone, masks;
    };
    const Case cases[] = {
        {{RecipePart::light}, false, true, false},
        {{RecipePart::whiteBalance}, true, false, false},
        {{RecipePart::masks, RecipePart::light}, false, true, true},
    };
    const EditRecipe target = framed(-1), source = masked();
    for (const Case& c : cases) {
        const EditRecipe result = AppModel::recipeWithParts(target, c.parts, source);
        EXPECT_EQ(result.whiteBalance == masked().whiteBalance, c.whiteBalance);
        EXPECT_EQ(result.tone == masked().tone, c.tone);
        // framed() has no masks and masked() has one, so a count of one means the mask was
        // carried.
        EXPECT_EQ(result.masks.size() == 1, c.masks);
        EXPECT_EQ(result.geometry, target.geometry);
    }
    // No parts set: every adjustment, nothing of the framing.
    const EditRecipe all = AppModel::recipeWithParts(target, std::nullopt, source);
    EXPECT_EQ(all, target.applyingAdjustments(source));
}

TEST_F(PasteTest, PastingWhatIsThereChangesNothing) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg");
    m.setSelection({a, b});
    m.applyPartToSelection(m.targetPhotos(), std::nullopt, exposure(1));
    const BatchUndo slot = m.batchUndo();
    const qint64 version = m.historyVersion();
    // The same paste again: the undo slot and history version must stay as they were, or undo
    // would appear to do nothing.
    m.applyPartToSelection(m.targetPhotos(), std::nullopt, exposure(1));
    EXPECT_EQ(m.batchUndo(), slot);
    EXPECT_EQ(m.historyVersion(), version);
    ASSERT_TRUE(settle(m));
    // Two photos, two renders in all; the repeated paste must not ask for more.
    EXPECT_EQ(thumbs->renders, 2);
}

TEST_F(PasteTest, SyncNeedsAFocusedPhotoAmongSeveralTargetsInTheLibrary) {
    struct Case {
        const char* name;
        QStringList selected;
        const char* focused;
        AppModel::Mode mode;
        bool canSync;
    };
    // The first three rows each break one condition: a single target, a focus outside the targets,
    // the wrong mode. The last row meets them all, and as the one that writes to the other photos
    // it comes last.
    const Case cases[] = {
        {"one selected photo", {"a.jpg"}, "a.jpg", AppModel::Mode::library, false},
        {"focus outside the targets", {"b.jpg", "c.jpg"}, "a.jpg", AppModel::Mode::library, false},
        {"in the edit screen", {"a.jpg", "b.jpg"}, "a.jpg", AppModel::Mode::edit, false},
        {"three photos", {"a.jpg", "b.jpg", "c.jpg"}, "a.jpg", AppModel::Mode::library, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppModel& m = startWith({"a.jpg", "b.jpg", "c.jpg"});
        const EditRecipe focused = framed(2);
        m.setRecipe(focused, id("a.jpg"));
        m.setSelectedID(id(c.focused));
        QSet<QString> selection;
        for (const QString& name : c.selected) selection.insert(id(name));
        m.setSelection(selection);
        m.setMode(c.mode);
        EXPECT_EQ(m.canSync(), c.canSync);
        // An empty set of parts syncs nothing, even where syncing is allowed. This differs from a
        // missing set, which means every adjustment when pasting.
        m.syncSettings({});
        EXPECT_FALSE(m.recipes().contains(id("b.jpg")));
        m.syncSettings({RecipePart::light});
        // Exposure 2 comes from framed(2); a refused sync leaves the default 0.
        EXPECT_EQ(m.recipe(id("b.jpg")).tone.exposure, c.canSync ? 2 : 0);
        EXPECT_EQ(m.recipe(id("a.jpg")), focused); // the source itself never changes
        if (!c.canSync) continue;
        // Only light was synced, so the crop and straighten of the source must not show up here.
        EXPECT_EQ(m.recipe(id("c.jpg")).geometry, Geometry());
        m.undoEdit();
        // After the undo, b may have no entry or an empty recipe; both count as unedited.
        EXPECT_FALSE(m.recipes().contains(id("b.jpg")) && m.recipe(id("b.jpg")) != EditRecipe());
    }
}

TEST_F(PasteTest, PresetsAreSavedAndAppliedAsOneStep) {
    AppModel& m = startWith({"a.jpg", "b.jpg", "c.jpg"});
    m.setSelectedID(id("a.jpg"));
    m.setCurrentRecipe(masked());
    const qsizetype before = m.presets().size();
    // A name of nothing but white space is refused before any file is written.
    m.savePreset("   \n ", std::nullopt);
    EXPECT_EQ(m.presets().size(), before);
    EXPECT_TRUE(QDir(scratch.path("Presets")).entryList(QDir::Files).isEmpty());

    m.savePreset("  Warm  ", std::nullopt);
    EXPECT_EQ(m.errorMessage().value_or(""), "");
    ASSERT_EQ(m.presets().size(), before + 1);
    // The iterator refers to the model's own list, so it is used up before the next savePreset can
    // change that list.
    const auto warm = std::find_if(m.presets().begin(), m.presets().end(), [](const Preset& p) { return p.name == "Warm"; });
    ASSERT_NE(warm, m.presets().end());

    m.setSelection({id("a.jpg"), id("b.jpg"), id("c.jpg")});
    // Clears the masked() edit still on a.jpg, so that all three photos start blank and the undo
    // below can be compared with an empty recipe.
    m.setCurrentRecipe(EditRecipe());
    m.applyPartToSelection(m.targetPhotos(), warm->parts, warm->recipe);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_EQ(m.recipe(id(name)).tone.exposure, 1);
    // One undo takes the preset off all three photos.
    m.undoEdit();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_EQ(m.recipe(id(name)), EditRecipe());

    // A presets folder that cannot be written says why.
    QFile blocker(scratch.path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PresetStore::setFolder(scratch.path("blocked"));
    m.savePreset("Cool", std::nullopt);
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->startsWith("The preset couldn't be saved: ")) << m.errorMessage()->toStdString();
    // The preset that failed to save must not stay in the list either.
    EXPECT_EQ(m.presets().size(), before + 1);
}
