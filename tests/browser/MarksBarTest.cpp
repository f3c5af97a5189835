/*
 * Checks the bar that shows and sets flags, star ratings and colour labels on the selected photos.
 * The rule tests work without a widget: they sum up what a list of photos has in common, then ask
 * what a press on each button should set. The fixture tests click real buttons over a model with
 * three photos and read the marks back from it. Since the bar displays a state taken from the
 * model, a test refreshes it or turns the event loop before it reads the buttons again.
 */
#include "browser/LabelColor.h"
#include "browser/MarkButton.h"
#include "browser/MarksBar.h"
#include "model/ModelTestSupport.h"

#include <QLabel>
#include <QTest>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Builds the id from the marks, so a photo rated 3, picked and red is "31red" and one without a
// label ends in "-". Photos with equal marks get equal ids.
Photo marked(qint64 rating, qint64 flag, std::optional<QString> label) {
    Photo photo;
    // The label is read here before it is moved from below; swapping the two would lose it.
    photo.id = QString::number(rating) + QString::number(flag) + label.value_or("-");
    photo.rating = rating;
    photo.flag = flag;
    photo.colorLabel = std::move(label);
    return photo;
}

} // namespace

// Names must match exactly: a capital, a leading space, an unknown colour, an empty name and a
// missing label all give no colour.
TEST(LabelColor, KnowsTheFiveNamesExactly) {
    for (const char* name : {"red", "yellow", "green", "blue", "purple"})
        EXPECT_TRUE(labelColor(QString(name))) << name;
    for (const char* name : {"Red", "orange", "", " red"}) EXPECT_FALSE(labelColor(QString(name))) << name;
    EXPECT_FALSE(labelColor(std::nullopt));
    EXPECT_NE(labelColor(QStringLiteral("red")), labelColor(QStringLiteral("blue")));
}

// The expected values are, in order, the number of targets, their lowest rating, the flag they
// share and the label they share.
TEST(MarksBarRules, WhatTheTargetsShare) {
    using Marks = MarksBar::Marks;
    const std::optional<QString> none;
    struct Case {
        const char* name;
        QList<Photo> targets;
        Marks expected;
    };
    // The shared label has two layers. A plain std::nullopt leaves the outer one empty: the labels
    // differ, or there are no targets. Passing none fills the outer layer with an empty label,
    // meaning that all targets agree on having none. In the third row the flags 1 and 0 differ, so
    // no flag is shared, and the lowest of the ratings 2 and 4 is 2.
    const QList<Case> cases{
        {"no targets", {}, {0, 0, std::nullopt, std::nullopt}},
        {"one target", {marked(3, 1, "red")}, {1, 3, 1, std::optional<QString>("red")}},
        {"picked and unflagged", {marked(2, 1, none), marked(4, 0, none)}, {2, 2, std::nullopt, none}},
        {"rated 0 and 3", {marked(0, -1, "red"), marked(3, -1, none)}, {2, 0, -1, std::nullopt}},
        {"no label on either", {marked(5, 0, none), marked(5, 0, none)}, {2, 5, 0, std::optional(none)}},
    };
    for (const Case& c : cases) EXPECT_EQ(Marks::of(c.targets), c.expected) << c.name;
}

// A button acts as a toggle on the shared mark: if all targets already have it, the press clears
// it, otherwise the press sets it on all of them. A mixed selection therefore gets the mark first
// and loses it on the next press.
TEST(MarksBarRules, EachPressSetsOrClearsTheSharedMark) {
    const MarksBar::Marks picked{2, 0, 1, std::nullopt}, rejected{2, 0, -1, std::nullopt},
        mixed{2, 0, std::nullopt, std::nullopt};
    // The result is the flag to store: 1 for picked, -1 for rejected, 0 for neither. Pressing Pick
    // on rejected photos goes straight from -1 to 1.
    EXPECT_EQ(MarksBar::pickPress(picked), 0);
    EXPECT_EQ(MarksBar::pickPress(mixed), 1);
    EXPECT_EQ(MarksBar::pickPress(rejected), 1);
    EXPECT_EQ(MarksBar::rejectPress(rejected), 0);
    EXPECT_EQ(MarksBar::rejectPress(mixed), -1);
    EXPECT_EQ(MarksBar::rejectPress(picked), -1);

    struct StarCase {
        qint64 lowest;
        int star;
        qint64 expected;
    };
    // A star clears the rating when it equals the lowest one, so 5 on 5 gives 0. Any other star
    // becomes the rating, even a smaller one: 2 on 5 gives 2.
    for (const StarCase& c : {StarCase{0, 3, 3}, {5, 5, 0}, {5, 2, 2}, {2, 2, 0}, {2, 4, 4}}) {
        MarksBar::Marks marks;
        marks.lowestRating = c.lowest;
        EXPECT_EQ(MarksBar::starPress(marks, c.star), c.expected) << c.lowest << " " << c.star;
    }

    // An empty result removes the label. Red on a red photo and an unlabelled one is not yet
    // shared, so it is set on both.
    const QList<Photo> bothRed{marked(0, 0, "red"), marked(1, 0, "red")};
    const QList<Photo> redAndNone{marked(0, 0, "red"), marked(1, 0, std::nullopt)};
    EXPECT_EQ(MarksBar::labelPress(bothRed, "red"), std::nullopt);
    EXPECT_EQ(MarksBar::labelPress(bothRed, "blue"), QString("blue"));
    EXPECT_EQ(MarksBar::labelPress(redAndNone, "red"), QString("red"));
}

