/*
 * Checks the bar that narrows the photo grid, in two layers. The static rules cover texts,
 * toggling, chips, progress and the layout that decides between one row and two. The fixture tests
 * then click the buttons of a shown bar over a three-photo folder and compare the model's filter
 * with what the bar displays. The bar and the model have to agree in both directions: clicks
 * change the filter, and changes made on the model reach the buttons and chips.
 */
#include "browser/FilterBar.h"
#include "browser/SearchBox.h"
#include "controls/ElidedLabel.h"
#include "model/ModelTestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace lumivale;
using namespace lumivale::testing;

// Only the rejected segment carries a count, and only above zero, so the same 3 leaves the other
// titles bare.
TEST(FilterBarRules, FlagSegmentTitles) {
    struct Case {
        FlagFilter flag;
        qint64 rejected;
        QString title;
    };
    const QList<Case> cases{{FlagFilter::any, 3, "All"},           {FlagFilter::picked, 3, "Picked"},
                            {FlagFilter::unflagged, 3, "Unflagged"}, {FlagFilter::rejected, 0, "Rejected"},
                            {FlagFilter::rejected, 1, "Rejected (1)"}, {FlagFilter::rejected, 3, "Rejected (3)"}};
    for (const Case& c : cases) EXPECT_EQ(FilterBar::flagTitle(c.flag, c.rejected), c.title) << c.title.toStdString();
}

// Clicking the value already in force clears it, to 0 for stars and to none for labels. Any other
// click moves straight to the new value, as from 3 to 5 stars.
TEST(FilterBarRules, StarsAndLabelsToggle) {
    EXPECT_EQ(FilterBar::nextMinRating(0, 3), 3);
    EXPECT_EQ(FilterBar::nextMinRating(3, 3), 0);
    EXPECT_EQ(FilterBar::nextMinRating(3, 5), 5);
    EXPECT_EQ(FilterBar::andUpText(0), "");
    EXPECT_EQ(FilterBar::andUpText(3), "and up");
    EXPECT_EQ(FilterBar::nextLabel(std::nullopt, "blue"), QString("blue"));
    EXPECT_EQ(FilterBar::nextLabel(QString("blue"), "blue"), std::nullopt);
    EXPECT_EQ(FilterBar::nextLabel(QString("blue"), "red"), QString("red"));
    EXPECT_EQ(FilterBar::labelHelp("red"), "Show only red");
}

TEST(FilterBarRules, ChipsAndAnalysis) {
    PhotoFilter filter;
    EXPECT_EQ(FilterBar::placeChip(filter), std::nullopt);
    EXPECT_EQ(FilterBar::issueChip(filter), std::nullopt);
    // The chip counts the ids in the set, four here; whether such photos exist plays no part.
    filter.place = QSet<QString>{"A", "B", "C", "D"};
    EXPECT_EQ(FilterBar::placeChip(filter), QString("4 taken at one place"));
    const QList<std::pair<CullIssue, QString>> issues{
        {CullIssue::similar, "Look-alikes"}, {CullIssue::blink, "Blinks"}, {CullIssue::soft, "Soft"}};
    for (const auto& [issue, chip] : issues) {
        filter.issue = issue;
        EXPECT_EQ(FilterBar::issueChip(filter), chip);
    }
    EXPECT_FALSE(FilterBar::analysisShown(0, 0));
    EXPECT_FALSE(FilterBar::analysisShown(10, 10));
    EXPECT_TRUE(FilterBar::analysisShown(4, 10));
    EXPECT_DOUBLE_EQ(FilterBar::analysisFraction(4, 10), 0.4);
    // A total of zero gives the fraction 0 instead of dividing by zero.
    EXPECT_DOUBLE_EQ(FilterBar::analysisFraction(0, 0), 0.0);
    EXPECT_TRUE(FilterBar::analysisHelp(4, 10).endsWith("in them: 4 of 10"));
}

// The box is counted at its full width within the right group, so one row needs 600 + 14 + 300 =
// 914. At 874 the missing 40 comes off the box. Once the box would fall below its least width, the
// right group moves to a second row and has the whole room to itself: 250 is 50 short of 300, so
// the box gives up 50 there, again no further than its least width.
TEST(FilterBarRules, TheSearchBoxNarrowsFirstThenTheRestTakesASecondRow) {
    constexpr int full = SearchBox::fullWidth, least = SearchBox::leastWidth;
    struct Case {
        int room, left, right;
        FilterBar::Fit fit;
    } cases[] = {
        {1200, 600, 300, {false, full}},               // room to spare
        {914, 600, 300, {false, full}},                // just enough (14 between the groups)
        {874, 600, 300, {false, full - 40}},           // narrower by what is missing
        {914 - (full - least), 600, 300, {false, least}},
        {913 - (full - least), 600, 300, {true, full}}, // one short: a second row, where the box is whole
        {250, 600, 300, {true, full - 50}},            // and narrows there too
        {100, 600, 300, {true, least}},
    };
    for (const Case& c : cases) EXPECT_EQ(FilterBar::fit(c.room, c.left, c.right), c.fit) << c.room;
}

