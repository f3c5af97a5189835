/*
 * Checks what the model takes from its settings and catalog at start-up, and how its setters
 * notify afterwards. The start-up tests write settings or catalog content first and then create
 * the model, because that is when it reads them. The later tests watch signals with QSignalSpy,
 * which counts only from its construction, so each spy is made just before the calls it measures.
 * They cover unchanged values, NaN, the flag that tells whether a keyboard sheet is open, and the
 * link between focus and selection.
 */
#include "ModelTestSupport.h"

#include <cmath>

using namespace lumivale;
using namespace lumivale::testing;

using StateTest = ModelTest;

TEST_F(StateTest, FirstLaunchTakesTheDefaults) {
    AppModel& m = start();
    EXPECT_EQ(m.sortKey(), SortKey::captured);
    EXPECT_TRUE(m.sortAscending());
    EXPECT_TRUE(m.sidebarShown());
    EXPECT_FALSE(m.stacksOn());
    EXPECT_FALSE(m.hideRejected());
    EXPECT_EQ(m.thumbSize(), 190.0);
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
    EXPECT_EQ(m.scope(), LibraryScope::all());
    EXPECT_TRUE(m.photos().isEmpty());
    // The limit applies to summed costs, not to a number of images.
    EXPECT_EQ(m.thumbCache().maxCost(), 800);
    EXPECT_NE(m.catalog(), nullptr);
    EXPECT_FALSE(m.errorMessage());
    EXPECT_FALSE(m.presets().isEmpty()); // the built-in ones
    EXPECT_FALSE(settings->contains("sortKey")); // reading writes nothing back
}

TEST_F(StateTest, PreferencesOfTheWrongTypeFallBack) {
    struct Case {
        const char* key;
        QVariant stored;
        std::function<bool(const AppModel&)> check;
    };
    // Each row stores one value and checks the one preference it belongs to. Key names are matched
    // with their case, so "rating" falls back to capture time. What counts as a boolean differs by
    // key: 0 for sortAscending and 1 for hideRejectedPhotos are ignored in favour of the defaults,
    // while "1" and "YES" both turn stacksOn on.
    const Case cases[] = {
        {"sortKey", "Rating", [](const AppModel& m) { return m.sortKey() == SortKey::rating; }},
        {"sortKey", "rating", [](const AppModel& m) { return m.sortKey() == SortKey::captured; }},
        {"sortAscending", false, [](const AppModel& m) { return !m.sortAscending(); }},
        {"sortAscending", "no", [](const AppModel& m) { return m.sortAscending(); }},
        {"sortAscending", 0, [](const AppModel& m) { return m.sortAscending(); }},
        {"sidebarShown", "false", [](const AppModel& m) { return !m.sidebarShown(); }},
        {"sidebarShown", "maybe", [](const AppModel& m) { return m.sidebarShown(); }},
        {"hideRejectedPhotos", true, [](const AppModel& m) { return m.hideRejected(); }},
        {"hideRejectedPhotos", 1, [](const AppModel& m) { return !m.hideRejected(); }},
        {"stacksOn", "1", [](const AppModel& m) { return m.stacksOn(); }},
        {"stacksOn", "YES", [](const AppModel& m) { return m.stacksOn(); }},
        {"stacksOn", "off", [](const AppModel& m) { return !m.stacksOn(); }},
    };
    for (const Case& c : cases) {
        // All five keys are cleared so that a value left by the previous row can't decide this
        // one.
        settings->remove("sortKey");
        settings->remove("sortAscending");
        settings->remove("sidebarShown");
        settings->remove("hideRejectedPhotos");
        settings->remove("stacksOn");
        settings->setValue(c.key, c.stored);
        // Writes the value to the file now, because the second Settings object below reads from
        // there and not from this one.
        settings->sync();
        // What QSettings reads back from its file (text), as at a real launch.
        auto fresh = std::make_shared<Settings>(scratch.path("settings.ini"));
        AppModel::Environment env = environment();
        env.settings = fresh;
        AppModel m(env);
        EXPECT_TRUE(c.check(m)) << c.key << " = " << c.stored.toString().toStdString();
        // Lets the start-up work finish before this row's model is destroyed at the end of the
        // loop body.
        settle(m);
    }
}

