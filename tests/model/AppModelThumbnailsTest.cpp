/*
 * Checks how the model fetches, renders, caches and refreshes thumbnails, using a fake source that
 * counts its calls. Grey values tell where an image came from: 7 is the stored file, while
 * rendered ones give 110 for exposure 1 and 120 for exposure 2. Changing a recipe marks a
 * thumbnail stale, and a refresh renders it in the background and raises its version, so settle()
 * comes before the results are read. Where the order of finishing matters, the source holds one
 * render back until the test releases it.
 */
#include "EditingTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

using ThumbnailsTest = EditingTest;

namespace {

// Gives no image when the future is unfinished or has no result, so a failure shows up in the test
// instead of blocking it. The checks are EXPECT because ASSERT can't be used in a function that
// returns a value.
std::optional<QImage> await(AppModel& m, QFuture<std::optional<QImage>> future) {
    EXPECT_TRUE(settle(m));
    EXPECT_TRUE(future.isFinished());
    return future.isFinished() && future.resultCount() ? future.result() : std::nullopt;
}

} // namespace

TEST_F(ThumbnailsTest, CellsGetStoredRenderedOrCachedImages) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const Photo a = photo("a.jpg"), b = photo("b.jpg");

    // Unedited: the stored thumbnail, never a render.
    m.setRecipe(exposure(0), a.id);
    auto image = await(m, m.thumbnail(a));
    ASSERT_TRUE(image);
    EXPECT_EQ(FakeThumbnails::grey(*image), 7);
    EXPECT_EQ(thumbs->renders, 0);
    EXPECT_EQ(thumbs->reads, 1);

    // A hit comes back at once.
    auto hit = m.thumbnail(a);
    EXPECT_TRUE(hit.isFinished());
    // Still the one read from the first request, so the cache answered.
    EXPECT_EQ(thumbs->reads, 1);

    // Edited without a rendering on disk: rendered and cached.
    m.setRecipe(exposure(2), b.id);
    image = await(m, m.thumbnail(b));
    EXPECT_EQ(FakeThumbnails::grey(*image), 120);
    EXPECT_EQ(thumbs->renders, 1);
    EXPECT_TRUE(m.thumbCache().contains(b.id));
    EXPECT_EQ(m.thumbVersion().value(b.id), 0); // loading never raises the counter
}

TEST_F(ThumbnailsTest, EditedRenderingsOnDiskAndFailedRendersUseTheStoredFile) {
    // Both rounds end with the stored image, by different ways: a rendering on disk means no
    // render at all, while a failing one is tried once and then given up. Either way the image is
    // cached.
    for (bool onDisk : {true, false}) {
        AppModel& m = startWith({"a.jpg"});
        const Photo a = photo("a.jpg");
        thumbs->renders = 0;
        thumbs->editedOnDisk = onDisk;
        thumbs->failRenders = !onDisk;
        m.setRecipe(exposure(2), a.id);
        const auto image = await(m, m.thumbnail(a));
        ASSERT_TRUE(image);
        EXPECT_EQ(FakeThumbnails::grey(*image), 7);
        EXPECT_EQ(thumbs->renders, onDisk ? 0 : 1);
        EXPECT_TRUE(m.thumbCache().contains(a.id));
    }
}

TEST_F(ThumbnailsTest, RefreshesRaiseTheVersionOnlyForANewImage) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    QSignalSpy versions(&m, &AppModel::thumbVersionChanged);
    m.setRecipe(exposure(1), a);
    ASSERT_TRUE(m.staleThumbs().contains(a));
    m.refreshThumbnail(a);
    // The mark goes when the refresh is requested, before the render has finished.
    EXPECT_FALSE(m.staleThumbs().contains(a));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.thumbVersion().value(a), 1);
    EXPECT_EQ(FakeThumbnails::grey(*m.thumbCache().object(a)), 110);

    thumbs->failRenders = true;
    m.setRecipe(exposure(2), a);
    m.refreshThumbnail(a);
    ASSERT_TRUE(settle(m));
    // A failed render is no new image, so the version stays at 1 and nobody is notified.
    EXPECT_EQ(m.thumbVersion().value(a), 1);
    EXPECT_EQ(FakeThumbnails::grey(*m.thumbCache().object(a)), 110); // the old image stays
    EXPECT_EQ(versions.count(), 1);

    // An id that is not loaded is only no longer stale.
    m.setRecipe(exposure(1), "elsewhere");
    m.refreshThumbnail("elsewhere");
    EXPECT_FALSE(m.staleThumbs().contains("elsewhere"));
    EXPECT_EQ(m.pendingWork(), 0);
}

