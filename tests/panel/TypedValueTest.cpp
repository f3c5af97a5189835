/*
 * Checks that text still sitting in a slider's field is saved to the photo it was typed for when
 * the selection moves to another photo. One table-driven test runs the same steps over crop,
 * healing and mask panels: set known recipes on two photos, build a panel, type without
 * committing, change the selection, then read both recipes and the undo stack. Each case supplies
 * a function that builds its panel, because session and mask selection depend on recipes set
 * earlier in the same pass. The fixture's model and session are shared by the panels of a pass.
 */
#include "panel/EditPanelTestSupport.h"

#include "controls/SliderRow.h"
#include "model/AppModel.h"
#include "panel/CropPanel.h"
#include "panel/HealingPanel.h"
#include "panel/MaskKindTools.h"
#include "panel/MaskSettingsPane.h"
#include "panel/MaskSliderGroups.h"
#include "panel/MasksTab.h"

#include <QLineEdit>
#include <QTest>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

using TypedValueTest = EditPanelTest;

// A number typed into a crop, healing, mask or mask kind slider's field and left there when another photo is focused
// goes to the photo it was typed for, as one undo step of its own; the next photo is left alone.
TEST_F(TypedValueTest, TypedTextGoesToThePhotoItWasTypedFor) {
    struct Case {
        const char* what;
        // Builds the panel on the shown photo and gives the row to type into.
        std::function<std::pair<std::unique_ptr<QWidget>, SliderRow*>()> panel;
        QString text;
        std::function<double(const EditRecipe&)> read;
        double expected;
    };
    // The row pointer belongs to the panel. Moving the unique_ptr moves ownership and not the
    // widget, so the pointer stays good for as long as the caller keeps the panel.
    const auto crop = [this](const char* title) {
        return [this, title] {
            auto panel = std::make_unique<CropPanel>(*model, *session);
            SliderRow* row = panel->slider(title);
            return std::pair<std::unique_ptr<QWidget>, SliderRow*>(std::move(panel), row);
        };
    };
    // Healing mode and the selected spot are set before the panel is built. Spot 1 is the second
    // one, so the starting recipe needs two spots, and the matching readers use spots[1].
    const auto heal = [this](SliderRow* (HealingPanel::*slider)() const) {
        return [this, slider] {
            session->setHealing(true);
            session->setSelectedSpot(1);
            auto panel = std::make_unique<HealingPanel>(*model, *session);
            SliderRow* row = (panel.get()->*slider)();
            return std::pair<std::unique_ptr<QWidget>, SliderRow*>(std::move(panel), row);
        };
    };
    // The mask id is looked up when the inner function runs, after the recipe is in the model. The
    // refresh follows the selection so that the pane shows that mask before a row is taken from
    // it.
    const auto mask = [this](bool amount) {
        return [this, amount] {
            auto tab = std::make_unique<MasksTab>(*model, *session);
            tab->actions().selectMask(current().masks.front().id);
            tab->refresh();
            SliderRow* row = amount ? tab->pane()->amountRow() : tab->pane()->groups()->row("Exposure");
            return std::pair<std::unique_ptr<QWidget>, SliderRow*>(std::move(tab), row);
        };
    };
    // The index picks a mask by kind: 0 is the radial one with Feather, 1 the color one with
    // Range.
    const auto kindTool = [this](int mask, const char* title) {
        return [this, mask, title] {
            auto tab = std::make_unique<MasksTab>(*model, *session);
            tab->actions().selectMask(current().masks[size_t(mask)].id);
            tab->refresh();
            SliderRow* row = tab->pane()->kindTools()->row(title);
            return std::pair<std::unique_ptr<QWidget>, SliderRow*>(std::move(tab), row);
        };
    };
    // Readers return the value in the units of the field. Spot size is typed as a percentage, so
    // 2.5 is stored as a radius of 0.025 and multiplied back by 100.
    const Case cases[] = {
        {"Straighten", crop("Straighten"), "12.5", [](const EditRecipe& r) { return r.geometry.straighten; }, 12.5},
        {"Scale (refitted)", crop("Scale"), "120", [](const EditRecipe& r) { return r.geometry.scale; }, 120},
        {"Feather of the selected spot", heal(&HealingPanel::featherSlider), "55",
         [](const EditRecipe& r) { return r.spots[1].feather; }, 55},
        {"Selected spot size", heal(&HealingPanel::spotSizeSlider), "2.5",
         [](const EditRecipe& r) { return r.spots[1].radius * 100; }, 2.5},
        {"Mask Exposure", mask(false), "0.75", [](const EditRecipe& r) { return r.masks.front().exposure; }, 0.75},
        {"Mask Amount", mask(true), "40", [](const EditRecipe& r) { return r.masks.front().amount; }, 40},
        {"Mask Feather", kindTool(0, "Feather"), "20", [](const EditRecipe& r) { return r.masks[0].feather; }, 20},
        {"Mask Range", kindTool(1, "Range"), "60", [](const EditRecipe& r) { return r.masks[1].colorRange; }, 60},
        {"Only brighter than", kindTool(0, "Only brighter than"), "15",
         [](const EditRecipe& r) { return r.masks[0].lumaMin; }, 15},
        {"Only darker than", kindTool(0, "Only darker than"), "80",
         [](const EditRecipe& r) { return r.masks[0].lumaMax; }, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show("land.jpg");
        const QString land = id("land.jpg"), port = id("port.jpg");
        EditRecipe start;
        for (int i = 0; i < 2; ++i) start.spots.push_back(Spot());
        start.masks.push_back(Mask("radial"));
        start.masks.push_back(Mask("color"));
        // Both recipes must be in place before the panel is built, since the builders select spots
        // and masks from them.
        model->setRecipe(start, land);
        model->setRecipe(EditRecipe(), port);
        auto [panel, row] = c.panel();
        ASSERT_NE(row, nullptr);
        panel->resize(300, 900);
        panel->show();
        QApplication::setActiveWindow(panel.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
        settleUI();
        // Counted after the setup has settled, so that steps made by setRecipe are not mistaken
        // for the typed edit.
        const size_t steps = model->undoStack(land).size();
        const EditRecipe next = model->recipe(port);

        row->beginTyping();
        row->field()->setText(c.text);
        ASSERT_TRUE(row->isTyping());
        // The text must still be pending here. Otherwise the value could have been saved by
        // setText, and the selection change would prove nothing.
        ASSERT_EQ(model->recipe(land), start);
        model->setSelectedID(port);
        settleUI();
        EXPECT_DOUBLE_EQ(c.read(model->recipe(land)), c.expected);
        EXPECT_EQ(model->undoStack(land).size(), steps + 1);
        EXPECT_EQ(model->recipe(port), next);
        EXPECT_FALSE(model->typingInPanel());
        // The panel goes before the next pass replaces the recipes, and pending events are handled
        // while no panel is left.
        panel.reset();
        settleUI();
    }
}

} // namespace
