// A grid of 100,000 photos asks the model only for the thumbnails of the cells on screen and a few rows
// around them, and a re-rendered photo reloads its own cell and no other.
#include "browser/PhotoGrid.h"
#include "browser/ThumbnailLoader.h"
#include "model/EditingTestSupport.h"
#include "model/SyntheticPhotos.h"

#include <QPaintEvent>
#include <QScrollBar>

#include <algorithm>

namespace lumivale::testing {
namespace {

class PhotoGridScaleTest : public EditingTest {
protected:
    static QList<Photo> synthetic(int count) { return syntheticPhotos(count); }

    // A model of count made-up photos and a grid of 1000 by 700 over them, its first screen loaded.
    std::unique_ptr<PhotoGrid> showGrid(int count) {
        AppModel& m = startEditing();
        m.applyLoaded(synthetic(count), {});
        EXPECT_TRUE(settle(m));
        auto grid = std::make_unique<PhotoGrid>(m);
        grid->resize(1000, 700);
        grid->refreshList();
        grid->show();
        waitForLoads(grid->loader());
        return grid;
    }

    void waitForLoads(const ThumbnailLoader& loader) {
        QCoreApplication::processEvents();
        lumivale::testing::waitUntil([&] { return loader.inFlight() == 0 && model->pendingWork() == 0; });
    }
};

TEST_F(PhotoGridScaleTest, ScrollingAsksForAboutAScreenOfThumbnails) {
    const auto shownGrid = showGrid(100000);
    PhotoGrid& grid = *shownGrid;
    ThumbnailLoader& loader = grid.loader();
    // 4 columns; the screen holds about 4 rows, the prefetch 2 rows each way.
    const int perScreen = grid.layout().columns().count * (int(700 / (grid.layout().cellHeight() + 12)) + 2);
    const qint64 first = loader.requestsMade();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, perScreen + 4 * grid.layout().columns().count);
    EXPECT_EQ(thumbs->reads, first);

    // Jumps across the list: each one asks for one more screen, never for the photos in between.
    QScrollBar* bar = grid.verticalScrollBar();
    for (int step = 1; step <= 10; ++step) {
        bar->setValue(bar->maximum() / 10 * step);
        waitForLoads(loader);
    }
    const qint64 afterJumps = loader.requestsMade() - first;
    EXPECT_LE(afterJumps, 10 * (perScreen + 4 * grid.layout().columns().count));
    EXPECT_LT(thumbs->reads.load(), 1000);

    // A fast fling past thousands of rows before the event loop runs asks only for where it stops.
    const qint64 beforeFling = loader.requestsMade();
    for (int y = 0; y < bar->maximum(); y += bar->maximum() / 200) bar->setValue(y);
    waitForLoads(loader);
    EXPECT_LE(loader.requestsMade() - beforeFling, 200 * 8 + perScreen); // at most a few in flight per step
}

TEST_F(PhotoGridScaleTest, AVersionBumpReloadsExactlyOneCell) {
    const auto grid = showGrid(2000);
    AppModel& m = *model;
    ThumbnailLoader& loader = grid->loader();
    const QString shown = m.visiblePhotos()[1].id;
    ASSERT_TRUE(loader.image(shown));
    EXPECT_EQ(FakeThumbnails::grey(*loader.image(shown)), 7);
    EXPECT_EQ(loader.key(shown), shown + "-0");

    const qint64 before = loader.requestsMade();
    m.setRecipe(exposure(1.0), shown);
    m.refreshThumbnail(shown);
    waitForLoads(loader);
    EXPECT_EQ(m.thumbVersion().value(shown), 1);
    EXPECT_EQ(loader.key(shown), shown + "-1");
    EXPECT_EQ(loader.requestsMade() - before, 1);
    ASSERT_TRUE(loader.image(shown));
    EXPECT_EQ(FakeThumbnails::grey(*loader.image(shown)), 110);
}

// The grid keeps no copy of the photos: a rating shows in the rated photo's cell at once (that cell is
// painted again), and a photo a filter hides leaves the grid even before the screen lays it out again.
TEST_F(PhotoGridScaleTest, ReadsChangedPhotosFromTheModel) {
    const auto grid = showGrid(2000);
    AppModel& m = *model;
    const QString rated = m.visibleAt(1).id, other = m.visibleAt(0).id;
    struct Paints : QObject {
        QList<QRect> rects;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) rects.append(static_cast<QPaintEvent*>(event)->rect());
            return false;
        }
    } paints;
    grid->viewport()->installEventFilter(&paints);
    m.setSelection({rated});
    m.setSelectedID(rated);
    QCoreApplication::processEvents();
    paints.rects.clear();
    m.setRating(3);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid->photoAt(1).id, rated);
    EXPECT_EQ(grid->photoAt(1).rating, 3);
    const QRect cell = grid->visualRect(rated);
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_TRUE(std::any_of(paints.rects.begin(), paints.rects.end(), [&](const QRect& r) { return r.intersects(cell); }));

    PhotoFilter stars;
    stars.minRating = 3;
    m.setFilter(stars);
    EXPECT_EQ(grid->photoCount(), 1);
    EXPECT_EQ(grid->photoAt(0).id, rated);
    EXPECT_TRUE(grid->visualRect(other).isEmpty());
    grid->refreshList();
    EXPECT_EQ(grid->layout().cellCount(), 1);
    EXPECT_EQ(grid->indexAt(grid->visualRect(rated).center()), 0);
}

} // namespace
} // namespace lumivale::testing
