/*
 * Drives the masks tab as a user would, with clicks, drags, typing and menu actions, and checks
 * what reaches the recipe, the undo stack, the edit session and the settings. An action on a
 * widget changes the model or session, and the tab then updates its rows and the pane under the
 * selected row. Part of that work runs through the event loop, so the tests call settleUI before
 * they look at the result. A change of structure can replace the pane, so pointers into it have to
 * be fetched again afterwards. Undo counts are compared with a number taken at the start of a test
 * or section.
 */
#include "controls/DisclosureButton.h"
#include "controls/MarkedSlider.h"
#include "controls/MaskGroup.h"
#include "controls/PanelSection.h"
#include "controls/SliderRow.h"
#include "model/AppModel.h"
#include "model/Settings.h"
#include "panel/MaskKindTools.h"
#include "panel/MaskNameField.h"
#include "panel/MaskRow.h"
#include "panel/MaskSettingsPane.h"
#include "panel/MaskSliderGroups.h"
#include "panel/MaskTestSupport.h"
#include "panel/MasksTab.h"
#include "panel/PanelTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// The tab in a shown, active window beside another field to move the keyboard to.
class MasksTabTest : public MaskTest {
protected:
    // The base comes first because the tab is built on its model and session. The window has to be
    // active, or focus changes wouldn't reach the name field; the fatal check keeps a test from
    // running without that.
    void SetUp() override {
        MaskTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(300, 2400);
        auto* column = new QVBoxLayout(window.get());
        // No parent is given here: adding the tab to the window's layout hands it to the window,
        // which deletes it. The same holds for the line edit below.
        tab = new MasksTab(*model, *session);
        column->addWidget(tab);
        other = new QLineEdit;
        column->addWidget(other);
        column->addStretch(1);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settleUI();
    }
    // The window goes first, since the tab inside it refers to the model and session that the base
    // then takes down.
    void TearDown() override {
        window.reset();
        MaskTest::TearDown();
    }
    // The index refers to the masks of the starting recipe, not to the current rows, so it still
    // finds the same mask after the list has changed. A failed check in here ends this helper but
    // not the test that called it.
    void select(int index) {
        actions->selectMask(mask(index).id);
        settleUI();
        ASSERT_NE(tab->pane(), nullptr);
    }
    // Positions are fractions of the slider's width. From 0.9 to 0.3 the ten moves go 0.84, 0.78
    // and so on down to 0.3. Several moves per drag are what give the "one undo step" checks their
    // meaning, and since the value depends on pixel positions, the tests compare with bounds, not
    // exact numbers.
    void drag(MarkedSlider* slider, double from, double to) {
        const double w = slider->width();
        press(slider, {w * from, 8});
        for (int i = 1; i <= 10; ++i) move(slider, {w * (from + (to - from) * i / 10), 8});
        release(slider, {w * to, 8});
    }

    // Owns both widgets below; the two plain pointers dangle once it is reset.
    std::unique_ptr<QWidget> window;
    MasksTab* tab = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(MasksTabTest, RowsFollowTheListAndTheEmptyTextShowsWithoutMasks) {
    ASSERT_EQ(tab->rows().size(), 3);
    EXPECT_TRUE(tab->section()->changed());
    EXPECT_FALSE(tab->emptyLabel()->isVisible());
    // Two added shapes and one subtracted; the "Only where" shape isn't counted.
    EXPECT_EQ(tab->rows()[0]->countLabel()->text(), "+3");
    EXPECT_EQ(tab->rows()[1]->titleLabel()->text(), "Sky");
    // This mask has no name of its own, so the title falls back to its kind.
    EXPECT_EQ(tab->rows()[2]->titleLabel()->text(), "Linear gradient");
    EXPECT_TRUE(tab->rows()[1]->menu()->actions()[1]->isEnabled());  // Sky has a slider set
    EXPECT_FALSE(tab->rows()[2]->menu()->actions()[1]->isEnabled()); // nothing to reset

    // The section's reset removes them all as one step.
    tab->section()->resetButton()->click();
    settleUI();
    EXPECT_TRUE(tab->rows().isEmpty());
    EXPECT_FALSE(tab->section()->changed());
    EXPECT_TRUE(tab->emptyLabel()->isVisible());
    EXPECT_EQ(tab->emptyLabel()->text(), MasksTab::emptyText());

    // Add Mask's menu adds at the end and selects: the pane shows under the new row.
    tab->addMaskButton()->menu()->actions()[11]->trigger(); // Linear Gradient
    settleUI();
    ASSERT_EQ(tab->rows().size(), 1);
    EXPECT_FALSE(tab->emptyLabel()->isVisible());
    ASSERT_NE(tab->pane(), nullptr);
    EXPECT_EQ(tab->pane()->kindTools()->hintLabel()->text(), MaskKindTools::gradientHint(Mask::blank("linear")));
    // Linear gradients have no feather control, and row gives null for a slider the pane doesn't
    // have.
    EXPECT_EQ(tab->pane()->kindTools()->row("Feather"), nullptr);
}

TEST_F(MasksTabTest, ClickingARowSelectsTheEyeTurnsOffAndTheMenuDuplicates) {
    MaskRow* row = tab->rows()[1];
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(30, row->height() / 2));
    settleUI();
    EXPECT_EQ(session->selectedMaskID(), mask(1).id);
    ASSERT_NE(tab->pane(), nullptr);
    EXPECT_EQ(tab->pane()->maskID(), mask(1).id);

