/*
 * Tests healing at two levels: the actions called directly, then the panel built on the same model
 * and session. The fixture opens one photo, turns healing on and stores three spots; the tests
 * then move the session's selected spot around, including to indexes past the last one. Results
 * are read from the model's recipe, from the session's own values and from the undo count, which
 * is compared with one taken earlier in the test. After a new selection the panel is read only
 * once settleUI() has run.
 */
#include "panel/EditPanelTestSupport.h"

#include "controls/SliderRow.h"
#include "model/AppModel.h"
#include "model/HealActions.h"
#include "panel/HealingPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

class HealTest : public EditPanelTest {
protected:
    void SetUp() override {
        EditPanelTest::SetUp();
        show("land.jpg");
        session->setHealing(true);
        EditRecipe spotted = current();
        // Gives spots at x 0.2, 0.4 and 0.6 with radii 0.01, 0.02 and 0.03, so the values alone
        // tell which spot was changed or removed.
        for (int i = 0; i < 3; ++i) {
            Spot spot;
            spot.x = 0.2 * (i + 1);
            spot.radius = 0.01 * (i + 1);
            spotted.spots.push_back(spot);
        }
        store(spotted);
        actions = std::make_unique<HealActions>(*model, *session);
    }
    std::unique_ptr<HealActions> actions;
};

// A valid selection sends the value to both the session and the spot. With none, or with an index
// such as 7 when there are three spots, only the session's value moves.
TEST_F(HealTest, FeatherAndOpacityFollowTheSelection) {
    struct Case {
        HealActions::Field field;
        std::optional<int> selected;
        bool writesSpot;
    };
    const Case cases[] = {
        {HealActions::Field::feather, std::nullopt, false}, {HealActions::Field::opacity, std::nullopt, false},
        {HealActions::Field::feather, 1, true},             {HealActions::Field::opacity, 2, true},
        {HealActions::Field::feather, 7, false}, // left over from an undo: no selection
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.field) << " " << c.selected.value_or(-1));
        session->setSelectedSpot(c.selected);
        const EditRecipe before = current();
        const qsizetype steps = undos();
        // One drag: the begin, then several values.
        actions->beginHealEdit();
        // Three values follow one begin and together may cost one step at most; the last, 55, is
        // the one that stands.
        for (double v : {40.0, 45.0, 55.0}) actions->setHealValue(c.field, v);
        const double next = c.field == HealActions::Field::feather ? session->healFeather() : session->healOpacity();
        EXPECT_EQ(next, 55);
        EXPECT_EQ(actions->healValue(c.field), 55);
        if (c.writesSpot) {
            const EditRecipe now = current();
            const Spot& spot = now.spots[size_t(*c.selected)];
            EXPECT_EQ(c.field == HealActions::Field::feather ? spot.feather : spot.opacity, 55);
            EXPECT_EQ(undos(), steps + 1);
            model->undoEdit();
            EXPECT_EQ(current(), before);
        } else {
            EXPECT_EQ(current(), before);
            EXPECT_EQ(undos(), steps);
        }
        // Moves both values away from 55 before the next case. Otherwise the 55 left by the
        // opacity case without a selection would satisfy the session check for spot 2 even if
        // nothing were written.
        session->setHealFeather(30);
        session->setHealOpacity(100);
    }
}