TEST(MarksBarRules, HelpTexts) {
    const QStringList stars{"1 star (1); 0 clears", "2 stars (2); 0 clears", "3 stars (3); 0 clears",
                            "4 stars (4); 0 clears", "5 stars (5); 0 clears"};
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(MarksBar::starHelp(n), stars[n - 1]);
    const QStringList labels{"Red label", "Yellow label", "Green label", "Blue label", "Purple label"};
    const QStringList names{"red", "yellow", "green", "blue", "purple"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(MarksBar::labelHelp(names[i]), labels[i]);
    EXPECT_EQ(MarksBar::rejectHelp(true), "Reject (X): takes it out of sight. Find it under Rejected in the library.");
    EXPECT_EQ(MarksBar::rejectHelp(false), "Reject: mark as not a keeper (X)");
    EXPECT_EQ(MarksBar::pickHelp(), "Pick (P)");
    // The count appears from two photos up; for none or one the text is empty.
    EXPECT_EQ(MarksBar::countText(0), "");
    EXPECT_EQ(MarksBar::countText(1), "");
    EXPECT_EQ(MarksBar::countText(2), "2 selected");
    EXPECT_EQ(MarksBar::countText(3), "3 selected");
}

class MarksBarTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The folder has to exist with its photos before the model opens it, and the bar is built
        // last, over the opened model.
        const QString folder = makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg"});
        start();
        open(folder);
        bar = std::make_unique<MarksBar>(*model);
    }
    // Empties the selection, then adds each photo as a Ctrl-click would, so that earlier names do
    // not linger. The refresh brings the bar up to date at once, without waiting for the event
    // loop.
    void selectNames(const QStringList& names) {
        model->setSelection({});
        for (const QString& name : names) model->select(photo(name), Qt::ControlModifier);
        bar->refresh();
    }
    std::unique_ptr<MarksBar> bar;
};

TEST_F(MarksBarTest, WithoutTargetsTheBarIsDisabledAndBlank) {
    // The selection and the selected photo are separate settings, so both are cleared to leave
    // nothing to mark.
    model->setSelection({});
    model->setSelectedID(std::nullopt);
    bar->refresh();
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_FALSE(bar->pickButton()->isOn());
    EXPECT_FALSE(bar->rejectButton()->isOn());
    // The bar itself is never shown in these tests, so isVisible() would be false for any label;
    // isHidden() tells whether this one was hidden explicitly.
    EXPECT_TRUE(bar->countLabel()->isHidden());
}

TEST_F(MarksBarTest, PickMarksEverySelectedPhotoThenClearsThem) {
    selectNames({"a.jpg", "b.jpg"});
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->countLabel()->text(), "2 selected");
    QTest::mouseClick(bar->pickButton(), Qt::LeftButton);
    // Lets the button show the new flag. Both photos are now at 1, so the next press has a shared
    // flag to clear.
    bar->refresh();
    EXPECT_EQ(photo("a.jpg").flag, 1);
    EXPECT_EQ(photo("b.jpg").flag, 1);
    EXPECT_EQ(photo("c.jpg").flag, 0);
    EXPECT_TRUE(bar->pickButton()->isOn());
    QTest::mouseClick(bar->pickButton(), Qt::LeftButton);
    EXPECT_EQ(photo("a.jpg").flag, 0);
    EXPECT_EQ(photo("b.jpg").flag, 0);
}

TEST_F(MarksBarTest, AStarOnAMixedSelectionSetsItsRatingOnAll) {
    selectNames({"a.jpg"});
    // Rates one photo first, so that the pair selected next starts out at 3 and 0.
    QTest::mouseClick(bar->starButton(3), Qt::LeftButton);
    selectNames({"a.jpg", "b.jpg"});
    // Lowest rating 0: star 3 sets both to 3, a second press clears both.
    QTest::mouseClick(bar->starButton(3), Qt::LeftButton);
    EXPECT_EQ(photo("a.jpg").rating, 3);
    EXPECT_EQ(photo("b.jpg").rating, 3);
    bar->refresh();
    QTest::mouseClick(bar->starButton(3), Qt::LeftButton);
    EXPECT_EQ(photo("a.jpg").rating, 0);
    EXPECT_EQ(photo("b.jpg").rating, 0);
}

// Goes through both halves of the toggle: red on one photo of two spreads to both, and once both
// are red the same button removes it from both.
TEST_F(MarksBarTest, ALabelSharedByAllIsRemovedAndAPartialOneIsSetOnAll) {
    selectNames({"a.jpg"});
    QTest::mouseClick(bar->labelButton("red"), Qt::LeftButton);
    selectNames({"a.jpg", "b.jpg"});
    QTest::mouseClick(bar->labelButton("red"), Qt::LeftButton);
    EXPECT_EQ(photo("a.jpg").colorLabel, QString("red"));
    EXPECT_EQ(photo("b.jpg").colorLabel, QString("red"));
    bar->refresh();
    QTest::mouseClick(bar->labelButton("red"), Qt::LeftButton);
    EXPECT_EQ(photo("a.jpg").colorLabel, std::nullopt);
    EXPECT_EQ(photo("b.jpg").colorLabel, std::nullopt);
}

// Model changes reach the bar here without a call to refresh(), which is why the event loop must
// turn before each check.
TEST_F(MarksBarTest, RejectHelpFollowsHidingAndChangesGatherIntoOneRefresh) {
    selectNames({"a.jpg"});
    // The tooltip has to follow the setting in both directions, since rejecting a photo takes it
    // out of sight while rejected photos are hidden.
    model->setHideRejected(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->rejectButton()->toolTip(), MarksBar::rejectHelp(true));
    model->setHideRejected(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->rejectButton()->toolTip(), MarksBar::rejectHelp(false));
    // Marks set elsewhere (a menu key) show after the event loop turns.
    model->setFlag(-1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->rejectButton()->isOn());
}