    // Rows are looked up again after each change, so the test doesn't rely on the tab keeping the
    // same row widgets.
    tab->rows()[1]->eyeButton()->click();
    settleUI();
    EXPECT_FALSE(recipe().masks[1].enabled);
    EXPECT_EQ(tab->rows()[1]->eyeButton()->toolTip(), "Turn this mask on");
    EXPECT_EQ(session->selectedMaskID(), mask(1).id);

    // The copy goes right after its source and becomes the selected mask, which pushes the linear
    // gradient from row 2 to row 3.
    tab->rows()[1]->menu()->actions()[0]->trigger(); // Duplicate
    settleUI();
    ASSERT_EQ(tab->rows().size(), 4);
    EXPECT_EQ(tab->rows()[2]->titleLabel()->text(), "Sky copy");
    EXPECT_EQ(tab->pane()->maskID(), recipe().masks[2].id);
    // The pane sits right under its row, above the next.
    const QRect pane = tab->pane()->geometry();
    // Geometry is relative to the parent, so the comparison needs the pane and the rows to sit in
    // the same parent widget.
    EXPECT_GT(pane.top(), tab->rows()[2]->geometry().bottom());
    EXPECT_LT(pane.bottom(), tab->rows()[3]->geometry().top());
}

TEST_F(MasksTabTest, TheNameFieldRenamesOncePerEditingSession) {
    select(1);
    MaskNameField* field = tab->pane()->nameField();
    const QString sky = mask(1).id;
    EXPECT_EQ(field->text(), "Sky");
    EXPECT_EQ(field->placeholderText(), "Sky");

    // Return, then the keyboard goes elsewhere: one rename, one step.
    const qsizetype before = undos();
    // Gaining focus is enough to mark the panel as being typed in; no key has to be pressed first.
    field->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->typingInPanel());
    field->selectAll();
    // The outer spaces are trimmed from the stored name. Return commits it and the loss of focus
    // that follows must not commit it again, which is why the undo count goes up by one, not two.
    QTest::keyClicks(field, "  Blue sky ");
    QTest::keyClick(field, Qt::Key_Return);
    other->setFocus(Qt::MouseFocusReason);
    settleUI();
    EXPECT_FALSE(model->typingInPanel());
    EXPECT_EQ(recipe().mask(sky)->name, "Blue sky");
    EXPECT_EQ(undos(), before + 1);
    EXPECT_EQ(tab->pane()->nameField()->text(), "Blue sky");

    // Leaving it unchanged calls nothing.
    field = tab->pane()->nameField();
    // Focus in and out without a key pressed must not add an undo step.
    field->setFocus(Qt::MouseFocusReason);
    other->setFocus(Qt::MouseFocusReason);
    settleUI();
    EXPECT_EQ(undos(), before + 1);

    // Spaces only give the empty name, and the row shows the kind's title again.
    field = tab->pane()->nameField();
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QTest::keyClicks(field, "   ");
    other->setFocus(Qt::MouseFocusReason);
    settleUI();
    EXPECT_EQ(recipe().mask(sky)->name, "");
    EXPECT_EQ(tab->rows()[1]->titleLabel()->text(), "Sky");

    // A new name from elsewhere does not replace what is being typed.
    field = tab->pane()->nameField();
    field->setFocus(Qt::MouseFocusReason);
    // Nothing needs selecting first: the name was just emptied, so the field holds exactly what is
    // typed.
    QTest::keyClicks(field, "Typed");
    actions->renameMask(sky, "Elsewhere");
    settleUI();
    // The same field has to survive the outside rename. A rebuilt one would lose the text and the
    // cursor in the middle of typing.
    EXPECT_EQ(tab->pane()->nameField(), field);
    EXPECT_EQ(field->text(), "Typed");
    // Clicking another row keeps the typed name with its own mask.
    QTest::mouseClick(tab->rows()[2], Qt::LeftButton, {}, QPoint(30, tab->rows()[2]->height() / 2));
    settleUI();
    // The typed name wins over "Elsewhere" because it is committed last. It must go to the mask
    // the field was opened for, even though the click selects another one; the empty name below
    // shows that nothing spilled over.
    EXPECT_EQ(recipe().mask(sky)->name, "Typed");
    EXPECT_EQ(recipe().masks[2].name, "");
    EXPECT_FALSE(model->typingInPanel());
}

