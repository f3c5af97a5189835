/*
 * Runs Auto over selected photos through AppModel, with a fake in place of the real adjustment,
 * and checks recipes, undo, busy state, messages and thumbnails. A test calls startAuto, picks
 * photos with target, starts the job with runAutoOnSelection and lets settle bring it to its end.
 * The test and the model's environment share the fake, so a test can hold one photo mid-job and
 * change the model meanwhile. A held photo must be released before settle, which waits for the
 * job.
 */
#include "EditingTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Auto brightens by one stop and adds contrast; photos named "bad…" cannot be read. A photo may be held
// until the test releases it.
struct FakeAuto {
    // Set this before the job starts: it has no lock, and the job may read it from another thread.
    std::optional<QString> held;
    QSemaphore release;

    std::optional<EditRecipe> operator()(const Photo& photo, const EditRecipe& start) {
        // The wait comes before the failure, so a "bad" photo can be held too. One release lets
        // one held call through, and the semaphore keeps a release that comes before the acquire.
        if (held && photo.fileName == *held) release.acquire();
        if (photo.fileName.startsWith("bad")) return std::nullopt;
        EditRecipe result = start;
        result.tone.exposure = start.tone.exposure + 1;
        result.tone.contrast = 20;
        return result;
    }
};

class AutoJobTest : public EditingTest {
protected:
    AppModel& startAuto(const QStringList& names) {
        const QString folder = makeFolder("shoot", names);
        AppModel::Environment env = environment();
        env.saveScheduler = clock;
        env.thumbnailSource = thumbs;
        // Copying the shared pointer keeps the fake alive for the model even after the fixture's
        // own member is gone, and a later change to held still reaches it.
        env.autoAdjust = [fake = fake](const Photo& p, const EditRecipe& r) { return (*fake)(p, r); };
        model = std::make_unique<AppModel>(env);
        // An ASSERT can't stand here, as it returns without a value.
        EXPECT_TRUE(settle(*model));
        open(folder);
        return *model;
    }

    std::shared_ptr<FakeAuto> fake = std::make_shared<FakeAuto>();
};

RecipeKeyPath exposurePath() {
    return {[](const EditRecipe& r) { return r.tone.exposure; }, [](EditRecipe& r, double v) { r.tone.exposure = v; }};
}

} // namespace

TEST_F(AutoJobTest, BusyCountTextAndMessages) {
    struct Case {
        QStringList targets;
        std::optional<QString> status;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {{"a.jpg"}, std::nullopt, std::nullopt},
        {{"bad1.jpg"}, std::nullopt, "Auto couldn't read this photo."},
        {{"a.jpg", "b.jpg", "bad1.jpg"}, u"Setting Auto on 3 photos\u2026"_qs,
         "Auto couldn't read 1 of 3 photos. The rest are done."},
        {{"bad1.jpg", "bad2.jpg"}, u"Setting Auto on 2 photos\u2026"_qs,
         "Auto couldn't read 2 of 2 photos. The rest are done."},
    };
    AppModel& m = startAuto({"a.jpg", "b.jpg", "bad1.jpg", "bad2.jpg"});
    for (const Case& c : cases) {
        m.setErrorMessage(std::nullopt);
        target(c.targets);
        // The cases share one model, so exposures add up: a.jpg goes from 0 to 1 in the first case
        // and from 1 to 2 in the third.
        QHash<QString, double> before;
        for (const QString& name : c.targets) before[name] = m.recipe(id(name)).tone.exposure;
        m.runAutoOnSelection();
        EXPECT_EQ(m.autoBusy(), c.targets.size());
        EXPECT_EQ(m.merging(), c.status);
        ASSERT_TRUE(settle(m));
        EXPECT_EQ(m.autoBusy(), 0);
        EXPECT_EQ(m.merging(), std::nullopt);
        EXPECT_EQ(m.errorMessage(), c.message) << c.targets.join(' ').toStdString();
        for (const QString& name : c.targets)
            EXPECT_EQ(m.recipe(id(name)).tone.exposure, before[name] + (name.startsWith("bad") ? 0 : 1))
                << name.toStdString();
    }
}

TEST_F(AutoJobTest, NothingWithoutTargetsOrWhileAJobRuns) {
    AppModel& m = startAuto({"a.jpg", "b.jpg"});
    m.setSelection({});
    m.runAutoOnSelection();
    EXPECT_EQ(m.autoBusy(), 0);

    fake->held = "a.jpg";
    target({"a.jpg"});
    m.runAutoOnSelection();
    // Read after the first run, so a checkpoint made by that run is already counted.
    const auto undoDepth = m.undoStack(id("a.jpg")).size();
    m.runAutoOnSelection(); // refused: not even a checkpoint
    EXPECT_EQ(m.undoStack(id("a.jpg")).size(), undoDepth);
    EXPECT_EQ(m.autoBusy(), 1);
    fake->release.release();
    ASSERT_TRUE(settle(m));
    // One stop, not two: the refused run wasn't queued for later either.
    EXPECT_EQ(m.recipe(id("a.jpg")).tone.exposure, 1);
}

