/*
 * Checks how the model turns selected photos into one HDR photo or panorama: it calls the merge
 * function of its environment, catalogues the written file, stores the proposed recipe if there is
 * one worth keeping, opens a folder and selects the new photo. In all tests but the last the merge
 * function is FakeMerge, which records its calls; the last test uses the library's own. The end of
 * a merge starts the opening of the folder, so tests that look at the new photo settle the model
 * twice.
 */
#include "EditingTestSupport.h"
#include "merge/MergeError.h"
#include "fixtures/MergeScenes.h"
#include "merge/MergeOutput.h"

#include <QMutex>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Writes a small picture beside the middle (HDR) or first (panorama) file, as the real merges name it;
// a first file named "bad…" fails as an unreadable file. Remembers the calls.
struct FakeMerge {
    // The model may call this from another thread, so calls are recorded under the lock; tests
    // read the list once the model has settled.
    QMutex lock;
    QList<QStringList> calls;
    // Exposure proposed by the next HDR merge. The lock does not cover it, so set it before
    // mergeSelection.
    double offset = 2.0;

    AppModel::MergeResult operator()(const QStringList& paths, bool panorama) {
        {
            QMutexLocker locked(&lock);
            // Recorded ahead of the failure below, so a call that throws is counted too.
            calls.append(paths);
        }
        if (QFileInfo(paths.first()).fileName().startsWith("bad"))
            throw Merge::MergeError(Merge::MergeError::Case::cannotOpen, QFileInfo(paths.first()).fileName());
        // The middle is at index size / 2: for three frames 3 / 2 = 1, the second one.
        const QString source = panorama ? paths.first() : paths[paths.size() / 2];
        // outputURL avoids a name that is taken: a second panorama starting at a.jpg becomes
        // a-Pano-2.tif.
        const QString path = Merge::outputURL(source, panorama ? "Pano" : "HDR");
        if (!fixtures::writeJPEG(path, 16, 12)) throw std::runtime_error("not written");
        if (panorama) return {path, std::nullopt};
        EditRecipe recipe;
        recipe.tone.exposure = offset;
        return {path, recipe};
    }
};

class MergeJobTest : public EditingTest {
protected:
    AppModel& startMerging(const QString& folder) {
        AppModel::Environment env = environment();
        env.saveScheduler = clock;
        env.thumbnailSource = thumbs;
        // The function holds its own share of the fake. The fixture's fake member is destroyed
        // before the model in the base class, so a plain reference could be left dangling while
        // the model still exists.
        env.merge = [fake = fake](const QStringList& p, bool pano) { return (*fake)(p, pano); };
        model = std::make_unique<AppModel>(env);
        EXPECT_TRUE(settle(*model));
        open(folder);
        return *model;
    }

    // The pointer goes into the model's photo list, so look the photo up again after anything that
    // may change that list.
    const Photo* find(const QString& fileName) const {
        for (const Photo& p : model->photos())
            if (p.fileName == fileName) return &p;
        return nullptr;
    }

    std::shared_ptr<FakeMerge> fake = std::make_shared<FakeMerge>();
};

} // namespace

