#include "ModelTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Ten photos p0 .. p9 in the catalog, loaded as all photos in that order.
class SelectionTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        QList<Photo> photos;
        for (int i = 0; i < 10; ++i) photos.append(makePhoto(QString("/p/p%1.jpg").arg(i), utc(2024, 1, 1, 0, i)));
        insertPhotos(catalog(), photos);
        start();
        model->loadScope(LibraryScope::all());
        ASSERT_TRUE(settle(*model));
    }
    QString at(int i) const { return model->photos()[i].id; }
    const Photo& p(int i) const { return model->photos()[i]; }
    QSet<QString> ids(std::initializer_list<int> positions) const {
        QSet<QString> set;
        for (int i : positions) set.insert(at(i));
        return set;
    }
    qint64 storedRating(int i) {
        EXPECT_TRUE(settle(*model)); // the marks are written on the writer thread
        return catalog().db().read([&](Database& db) {
            return db.fetchOneInteger("SELECT rating FROM photo WHERE id = ?", {at(i)}).value_or(-9);
        });
    }
};

} // namespace

TEST_F(SelectionTest, Clicks) {
    AppModel& m = *model;
    m.select(p(2), Qt::NoModifier);
    m.select(p(4), Qt::ControlModifier);
    m.select(p(6), Qt::ControlModifier);
    EXPECT_EQ(m.selection(), ids({2, 4, 6}));
    EXPECT_EQ(m.selectedID(), at(6));
    // Ctrl on the focused photo of three: the first remaining in grid order takes the focus.
    m.select(p(6), Qt::ControlModifier);
    EXPECT_EQ(m.selection(), ids({2, 4}));
    EXPECT_EQ(m.selectedID(), at(2));
    // A plain click on a photo of a multiple selection selects it alone.
    m.select(p(4), Qt::NoModifier);
    EXPECT_EQ(m.selection(), ids({4}));
    // Ctrl on the only selected photo keeps it.
    m.select(p(4), Qt::ControlModifier);
    EXPECT_EQ(m.selection(), ids({4}));
    // Shift from 7 to 3 selects 3..7, focus stays at 7; Ctrl+Shift acts as Ctrl.
    m.select(p(7), Qt::NoModifier);
    m.select(p(3), Qt::ShiftModifier);
    EXPECT_EQ(m.selection(), ids({3, 4, 5, 6, 7}));
    EXPECT_EQ(m.selectedID(), at(7));
    m.select(p(9), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m.selection(), ids({3, 4, 5, 6, 7, 9}));
    EXPECT_EQ(m.selectedID(), at(9));
    // Shift with no focus is a plain click.
    m.setSelection({});
    m.setSelectedID(std::nullopt);
    m.select(p(5), Qt::ShiftModifier);
    EXPECT_EQ(m.selection(), ids({5}));
    EXPECT_EQ(m.selectedID(), at(5));
    m.selectAll();
    EXPECT_EQ(m.selection().size(), 10);
    EXPECT_EQ(m.selectedID(), at(5));
}

TEST_F(SelectionTest, ShiftFromAHiddenFocusChangesNothing) {
    AppModel& m = *model;
    m.setSelection(ids({1}));
    m.setSelectedID(at(1));
    m.setStacks({{at(1), at(0)}, {at(0), at(0)}}, {{at(0), 2}});
    m.setStacksOn(true); // prunes: p1 is hidden in its leader's stack, the focus moves on
    EXPECT_EQ(m.selectedID(), at(2));
    m.select(p(1), Qt::NoModifier); // a click can still focus a hidden photo (from the filmstrip)
    m.select(p(5), Qt::ShiftModifier);
    EXPECT_EQ(m.selection(), ids({1}));
}

TEST_F(SelectionTest, PruningHandsTheFocusToTheNextVisiblePhoto) {
    AppModel& m = *model;
    m.setSelection(ids({3, 4, 8}));
    m.setSelectedID(at(4));
    PhotoFilter f;
    f.place = ids({0, 1, 6, 8});
    m.setFilter(f);
    EXPECT_EQ(m.selectedID(), at(6));
    EXPECT_EQ(m.selection(), ids({6}));
    f.place = ids({0, 1});
    m.setFilter(f);
    EXPECT_EQ(m.selectedID(), at(1)); // none after it: the last visible photo
    f.place = QSet<QString>();
    m.setFilter(f);
    EXPECT_FALSE(m.selectedID());
    EXPECT_TRUE(m.selection().isEmpty());
}

