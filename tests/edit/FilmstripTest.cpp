// The filmstrip: its layout rules, the cells it loads at 5,000 photos, clicks and the scroll to the focus.
#include "edit/Filmstrip.h"

#include "browser/ThumbnailLoader.h"
#include "model/EditingTestSupport.h"
#include "model/SyntheticPhotos.h"

#include <QScrollBar>
#include <QTest>

namespace lumivale::testing {
namespace {

TEST(FilmstripRules, CellsRowAndCentring) {
    EXPECT_EQ(Filmstrip::cellRect(0), QRectF(10, 8, 84, 56));
    EXPECT_EQ(Filmstrip::cellRect(2), QRectF(190, 8, 84, 56));
    EXPECT_EQ(Filmstrip::contentWidth(0), 20);
    EXPECT_EQ(Filmstrip::contentWidth(3), 20 + 3 * 84 + 2 * 6);
    EXPECT_EQ(Filmstrip::cellsIn(0, 300, 100), std::make_pair(0, 4));
    EXPECT_EQ(Filmstrip::cellsIn(100, 180, 100), std::make_pair(1, 2)); // the gap after cell 1 meets nothing
    EXPECT_EQ(Filmstrip::cellsIn(0, 1e6, 3), std::make_pair(0, 3));
    EXPECT_EQ(Filmstrip::indexAt(15, 20, 5), 0);
    EXPECT_EQ(Filmstrip::indexAt(97, 20, 5), -1); // in the gap
    EXPECT_EQ(Filmstrip::indexAt(15, 70, 5), -1); // below the cells
    EXPECT_EQ(Filmstrip::indexAt(1000, 20, 5), -1);
    EXPECT_EQ(Filmstrip::centredOffset(0, 100, 500), 0);
    EXPECT_EQ(Filmstrip::centredOffset(50, 100, 500), 10 + 50 * 90 + 42 - 250);
    EXPECT_EQ(Filmstrip::centredOffset(99, 100, 500), Filmstrip::contentWidth(100) - 500);
    EXPECT_EQ(Filmstrip::cellOpacity(true, true, true), 0.35);
    EXPECT_EQ(Filmstrip::cellOpacity(false, false, true), 1);
    EXPECT_EQ(Filmstrip::cellOpacity(false, false, false), 0.7);
}

class FilmstripTest : public EditingTest {
protected:
    static QList<Photo> synthetic(int count) { return syntheticPhotos(count); }
    void waitForLoads(const ThumbnailLoader& loader) {
        QCoreApplication::processEvents();
        lumivale::testing::waitUntil([&] { return loader.inFlight() == 0 && model->pendingWork() == 0; });
    }
};

TEST_F(FilmstripTest, FiveThousandPhotosAskForAScreenOfThumbnails) {
    AppModel& m = startEditing();
    m.applyLoaded(synthetic(5000), {});
    ASSERT_TRUE(settle(m));
    m.setSelection({"P002500"});
    m.setSelectedID(QString("P002500"));
    Filmstrip strip(m);
    strip.resize(900, 72);
    strip.show();
    waitForLoads(strip.loader());
    // 900 points hold ten cells; six more load on each side.
    EXPECT_GT(strip.loader().requestsMade(), 0);
    EXPECT_LE(strip.loader().requestsMade(), 11 + 12);
    // Opened on a photo in the middle: its cell is centred.
    EXPECT_EQ(strip.horizontalScrollBar()->value(), int(Filmstrip::centredOffset(2500, 5000, 900)));

    // A jump to the end asks for one more screen, not for the photos in between.
    const qint64 before = strip.loader().requestsMade();
    strip.horizontalScrollBar()->setValue(strip.horizontalScrollBar()->maximum());
    waitForLoads(strip.loader());
    EXPECT_LE(strip.loader().requestsMade() - before, 11 + 12);
}

TEST_F(FilmstripTest, AClickFocusesThePhotoAlone) {
    AppModel& m = startEditing();
    m.applyLoaded(synthetic(20), {});
    ASSERT_TRUE(settle(m));
    m.setSelection({"P000000", "P000001"});
    m.setSelectedID(QString("P000000"));
    Filmstrip strip(m);
    strip.resize(900, 72);
    strip.show();
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, Filmstrip::cellRect(3).center().toPoint());
    EXPECT_EQ(m.selectedID(), QString("P000003"));
    EXPECT_EQ(m.selection(), QSet<QString>({"P000003"}));
    // The gap between cells focuses nothing.
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(int(Filmstrip::cellRect(1).left()) - 3, 30));
    EXPECT_EQ(m.selectedID(), QString("P000003"));
    // An empty list gives an empty strip of the same height.
    m.applyLoaded({}, {});
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(strip.height(), 72);
    EXPECT_EQ(strip.horizontalScrollBar()->maximum(), 0);
}

} // namespace
} // namespace lumivale::testing