TEST_F(StateTest, AnUnreadableCatalogLeavesTheAppWithoutOne) {
    // The file exists but doesn't begin with the header SQLite expects, so opening it fails
    // instead of creating a new catalog.
    ASSERT_TRUE(writeFile(scratch.catalogPath(), QByteArray(4096, 'x')));
    AppModel& m = start();
    EXPECT_EQ(m.catalog(), nullptr);
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->startsWith("The catalog couldn't be opened: "));
    // Longer than the prefix alone, so a reason follows it.
    EXPECT_GT(m.errorMessage()->size(), QString("The catalog couldn't be opened: ").size());
    const QString folder = makeFolder("shoot", {"a.jpg"});
    // Without a catalog, opening a folder neither starts a scan nor changes the scope.
    m.openFolder(folder);
    EXPECT_FALSE(m.isScanning());
    EXPECT_EQ(m.scope(), LibraryScope::all());
    EXPECT_TRUE(m.photos().isEmpty());
}

// Where start-up ends, from what was remembered.
TEST_F(StateTest, StartUpRestoresTheLastScope) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg"});
    makeFolder("other", {"c.jpg"});
    catalog().scanFolder(scratch.path("other"));
    catalog().addRoot(scratch.path("other"));
    const QString kept = catalog().createCollection("Kept");

    struct Case {
        std::optional<QString> lastScope;
        std::optional<QString> lastFolder;
        LibraryScope scope;
        int photos;
    };
    // lastScope decides first. lastFolder matters only when the scope is "folder" or was never
    // stored, so "all" wins over a remembered folder. A missing folder, an unknown or empty
    // collection id and an unknown word all end at all photos. The order of the rows matters: the
    // catalog starts with c.jpg alone, and the second row adds the two photos of shoot, which
    // gives the 3 expected later.
    const Case cases[] = {
        {std::nullopt, std::nullopt, LibraryScope::all(), 1},
        {"folder", shoot, LibraryScope::folder(shoot), 2},
        {std::nullopt, shoot, LibraryScope::folder(shoot), 2},
        // From here the catalog also holds the opened folder's two photos.
        {"folder", scratch.path("unplugged"), LibraryScope::all(), 3},
        {"collection:" + kept, shoot, LibraryScope::collection(kept), 0},
        {"collection:gone", shoot, LibraryScope::all(), 3},
        {"collection:", std::nullopt, LibraryScope::all(), 3},
        {"all", shoot, LibraryScope::all(), 3},
        {"something else", shoot, LibraryScope::all(), 3},
    };
    for (const Case& c : cases) {
        settings->remove("lastScope");
        settings->remove("lastFolder");
        if (c.lastScope) settings->setValue("lastScope", *c.lastScope);
        if (c.lastFolder) settings->setValue("lastFolder", *c.lastFolder);
        AppModel& m = start();
        const std::string label = c.lastScope.value_or("(none)").toStdString();
        EXPECT_EQ(m.scope(), c.scope) << label;
        EXPECT_EQ(m.photos().size(), c.photos) << label;
        EXPECT_FALSE(m.isScanning());
        // The next row needs a newly started model, while the catalog carries over.
        model.reset();
    }
}

TEST_F(StateTest, AnEmptyCatalogLoadsNothing) {
    settings->setValue("lastScope", "all");
    AppModel& m = start();
    EXPECT_EQ(m.scope(), LibraryScope::all());
    EXPECT_TRUE(m.photos().isEmpty());
    EXPECT_EQ(m.totalPhotos(), 0);
}

TEST_F(StateTest, EqualValuesDoNotNotifyButHooksStillRun) {
    AppModel& m = start();
    // Counts changes of the export sheet, whatever the variable is called.
    QSignalSpy scanning(&m, &AppModel::showExportChanged);
    QSignalSpy modal(&m, &AppModel::modalActiveChanged);
    m.setShowExport(false);
    EXPECT_EQ(scanning.count(), 0);
    m.setShowExport(true);
    EXPECT_EQ(scanning.count(), 1);
    // modalActive is computed from the sheets, so opening one has to announce it as well.
    EXPECT_EQ(modal.count(), 1);
    EXPECT_TRUE(m.modalActive());

    QSignalSpy stacks(&m, &AppModel::stacksOnChanged);
    // With the key gone, finding it again below proves that the setter stored the value although
    // it hadn't changed.
    settings->remove("stacksOn");
    m.setStacksOn(false); // same value: stored again, nobody told
    EXPECT_EQ(stacks.count(), 0);
    EXPECT_EQ(settings->boolValue("stacksOn"), false);

    QSignalSpy sort(&m, &AppModel::sortKeyChanged);
    QSignalSpy photos(&m, &AppModel::photosChanged);
    m.setSortKey(SortKey::captured);
    EXPECT_EQ(sort.count(), 0);
    EXPECT_EQ(photos.count(), 1); // re-sorted all the same
    // The setting holds the display text of the sort key, like the "Rating" read at start-up
    // above.
    EXPECT_EQ(settings->text("sortKey"), "Capture time");
}

