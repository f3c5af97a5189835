/*
 * Checks the sheet that sums up what photo analysis found and offers to act on it. The wording and
 * the progress rule are tested as static functions. The wiring tests first put the model into a
 * state, either by starting a held analysis or by handing it finished results, then create the
 * sheet, click its buttons and read flags and filter back from the model.
 */
#include "browser/CullSheet.h"
#include "BrowserTestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace lumivale {
namespace {

using testing::BrowserTest;

// Builds sets of the given sizes from default photos, since the title depends on the counts and
// not on which photos they are.
QList<QList<Photo>> setsOf(std::initializer_list<int> sizes) {
    QList<QList<Photo>> sets;
    for (int size : sizes) sets.append(QList<Photo>(size));
    return sets;
}

// The noun for sets follows the count, "1 set" but "0 sets", while the photos are totalled over
// all sets: 2 + 3 + 4 = 9.
TEST(CullSheetTexts, TitlesCountWithoutSingulars) {
    struct Case {
        QList<QList<Photo>> sets;
        QString title;
    };
    const Case cases[] = {
        {{}, "0 sets of look-alike photos (0 photos)"},
        {setsOf({3}), "1 set of look-alike photos (3 photos)"},
        {setsOf({2, 3, 4}), "3 sets of look-alike photos (9 photos)"},
    };
    for (const Case& c : cases) EXPECT_EQ(CullSheet::lookAlikeTitle(c.sets), c.title);
    EXPECT_EQ(CullSheet::blinkTitle(0), "0 with someone blinking");
    EXPECT_EQ(CullSheet::blinkTitle(1), "1 with someone blinking");
    EXPECT_EQ(CullSheet::softTitle(0), "0 clearly softer than the rest");
    EXPECT_EQ(CullSheet::softTitle(7), "7 clearly softer than the rest");
}

// Nothing to do, 0 of 0, counts as finished and hides the progress, while 0 of 1 already shows it.
TEST(CullSheetTexts, ProgressShowsWhileDoneIsBelowTotal) {
    struct Case {
        qint64 done, total;
        bool shown;
    };
    for (const Case& c : {Case{0, 0, false}, Case{12, 40, true}, Case{0, 1, true}, Case{40, 40, false}})
        EXPECT_EQ(CullSheet::showsProgress(c.done, c.total), c.shown) << c.done << " of " << c.total;
    EXPECT_EQ(CullSheet::progressLabel(12, 40), "Looking at your photos: 12 of 40");
}

class CullSheetWiring : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        start();
        open(makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    }
    QPushButton* button(CullSheet& sheet, const char* name) { return sheet.findChild<QPushButton*>(name); }
    qint64 flag(const QString& name) { return photo(name).flag; }
};

TEST_F(CullSheetWiring, EmptyFindingsShowOnlyShowThem) {
    CullSheet sheet(*model);
    EXPECT_FALSE(button(sheet, "undoLast")->isEnabled());
    // The sheet is not shown in this test, so isVisible() would be false for every child.
    // isHidden() and isVisibleTo() tell whether the child itself was hidden.
    for (const char* action : {"pickBest", "rejectBlinks", "rejectSoft"})
        EXPECT_TRUE(button(sheet, action)->isHidden()) << action;
    for (const char* show : {"showSimilar", "showBlinks", "showSoft"})
        EXPECT_FALSE(button(sheet, show)->isHidden()) << show;
    EXPECT_FALSE(sheet.findChild<QProgressBar*>()->isVisibleTo(&sheet));
}

TEST_F(CullSheetWiring, ProgressFollowsTheRunningAnalysis) {
    *held = true;
    // The analysis is held before it starts, so none of the five photos is done when the sheet
    // reads the progress.
    model->startAnalysis();
    CullSheet sheet(*model);
    // A child is visible only inside a shown parent, so the check on the bar needs the sheet on
    // screen.
    sheet.show();
    auto* bar = sheet.findChild<QProgressBar*>();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(bar->value(), 0);
    bool labelled = false;
    for (QLabel* label : sheet.findChildren<QLabel*>()) labelled |= label->text() == "Looking at your photos: 0 of 5";
    EXPECT_TRUE(labelled);
    *held = false;
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_FALSE(bar->isVisible());
}

// Rejecting acts on photos that blink and have no flag yet: a and c go from 0 to -1, b keeps its
// pick, and d does not blink. Undo puts a and c back to 0 without touching b, and is then used up.
TEST_F(CullSheetWiring, RejectBlinksThenUndoTouchesOnlyUnflaggedPhotos) {
    model->setSelection({id("b.jpg")});
    model->setSelectedID(id("b.jpg"));
    model->setFlag(1); // the user picked b, which blinks
    // The fourth argument holds the blinking photos; the fifth, used in the last test, holds the
    // soft ones.
    model->setCullResults({}, {}, {}, {id("a.jpg"), id("b.jpg"), id("c.jpg")}, {});
    CullSheet sheet(*model);
    ASSERT_FALSE(button(sheet, "rejectBlinks")->isHidden());
    button(sheet, "rejectBlinks")->click();
    EXPECT_EQ(flag("a.jpg"), -1);
    EXPECT_EQ(flag("b.jpg"), 1);
    EXPECT_EQ(flag("c.jpg"), -1);
    EXPECT_EQ(flag("d.jpg"), 0);
    ASSERT_TRUE(button(sheet, "undoLast")->isEnabled());

    button(sheet, "undoLast")->click();
    EXPECT_EQ(flag("a.jpg"), 0);
    EXPECT_EQ(flag("b.jpg"), 1);
    EXPECT_EQ(flag("c.jpg"), 0);
    EXPECT_FALSE(button(sheet, "undoLast")->isEnabled());
}

TEST_F(CullSheetWiring, ShowThemDropsEveryOtherNarrowingAndCloses) {
    model->setCullResults({}, {}, {}, {}, {id("d.jpg")});
    PhotoFilter narrowed;
    // Neither rating nor label was given to d, so it would stay out of sight if the button only
    // added the issue to this filter.
    narrowed.minRating = 3;
    narrowed.label = QString("red");
    model->setFilter(narrowed);
    CullSheet sheet(*model);
    // open() returns at once, whereas exec() would block here until the sheet closed.
    sheet.open();
    button(sheet, "showSoft")->click();
    PhotoFilter expected;
    expected.issue = CullIssue::soft;
    EXPECT_EQ(model->filter(), expected);
    EXPECT_EQ(names(model->visiblePhotos()), QStringList({"d.jpg"}));
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
} // namespace lumivale