TEST_F(MergeJobTest, GuardsLeaveEverythingAlone) {
    AppModel& m = startMerging(makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg"}));
    target({"a.jpg"});
    m.mergeSelection(false);
    target({"a.jpg", "b.jpg"});
    // A status text that is set stands for a job in progress, and no merge starts beside it.
    m.setMerging(u"AI Denoise 2 photos\u2026"_qs);
    m.mergeSelection(true);
    m.setMerging(std::nullopt);
    target({"a.jpg"});
    m.makeVirtualCopy();
    ASSERT_TRUE(settle(m));
    // A photo and its virtual copy are two entries in the library but one file, which is not
    // enough for a merge.
    QSet<QString> withCopy = {id("a.jpg")};
    for (const Photo& p : m.photos())
        if (p.isVirtualCopy()) withCopy.insert(p.id);
    ASSERT_EQ(withCopy.size(), 2);
    m.setSelection(withCopy);
    m.mergeSelection(false);
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(fake->calls.isEmpty());
    EXPECT_EQ(m.merging(), std::nullopt);
    EXPECT_EQ(m.errorMessage(), std::nullopt);
}

TEST_F(MergeJobTest, StatusTextsAndFailureSentence) {
    AppModel& m = startMerging(makeFolder("shoot", {"bad.jpg", "a.jpg", "b.jpg"}));
    target({"a.jpg", "b.jpg"});
    m.mergeSelection(true);
    // The text is set before mergeSelection returns, so it can be read without settling.
    EXPECT_EQ(m.merging(), u"Stitching 2 photos into a panorama\u2026"_qs);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.merging(), std::nullopt);

    const QStringList before = names();
    // FakeMerge fails only if bad.jpg is the first path. Picked last here, it comes first because
    // the paths follow the visible order bad, a, b.
    target({"b.jpg", "a.jpg", "bad.jpg"});
    m.mergeSelection(false);
    EXPECT_EQ(m.merging(), u"Merging 3 photos into one HDR photo\u2026"_qs);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.merging(), std::nullopt);
    // The files go in visible order, whatever order they were picked in.
    ASSERT_EQ(fake->calls.size(), 2);
    QStringList order;
    for (const QString& path : fake->calls.last()) order.append(QFileInfo(path).fileName());
    EXPECT_EQ(order, (QStringList{"bad.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(m.errorMessage(), std::optional<QString>("bad.jpg couldn't be opened."));
    EXPECT_EQ(names().size(), before.size());
}

TEST_F(MergeJobTest, HDRResultIsCataloguedWithItsRecipeFocusedAndShown) {
    struct Case {
        QStringList frames;
        double offset;
        QString written;
        bool recipeStored;
    };
    // An offset of 2.0 gives a recipe worth storing; with 0.0 the recipe equals an unedited one
    // and the catalog gets none. The files are named after the middle frames b and e.
    const Case cases[] = {{{"a.jpg", "b.jpg", "c.jpg"}, 2.0, "b-HDR.tif", true},
                          {{"d.jpg", "e.jpg", "f.jpg"}, 0.0, "e-HDR.tif", false}};
    const QString folder = makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"});
    AppModel& m = startMerging(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        fake->offset = c.offset;
        target(c.frames);
        m.mergeSelection(false);
        ASSERT_TRUE(settle(m));
        ASSERT_TRUE(settle(m));
        const Photo* merged = find(c.written);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(m.selectedID(), std::optional<QString>(merged->id));
        EXPECT_EQ(m.selection(), QSet<QString>{merged->id});
        EXPECT_EQ(m.pendingSelectionPath(), std::nullopt);
        EXPECT_EQ(m.scope(), LibraryScope::folder(folder));
        const auto stored = catalog().loadRecipe(merged->id);
        EXPECT_EQ(stored.has_value(), c.recipeStored);
        if (stored) {
            EXPECT_EQ(stored->tone.exposure, 2.0);
        }
    }
}

TEST_F(MergeJobTest, PanoramaStoresNoRecipe) {
    AppModel& m = startMerging(makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg"}));
    target({"a.jpg", "b.jpg", "c.jpg"});
    m.mergeSelection(true);
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(settle(m));
    const Photo* merged = find("a-Pano.tif");
    ASSERT_NE(merged, nullptr);
    EXPECT_FALSE(catalog().loadRecipe(merged->id).has_value());
    EXPECT_EQ(m.selectedID(), std::optional<QString>(merged->id));
}

TEST_F(MergeJobTest, OpensTheScopeFolderOrTheNewFilesFolder) {
    // The scope is a folder above the photos: that folder is opened again.
    makeFolder("trip/day1", {"a.jpg", "b.jpg"});
    AppModel& m = startMerging(scratch.path("trip"));
    target({"a.jpg", "b.jpg"});
    m.mergeSelection(true);
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(settle(m));
    // The file lies in trip/day1, but that is below the scope's folder, so the scope stays at
    // trip.
    EXPECT_EQ(m.scope(), LibraryScope::folder(scratch.path("trip")));
    ASSERT_NE(find("a-Pano.tif"), nullptr);

    // All photos: the folder the file was written to.
    m.loadScope(LibraryScope::all());
    ASSERT_TRUE(settle(m));
    target({"a.jpg", "b.jpg"});
    m.mergeSelection(true);
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.scope(), LibraryScope::folder(scratch.path("trip/day1")));
    const Photo* second = find("a-Pano-2.tif");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m.selectedID(), std::optional<QString>(second->id));
}

TEST_F(MergeJobTest, MiddleFrameInAnotherFolderStillGetsItsRecipe) {
    // Under all photos, a bracket split over two folders: the file lands beside the middle frame, and that
    // folder is the one scanned and opened, so the proposed exposure is kept.
    makeFolder("one", {"a.jpg"});
    // The later capture time sorts b and c after a, so the middle of the three, index 1, is b in
    // folder two.
    fixtures::ExifFields later;
    later.dateTimeOriginal = "2024:05:01 10:05:00";
    makeFolder("two", {"b.jpg", "c.jpg"}, later);
    AppModel& m = startMerging(scratch.path("one"));
    m.openFolder(scratch.path("two"));
    ASSERT_TRUE(settle(m));
    m.loadScope(LibraryScope::all());
    ASSERT_TRUE(settle(m));
    target({"a.jpg", "b.jpg", "c.jpg"});
    m.mergeSelection(false);
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.scope(), LibraryScope::folder(scratch.path("two")));
    const Photo* merged = find("b-HDR.tif");
    ASSERT_NE(merged, nullptr);
    const auto stored = catalog().loadRecipe(merged->id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->tone.exposure, 2.0);
}

TEST_F(MergeJobTest, RealBracketBecomesAnEditedPhotoOfTheFolder) {
    // The library's own merge, end to end: a bracket of small DNGs, scanned, stored and focused.
    const QString folder = scratch.path("bracket");
    QDir().mkpath(folder);
    const Image scene = fixtures::texturedScene(260, 180);
    const std::vector<fixtures::BracketFrame> frames = {
        {folder + "/IMG_1.dng", 20, 20, -2}, {folder + "/IMG_2.dng", 22, 19, 0}, {folder + "/IMG_3.dng", 18, 21, 2}};
    ASSERT_TRUE(fixtures::writeBracket(scene, frames, 200, 140));
    // The merge function is left as environment() gives it, so the real merge runs on the files.
    AppModel::Environment env = environment();
    env.saveScheduler = clock;
    env.thumbnailSource = thumbs;
    model = std::make_unique<AppModel>(env);
    ASSERT_TRUE(settle(*model));
    open(folder);
    model->selectAll();
    model->mergeSelection(false);
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    const Photo* merged = find("IMG_2-HDR.tif");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(model->selectedID(), std::optional<QString>(merged->id));
    const auto stored = catalog().loadRecipe(merged->id);
    ASSERT_TRUE(stored.has_value());
    // For this bracket of -2, 0 and 2 the real merge proposes 2.0 as exposure, and it must reach
    // the catalog unchanged.
    EXPECT_EQ(stored->tone.exposure, 2.0);
}