TEST_F(StateTest, NaNCountsAsAChange) {
    AppModel& m = start();
    QSignalSpy size(&m, &AppModel::thumbSizeChanged);
    m.setThumbSize(190.0);
    EXPECT_EQ(size.count(), 0);
    // NaN is unequal even to itself, so setting it twice notifies twice.
    m.setThumbSize(std::nan(""));
    m.setThumbSize(std::nan(""));
    EXPECT_EQ(size.count(), 2);

    QSignalSpy aspect(&m, &AppModel::cropFrameAspectChanged);
    m.setCropFrameAspect(std::nullopt);
    EXPECT_EQ(aspect.count(), 0);
    m.setCropFrameAspect(1.5);
    m.setCropFrameAspect(1.5);
    EXPECT_EQ(aspect.count(), 1);
    m.setCropFrameAspect(std::nan(""));
    m.setCropFrameAspect(std::nan(""));
    // One change for 1.5, whose repeat is ignored, plus one for each of the two NaN calls.
    EXPECT_EQ(aspect.count(), 3);
}

TEST_F(StateTest, ModalActiveCountsOnlyKeyboardSheets) {
    AppModel& m = start();
    // All five are on together and stay on during the loop below, so each setter there is shown to
    // switch modalActive by itself.
    m.setShowShortcuts(true);
    m.setShowSharedAlbums(true);
    m.setShowCull(true);
    m.setShowMap(true);
    m.setConfirmDelete(true);
    EXPECT_FALSE(m.modalActive());
    // For the two optional values, being set is what counts: an empty list of pending ids still
    // makes the model modal.
    const std::function<void(AppModel&, bool)> setters[] = {
        [](AppModel& a, bool on) { a.setShowExport(on); },
        [](AppModel& a, bool on) { a.setShowSavePreset(on); },
        [](AppModel& a, bool on) { a.setShowShare(on); },
        [](AppModel& a, bool on) { a.setTypingInPanel(on); },
        [](AppModel& a, bool on) { a.setPendingCollectionIDs(on ? std::optional<QStringList>(QStringList()) : std::nullopt); },
        [](AppModel& a, bool on) { a.setShowCardImport(on); },
        [](AppModel& a, bool on) { a.setShowLightroom(on); },
        [](AppModel& a, bool on) { a.setPartsSheet(on ? std::optional(PartsSheetMode::paste) : std::nullopt); },
    };
    for (const auto& set : setters) {
        set(m, true);
        EXPECT_TRUE(m.modalActive());
        set(m, false);
        EXPECT_FALSE(m.modalActive());
    }
}

TEST_F(StateTest, FocusOutsideTheSelectionBecomesTheSelection) {
    makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg"});
    AppModel& m = start();
    open(scratch.path("shoot"));
    m.setSelection({id("a.jpg"), id("b.jpg")});
    m.setSelectedID(id("b.jpg"));
    EXPECT_EQ(m.selection(), (QSet<QString>{id("a.jpg"), id("b.jpg")}));
    // Replacing the selection leaves the focus on b, now outside it.
    m.setSelection({id("a.jpg")});
    QSignalSpy focus(&m, &AppModel::selectedIDChanged);
    // The setter compares equal and stays silent, but it still repairs the selection, so the
    // focused photo is selected again.
    m.setSelectedID(id("b.jpg")); // the same id, but the selection lost it
    EXPECT_EQ(focus.count(), 0);
    EXPECT_EQ(m.selection(), QSet<QString>{id("b.jpg")});
}

TEST_F(StateTest, ComputedListsAreAnnouncedByTheirInputs) {
    makeFolder("shoot", {"a.jpg", "b.jpg"});
    AppModel& m = start();
    open(scratch.path("shoot"));
    QSignalSpy visible(&m, &AppModel::visiblePhotosChanged);
    QSignalSpy targets(&m, &AppModel::targetPhotosChanged);
    PhotoFilter f;
    f.minRating = 1;
    m.setFilter(f);
    // At least one rather than exactly one, since several inputs may announce the same computed
    // list.
    EXPECT_GE(visible.count(), 1);
    EXPECT_GE(targets.count(), 1);
    EXPECT_TRUE(m.visiblePhotos().isEmpty());
    // Announced even though no stack has this id.
    m.toggleStack("x");
    EXPECT_GE(visible.count(), 2);
}