TEST_F(AutoJobTest, UndoCoversOnlyTheFocusedPhoto) {
    AppModel& m = startAuto({"a.jpg", "b.jpg"});
    target({"a.jpg", "b.jpg"});
    m.runAutoOnSelection();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.recipe(id("b.jpg")).tone.exposure, 1);
    // The job changed b.jpg without a checkpoint, so undo has nothing to restore there, unlike a
    // paste over many photos.
    EXPECT_TRUE(m.undoStack(id("b.jpg")).empty());
    m.setMode(AppModel::Mode::edit);
    m.undoEdit();
    EXPECT_EQ(m.recipe(id("a.jpg")), EditRecipe());
    EXPECT_EQ(m.recipe(id("b.jpg")).tone.exposure, 1);
}

TEST_F(AutoJobTest, APhotoChangedMeanwhileKeepsTheUsersChange) {
    AppModel& m = startAuto({"a.jpg", "b.jpg"});
    fake->held = "a.jpg";
    target({"a.jpg", "b.jpg"});
    m.runAutoOnSelection();
    // Auto began from the default recipe, so its late result would be exposure 1. It must be
    // dropped, without counting as a failure.
    m.setRecipe(exposure(-2), id("a.jpg"));
    fake->release.release();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.recipe(id("a.jpg")), exposure(-2));
    EXPECT_EQ(m.recipe(id("b.jpg")).tone.exposure, 1);
    EXPECT_EQ(m.errorMessage(), std::nullopt);
}

TEST_F(AutoJobTest, AKeyPathTakesOnlyItsField) {
    AppModel& m = startAuto({"a.jpg"});
    EditRecipe start = exposure(0.5);
    start.tone.highlights = -30;
    m.setRecipe(start, id("a.jpg"));
    target({"a.jpg"});
    // The fake returns exposure 1.5 and contrast 20; the key path lets just the 1.5 through.
    m.runAutoOnSelection(exposurePath());
    ASSERT_TRUE(settle(m));
    EditRecipe expected = start;
    expected.tone.exposure = 1.5;
    EXPECT_EQ(m.recipe(id("a.jpg")), expected); // contrast stays at the start recipe's
}

TEST_F(AutoJobTest, TheEditedPhotosThumbnailWaitsForTheEditScreen) {
    AppModel& m = startAuto({"a.jpg", "b.jpg"});
    target({"a.jpg"});
    m.setMode(AppModel::Mode::edit);
    m.runAutoOnSelection();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.recipe(id("a.jpg")).tone.exposure, 1);
    EXPECT_EQ(m.thumbVersion().value(id("a.jpg")), 0);

    m.setMode(AppModel::Mode::library);
    ASSERT_TRUE(settle(m));
    target({"b.jpg"});
    m.runAutoOnSelection();
    ASSERT_TRUE(settle(m));
    // Shows that Auto does renew a thumbnail in the library, so the 0 above comes from the edit
    // screen.
    EXPECT_GE(m.thumbVersion().value(id("b.jpg")), 1);
}

TEST_F(AutoJobTest, AnotherJobsBusyTextIsLeftAlone) {
    AppModel& m = startAuto({"a.jpg", "b.jpg"});
    // Two targets would normally show Auto's own text. Here it must neither replace this one at
    // the start nor clear it at the end.
    m.setMerging(u"Denoising 4 photos\u2026"_qs);
    target({"a.jpg", "b.jpg"});
    m.runAutoOnSelection();
    EXPECT_EQ(m.merging(), u"Denoising 4 photos\u2026"_qs);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.merging(), u"Denoising 4 photos\u2026"_qs);
}

TEST_F(AutoJobTest, APhotoRemovedMeanwhileIsNoFailure) {
    AppModel& m = startAuto({"bad1.jpg", "a.jpg"});
    fake->held = "bad1.jpg";
    target({"bad1.jpg", "a.jpg"});
    m.runAutoOnSelection();
    trash->failing.clear();
    // Narrows the removal to the held photo. The running job keeps the targets it started with, so
    // a.jpg is still adjusted.
    m.setSelection({id("bad1.jpg")});
    m.moveToTrash(false); // forgotten by the library, the file stays
    fake->release.release();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.errorMessage(), std::nullopt);
    EXPECT_EQ(m.recipe(id("a.jpg")).tone.exposure, 1);
}