TEST_F(HealTest, SpotSizeCloneAndRemoving) {
    EXPECT_EQ(actions->selectedSpotSize(1), 2); // radius 0.02
    EXPECT_EQ(actions->selectedSpotSize(9), 0);
    // A size is the radius times 100, so 6.0 is stored as 0.06.
    actions->setSelectedSpotSize(1, 6.0);
    EXPECT_DOUBLE_EQ(current().spots[1].radius, 0.06);
    actions->setSelectedSpotSize(9, 6.0); // outside: nothing
    EXPECT_EQ(current().spots.size(), 3u);

    const qsizetype steps = undos();
    // Of the three calls only this one changes anything: the repeat finds the flag already set and
    // index 5 is past the end, so the count grows by one.
    actions->setSpotClones(0, true);
    EXPECT_TRUE(actions->spotClones(0));
    actions->setSpotClones(0, true); // already so: no step
    actions->setSpotClones(5, true);
    EXPECT_EQ(undos(), steps + 1);

    session->setSelectedSpot(1);
    const std::vector<Spot> three = current().spots;
    actions->removeSelectedSpot();
    EXPECT_EQ(current().spots.size(), 2u);
    // Removing spot 1 closes the gap, so the old spot 2 now stands at index 1.
    EXPECT_EQ(current().spots[1], three[2]);
    EXPECT_EQ(session->selectedSpot(), std::nullopt);
    model->undoEdit();
    EXPECT_EQ(current().spots, three);

    session->setSelectedSpot(8); // stale
    EXPECT_FALSE(actions->canRemoveSelected());
    const qsizetype before = undos();
    // With a stale index the call still clears the selection, but it must not touch the spots or
    // the history.
    actions->removeSelectedSpot();
    EXPECT_EQ(session->selectedSpot(), std::nullopt);
    EXPECT_EQ(current().spots, three);
    EXPECT_EQ(undos(), before); // nothing changed: no step, redo kept

    EXPECT_TRUE(actions->canRemoveAll());
    actions->removeAllSpots();
    EXPECT_TRUE(current().spots.empty());
    EXPECT_FALSE(actions->canRemoveAll());

    const std::pair<qint64, QString> counts[] = {{0, "0 spots"}, {1, "1 spot"}, {2, "2 spots"}, {12, "12 spots"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(HealActions::countText(n), text);
}

TEST_F(HealTest, PanelShowsTheSelectionAndDoneLeavesHealing) {
    HealingPanel panel(*model, *session);
    panel.resize(300, 800);
    panel.show();
    QApplication::setActiveWindow(&panel);
    // The visibility checks need a shown window, and the Return key at the end is sent to an
    // active one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    settleUI();
    EXPECT_EQ(panel.countLabel()->text(), "3 spots");
    EXPECT_FALSE(panel.spotSizeSlider()->isVisible());
    EXPECT_FALSE(panel.cloneToggle()->isVisible());
    EXPECT_FALSE(panel.removeSelectedButton()->isEnabled());
    // The controls below the selected spot's rows stay where they are when a spot is selected.
    const int feather = panel.featherSlider()->y(), remove = panel.removeSelectedButton()->y();

    // Size only sets the next spot's size.
    const EditRecipe before = current();
    const qsizetype steps = undos();
    panel.sizeSlider()->onChange(4.5);
    EXPECT_EQ(session->brushSize(), 4.5);
    EXPECT_EQ(current(), before);
    EXPECT_EQ(undos(), steps);

    session->setSelectedSpot(2);
    settleUI();
    EXPECT_TRUE(panel.spotSizeSlider()->isVisible());
    // Spot 2 has radius 0.03, which the slider shows as 3.
    EXPECT_DOUBLE_EQ(panel.spotSizeSlider()->value(), 3);
    EXPECT_TRUE(panel.cloneToggle()->isVisible());
    EXPECT_EQ(panel.featherSlider()->y(), feather);
    EXPECT_EQ(panel.removeSelectedButton()->y(), remove);
    panel.cloneToggle()->click();
    EXPECT_TRUE(current().spots[2].clone);
    EXPECT_EQ(undos(), steps + 1);

    session->setSelectedSpot(9); // stale after an undo
    settleUI();
    EXPECT_FALSE(panel.spotSizeSlider()->isVisible());
    // With no spot behind the index, the slider falls back to the session's value.
    EXPECT_EQ(panel.featherSlider()->value(), session->healFeather());

    // Selects a spot that exists, so that the checks after Return show that leaving healing clears
    // the selection and keeps the recipe.
    session->setSelectedSpot(0);
    const EditRecipe kept = current();
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_FALSE(session->healing());
    EXPECT_EQ(session->selectedSpot(), std::nullopt);
    EXPECT_EQ(current(), kept);
}

} // namespace