class FilterBarTest : public ModelTest {
protected:
    // The folder is opened before the bar is built, so the bar starts from a filled model. It is
    // shown because isVisible() is false for children of a hidden widget.
    void SetUp() override {
        ModelTest::SetUp();
        const QString folder = makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg"});
        start();
        open(folder);
        bar = std::make_unique<FilterBar>(*model);
        bar->show();
    }
    std::unique_ptr<FilterBar> bar;
};

// Two clicks on the same star set and then clear the minimum. The label and the clear button are
// read straight after each click, so the bar has to update without waiting for the event loop.
TEST_F(FilterBarTest, StarsSetAndClearTheMinimumRating) {
    QTest::mouseClick(bar->starButton(3), Qt::LeftButton);
    EXPECT_EQ(model->filter().minRating, 3);
    EXPECT_EQ(bar->andUpLabel()->text(), "and up");
    EXPECT_TRUE(bar->clearButton()->isVisible());
    QTest::mouseClick(bar->starButton(3), Qt::LeftButton);
    EXPECT_EQ(model->filter().minRating, 0);
    EXPECT_EQ(bar->andUpLabel()->text(), "");
    EXPECT_FALSE(bar->clearButton()->isVisible());
}

TEST_F(FilterBarTest, LabelButtonsChooseMoveAndClear) {
    QTest::mouseClick(bar->labelButton("blue"), Qt::LeftButton);
    EXPECT_EQ(model->filter().label, QString("blue"));
    EXPECT_TRUE(bar->labelButton("blue")->isChecked());
    // Red takes over without blue being cleared first, and blue's button has to come unchecked.
    // Unlike in an ordinary exclusive group, the chosen one can also be switched off by a second
    // click.
    QTest::mouseClick(bar->labelButton("red"), Qt::LeftButton);
    EXPECT_EQ(model->filter().label, QString("red"));
    EXPECT_FALSE(bar->labelButton("blue")->isChecked());
    QTest::mouseClick(bar->labelButton("red"), Qt::LeftButton);
    EXPECT_EQ(model->filter().label, std::nullopt);
    EXPECT_FALSE(bar->labelButton("red")->isChecked());
}

TEST_F(FilterBarTest, FlagSegmentsShowTheRejectedCountAndFilter) {
    model->select(photo("b.jpg"), {});
    model->setFlag(-1);
    // Lets pending events run, so that a count renewed through the event loop is in place before
    // it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->flagButton(FlagFilter::rejected)->text(), "Rejected (1)");
    QTest::mouseClick(bar->flagButton(FlagFilter::rejected), Qt::LeftButton);
    EXPECT_EQ(model->filter().flag, FlagFilter::rejected);
    EXPECT_EQ(visibleNames(), QStringList{"b.jpg"});
    // A second click on the chosen segment keeps it chosen.
    QTest::mouseClick(bar->flagButton(FlagFilter::rejected), Qt::LeftButton);
    EXPECT_TRUE(bar->flagButton(FlagFilter::rejected)->isChecked());
    EXPECT_EQ(model->filter().flag, FlagFilter::rejected);
}

TEST_F(FilterBarTest, APlaceShowsItsChipAndClearDropsItButNotStacks) {
    // The filter is set on the model here, not through the bar, so the chip shows that the bar
    // follows outside changes.
    model->showPlace({id("a.jpg"), id("c.jpg")});
    EXPECT_TRUE(bar->placeChipLabel()->isVisible());
    // The label can show a shortened text when space is tight; the full text does not depend on
    // the bar's width.
    EXPECT_EQ(bar->placeChipLabel()->fullText(), "2 taken at one place");
    EXPECT_TRUE(bar->clearButton()->isVisible());
    EXPECT_FALSE(bar->issueChipLabel()->isVisible());

    QTest::mouseClick(bar->stacksButton(), Qt::LeftButton);
    EXPECT_TRUE(model->stacksOn());
    // Clearing resets the whole filter to its default. Stacking is kept by the model outside the
    // filter, so it has to survive, and its button has to stay checked.
    QTest::mouseClick(bar->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(model->filter().isDefault());
    EXPECT_FALSE(bar->placeChipLabel()->isVisible());
    EXPECT_FALSE(bar->clearButton()->isVisible());
    EXPECT_TRUE(model->stacksOn());
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->stacksButton()->isChecked());
}

// The clear button answers to the filter alone: stacking leaves it hidden, while showing only
// edited photos brings it up.
TEST_F(FilterBarTest, TogglingStacksLeavesClearAsItWas) {
    QTest::mouseClick(bar->stacksButton(), Qt::LeftButton);
    EXPECT_TRUE(model->stacksOn());
    EXPECT_FALSE(bar->clearButton()->isVisible());
    QTest::mouseClick(bar->editedButton(), Qt::LeftButton);
    EXPECT_TRUE(model->filter().editedOnly);
    EXPECT_TRUE(bar->clearButton()->isVisible());
}

// No analysis is started here, and the bar around it is shown, so the progress bar has to be
// hidden by its own rule.
TEST_F(FilterBarTest, NoAnalysisNoProgressBar) {
    EXPECT_FALSE(bar->analysisBar()->isVisible());
}