TEST_F(SelectionTest, CompareTakesUpToFourInGridOrder) {
    AppModel& m = *model;
    m.setSelection(ids({8, 1, 3, 5, 7, 2}));
    m.setSelectedID(at(8));
    m.compareSelected();
    EXPECT_EQ(m.compareIDs(), (QStringList{at(1), at(2), at(3), at(5)}));
    EXPECT_EQ(m.selectedID(), at(1));
    EXPECT_EQ(m.mode(), AppModel::Mode::compare);

    m.setMode(AppModel::Mode::library);
    m.select(p(4), Qt::NoModifier);
    m.compareSelected();
    EXPECT_EQ(m.compareIDs(), (QStringList{at(4), at(5)}));

    m.setMode(AppModel::Mode::library);
    m.select(p(9), Qt::NoModifier);
    m.setCompareIDs({});
    m.compareSelected();
    EXPECT_TRUE(m.compareIDs().isEmpty());
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
}

TEST_F(SelectionTest, MarksAreStoredInOneWriteAndClamped) {
    AppModel& m = *model;
    m.setSelection(ids({1, 2, 3}));
    m.setSelectedID(at(2));
    QSignalSpy photos(&m, &AppModel::photosChanged);
    m.setRating(9);
    EXPECT_EQ(photos.count(), 1); // one change for the three photos
    EXPECT_EQ(p(1).rating, 5);
    EXPECT_EQ(storedRating(3), 5);
    EXPECT_EQ(m.selection(), ids({1, 2, 3})); // the default filter hides nothing
    m.setRating(-4);
    EXPECT_EQ(storedRating(1), 0);
    m.setFlag(7);
    EXPECT_EQ(p(2).flag, 1);
    m.setFlag(-3);
    EXPECT_EQ(p(2).flag, -1);
    m.setColorLabel(QString("red"));
    EXPECT_EQ(p(3).colorLabel, "red");
    EXPECT_EQ(m.rejectedCount(), 3);

    // A failed write keeps the marks in memory and says so.
    catalog().db().write([](Database& db) {
        db.execute("CREATE TRIGGER noMarks BEFORE UPDATE OF rating ON photo BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
    m.setRating(4);
    EXPECT_EQ(p(1).rating, 4);
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->startsWith("That couldn't be saved: "));
    EXPECT_TRUE(m.errorMessage()->contains("disk full"));
}

TEST_F(SelectionTest, MarkingInTheEditorPrunesAndAdvances) {
    AppModel& m = *model;
    settings->setValue("autoAdvance", true);
    for (int i : {2, 4, 6, 8}) {
        m.select(p(i), Qt::NoModifier);
        m.setFlag(1);
    }
    PhotoFilter picked;
    picked.flag = FlagFilter::picked;
    m.setFilter(picked);
    m.openInEditor(p(4));
    EXPECT_EQ(m.targetPhotos().size(), 1);
    // Rejecting under "Picked": the photo leaves, pruning moves on, and no further advance.
    m.setFlagAndAdvance(-1);
    EXPECT_EQ(m.selectedID(), at(6));
    // A rating that keeps it visible: the advance moves on by one.
    m.setRatingAndAdvance(3);
    EXPECT_EQ(m.selectedID(), at(8));
    // At the end the focus stays on the last photo.
    m.setRatingAndAdvance(3);
    EXPECT_EQ(m.selectedID(), at(8));
    // Rejecting every remaining photo returns to the library with no focus.
    m.select(p(2), Qt::NoModifier);
    m.setFlagAndAdvance(-1);
    m.setFlagAndAdvance(-1);
    EXPECT_EQ(m.selectedID(), at(8));
    m.setFlagAndAdvance(-1);
    EXPECT_FALSE(m.selectedID());
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
}

TEST_F(SelectionTest, TargetsAndTheDeletionLabel) {
    AppModel& m = *model;
    EXPECT_EQ(m.deletionLabel(), QString("\u201Cp0.jpg\u201D"));
    m.setSelection({});
    EXPECT_EQ(m.deletionLabel(), "0 photos");
    m.setSelection(ids({7, 3, 5}));
    EXPECT_EQ(m.deletionLabel(), "3 photos");
    EXPECT_EQ(names(m.targetPhotos()), (QStringList{"p3.jpg", "p5.jpg", "p7.jpg"}));
    m.setSelectedID(at(5));
    m.setMode(AppModel::Mode::edit);
    EXPECT_EQ(names(m.targetPhotos()), QStringList{"p5.jpg"}); // the editor ignores the grid selection
}

TEST_F(SelectionTest, ShowingAPlaceClearsTheOtherConditions) {
    AppModel& m = *model;
    PhotoFilter f;
    f.text = "p";
    f.minRating = 2;
    m.setFilter(f);
    m.setMode(AppModel::Mode::edit);
    m.showPlace({at(6), at(3), "not-loaded"});
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
    EXPECT_EQ(m.filter().minRating, 0);
    EXPECT_TRUE(m.filter().text.isEmpty());
    EXPECT_EQ(names(m.visiblePhotos()), (QStringList{"p3.jpg", "p6.jpg"}));
    EXPECT_EQ(m.selectedID(), at(3));
    EXPECT_EQ(m.selection(), ids({3}));
    m.showPlace({"not-loaded"});
    EXPECT_FALSE(m.selectedID());
}