TEST_F(MasksTabTest, ThePaneIsRebuiltOnlyWhenItsStructureChanges) {
    select(0);
    MaskSettingsPane* pane = tab->pane();
    SliderRow* amount = pane->amountRow();
    // The running total from here: amount 1, "Only brighter than" 2, shadows 3, the group's Reset
    // 4.
    const qsizetype before = undos();
    drag(amount->slider(), 0.9, 0.3);
    settleUI();
    EXPECT_EQ(undos(), before + 1);
    EXPECT_FALSE(session->showMaskOverlay()); // an adjustment slider hides the overlay
    EXPECT_LT(recipe().masks[0].amount, 40);
    // Comparing pointers shows that the pane was updated and not replaced. Replacing it during a
    // drag would destroy the slider under the mouse.
    EXPECT_EQ(tab->pane(), pane); // values shown in place
    EXPECT_EQ(pane->amountRow(), amount);

    // A shape slider shows the overlay; still one step per drag.
    SliderRow* brighter = pane->kindTools()->row("Only brighter than");
    ASSERT_NE(brighter, nullptr);
    drag(brighter->slider(), 0.1, 0.5);
    settleUI();
    EXPECT_EQ(undos(), before + 2);
    EXPECT_TRUE(session->showMaskOverlay());
    EXPECT_GT(recipe().masks[0].lumaMin, 20);
    EXPECT_EQ(tab->pane(), pane);

    // A group slider edits the mask; the group is marked changed and its Reset is one step.
    SliderRow* shadows = pane->groups()->row("Shadows");
    ASSERT_NE(shadows, nullptr);
    drag(shadows->slider(), 0.5, 0.8);
    settleUI();
    EXPECT_GT(recipe().masks[0].shadows, 20);
    MaskGroup* light = pane->groups()->group(MaskSliderGroups::Group::light);
    // The button shows just while its group differs from the defaults, so it disappears again
    // after the click.
    ASSERT_TRUE(light->resetButton()->isVisible());
    light->resetButton()->click();
    settleUI();
    EXPECT_EQ(recipe().masks[0].shadows, 0);
    EXPECT_EQ(undos(), before + 4);
    EXPECT_FALSE(light->resetButton()->isVisible());

    // Placing a shape rebuilds the pane with the shape's tools; the groups still edit the mask.
    pane->shapeButtons()[4]->click(); // the "Only where" colour range
    settleUI();
    ASSERT_NE(tab->pane(), pane);
    // The old pane has been replaced, so the buttons and sliders below have to come from the new
    // one.
    pane = tab->pane();
    EXPECT_EQ(session->placingShapeID(), mask(0).intersect[0].id);
    EXPECT_TRUE(pane->shapeButtons()[4]->isChecked());
    EXPECT_EQ(pane->shapeButtons()[4]->text(), "Only where: Color range");
    EXPECT_NE(pane->kindTools()->row("Range"), nullptr);
    EXPECT_EQ(pane->kindTools()->promptLabel()->text(), "Click the photo on the color you want.");
    // While a shape is being placed, the kind tools write to that shape and the slider groups
    // still write to the mask. The four checks below test both directions: the feather reaches the
    // shape but not the mask, the exposure the mask but not the shape.
    drag(pane->kindTools()->row("Feather")->slider(), 0.1, 0.9);
    drag(pane->groups()->row("Exposure")->slider(), 0.5, 0.9);
    settleUI();
    EXPECT_GT(recipe().masks[0].intersect[0].feather, 50);
    EXPECT_EQ(recipe().masks[0].feather, mask(0).feather);
    EXPECT_GT(recipe().masks[0].exposure, 1);
    EXPECT_EQ(recipe().masks[0].intersect[0].exposure, 0);

    // Removing the shape being placed ends placing.
    pane->removeButtons()[3]->click();
    settleUI();
    EXPECT_FALSE(session->placingShapeID());
    EXPECT_TRUE(recipe().masks[0].intersect.empty());
}