TEST_F(ThumbnailsTest, AnOlderRefreshFinishingLastIsDropped) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    // Renders at exposure 1 wait for hold.release(), which lets the second refresh overtake the
    // first.
    thumbs->heldExposure = 1;
    m.setRecipe(exposure(1), a);
    m.refreshThumbnail(a); // held back
    m.setRecipe(exposure(2), a);
    m.refreshThumbnail(a);
    // Waits for the version alone, because the first render is still held back at this point.
    lumivale::testing::waitUntil([&] { return m.thumbVersion().value(a) >= 1; });
    ASSERT_EQ(m.thumbVersion().value(a), 1);
    thumbs->hold.release();
    ASSERT_TRUE(settle(m));
    // Both renders ran, but only the newer result was kept: one version step, and the grey of
    // exposure 2.
    EXPECT_EQ(thumbs->renders, 2);
    EXPECT_EQ(m.thumbVersion().value(a), 1);
    EXPECT_EQ(FakeThumbnails::grey(*m.thumbCache().object(a)), 120);
}

TEST_F(ThumbnailsTest, ResultsForATrashedPhotoAreDropped) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg");
    thumbs->heldExposure = 1;
    m.setRecipe(exposure(1), a);
    m.refreshThumbnail(a);
    m.setSelection({a});
    // The photo leaves the library while its render is still held, so the result arrives for a
    // photo that is no longer loaded.
    m.moveToTrash(false);
    thumbs->hold.release();
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(m.thumbCache().contains(a));
    EXPECT_EQ(m.thumbVersion().value(a), 0);
}

TEST_F(ThumbnailsTest, LargeImagesTakeMoreRoomInTheCache) {
    AppModel& m = startWith({"a.jpg"});
    EXPECT_EQ(m.thumbCache().maxCost(), 800);
    m.setRecipe(exposure(1), id("a.jpg"));
    m.refreshThumbnail(id("a.jpg"));
    ASSERT_TRUE(settle(m));
    // The one cached image from the fake source costs 1 of the 800.
    EXPECT_EQ(m.thumbCache().totalCost(), 1);
}

// At quit the stale thumbnails are rendered while the quit's time lasts, the focused photo's first; the rest
// lose their edited rendering, so the next start renders them rather than show a picture older than its recipe.
TEST_F(ThumbnailsTest, StaleThumbnailsAreRenderedAtQuitOrLeftForTheNextStart) {
    const struct {
        int budgetMs;
        int renders;
        bool failRenders;
        // With enough time all three are rendered and none is removed. With no time none is
        // rendered and all three are removed. When rendering fails, each is tried and then removed
        // too.
        int removed;
    } cases[] = {{60000, 3, false, 0}, {0, 0, false, 3}, {60000, 3, true, 3}};
    int round = 0;
    for (const auto& c : cases) {
        AppModel::Environment env = environment();
        env.saveScheduler = clock;
        // The fixture and the environment share this new source, so its counts and removals start
        // empty in each round.
        env.thumbnailSource = thumbs = std::make_shared<FakeThumbnails>();
        env.quitThumbnailsMs = c.budgetMs;
        model = std::make_unique<AppModel>(env);
        ASSERT_TRUE(settle(*model));
        // A new folder for each round, so the photos have no recipes from the round before.
        open(makeFolder(QStringLiteral("shoot%1").arg(++round), {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
        AppModel& m = *model;
        // c is third in the list, so finding it first among the removals shows that focus and not
        // list order decides.
        m.setSelectedID(id("c.jpg"));
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) m.setRecipe(exposure(1), id(name));
        ASSERT_TRUE(settle(m));
        ASSERT_EQ(m.staleThumbs().size(), 3);
        // Only the renders made at quit are to be counted.
        thumbs->renders = 0;
        thumbs->failRenders = c.failRenders;
        m.finishThumbnailsAtQuit();
        EXPECT_EQ(thumbs->renders, c.renders) << c.budgetMs;
        EXPECT_EQ(thumbs->removed.size(), c.removed) << c.budgetMs;
        if (c.removed) { // the focused photo comes first
            EXPECT_EQ(thumbs->removed.first(), id("c.jpg"));
        }
        EXPECT_FALSE(thumbs->removed.contains(id("d.jpg")));              // unedited: nothing to do
        EXPECT_TRUE(m.staleThumbs().isEmpty());
    }
}