TEST_F(MasksTabTest, KindToolsWriteFlagsAndTheBrushSettingsStayOutOfTheRecipe) {
    // A brush mask with paint: Clear paint is one step; size and flow touch only the session.
    Mask brush("brush");
    brush.strokes.push_back({{0.1, 0.1, 0.2, 0.2}, 4, false, 100});
    EditRecipe withBrush = start_;
    withBrush.masks.push_back(brush);
    model->setRecipe(withBrush, a);
    actions->selectMask(brush.id);
    settleUI();
    MaskKindTools* tools = tab->pane()->kindTools();
    EXPECT_EQ(tools->toggle("Follow edges")->toolTip(), "Paint roughly over something and the mask snaps to its outline");
    // Taken after the recipe is set up, so that just the steps made through the tools count.
    const qsizetype before = undos();
    drag(tools->row("Brush size")->slider(), 0.2, 0.8);
    drag(tools->row("Flow")->slider(), 0.8, 0.3);
    tools->eraseButton()->click();
    settleUI();
    EXPECT_GT(session->maskBrushSize(), 5);
    EXPECT_LT(session->maskBrushFlow(), 50);
    EXPECT_TRUE(session->maskErase());
    EXPECT_EQ(undos(), before);
    // Comparing the whole recipe catches a brush setting written to any part of it, not just to
    // the brush mask.
    EXPECT_EQ(recipe(), withBrush);

    ASSERT_TRUE(tools->clearButton()->isEnabled());
    tools->clearButton()->click();
    settleUI();
    EXPECT_TRUE(recipe().masks.back().strokes.empty());
    EXPECT_EQ(undos(), before + 1);
    // With no strokes left there is nothing to clear, so the button is disabled.
    EXPECT_FALSE(tab->pane()->kindTools()->clearButton()->isEnabled());

    tab->pane()->kindTools()->toggle("Follow edges")->click();
    tab->pane()->kindTools()->toggle("Invert")->click();
    settleUI();
    EXPECT_TRUE(recipe().masks.back().autoEdge);
    EXPECT_TRUE(recipe().masks.back().invert);
    // One step for clearing the paint and one for each of the two switches.
    EXPECT_EQ(undos(), before + 3);

    // The person picker of a people mask offers the people found.
    session->setPeopleFound(3);
    Mask people("people");
    // Starts again from the current recipe; reusing the older copy would bring back the cleared
    // paint and undo both switches.
    withBrush = recipe();
    withBrush.masks.push_back(people);
    model->setRecipe(withBrush, a);
    actions->selectMask(people.id);
    settleUI();
    QComboBox* who = tab->pane()->kindTools()->whoPicker();
    ASSERT_EQ(who->count(), 4);
    // Emitting the signal stands in for a user's choice. It doesn't move the picker's current
    // entry, so the handler has to work from the index it is given; entry 2 is person 2 because
    // "Everyone" sits at 0.
    who->activated(2);
    settleUI();
    EXPECT_EQ(recipe().masks.back().person, 2);
}

TEST_F(MasksTabTest, TheOverlayRowShowsThePickerOnlyWhileShown) {
    select(1);
    MaskSettingsPane* pane = tab->pane();
    EXPECT_TRUE(pane->showToggle()->isChecked());
    EXPECT_TRUE(pane->stylePicker()->isVisible());
    pane->stylePicker()->activated(4);
    EXPECT_EQ(session->maskOverlay(), Renderer::MaskOverlayStyle::blackAndWhite);
    EXPECT_EQ(settings->text("maskOverlayStyle"), "blackAndWhite");
    // The emitted signal doesn't change the shown entry by itself, so this text proves that the
    // pane sets the picker from the new style.
    EXPECT_EQ(pane->stylePicker()->currentText(), "White on black");
    pane->showToggle()->click();
    settleUI();
    EXPECT_FALSE(session->showMaskOverlay());
    EXPECT_FALSE(pane->stylePicker()->isVisible());
    const qsizetype before = undos();
    pane->showToggle()->click();
    EXPECT_TRUE(pane->stylePicker()->isVisible());
    EXPECT_EQ(pane->stylePicker()->currentText(), "White on black");
    // Showing and hiding the overlay is a matter of view, not an edit, and must not add an undo
    // step.
    EXPECT_EQ(undos(), before);
}

TEST_F(MasksTabTest, GroupOpenStatesAreSharedSettings) {
    select(0);
    MaskGroup* color = tab->pane()->groups()->group(MaskSliderGroups::Group::color);
    EXPECT_TRUE(color->isOpen());
    color->toggleButton()->click();
    EXPECT_EQ(settings->boolValue("maskGroup.Color"), false);
    // Another mask gets its own pane, which reads the stored state: open and closed belong to the
    // group, not to the mask.
    select(1);
    EXPECT_FALSE(tab->pane()->groups()->group(MaskSliderGroups::Group::color)->isOpen());
    // A closed group has no slider rows, so the lookup gives null. Clarity belongs to a group that
    // is still open.
    EXPECT_EQ(tab->pane()->groups()->row("Hue"), nullptr);
    EXPECT_NE(tab->pane()->groups()->row("Clarity"), nullptr);
}

} // namespace
