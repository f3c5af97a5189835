/*
 * Tests the panels that save, restore and reuse edits: versions and history, presets, copy and
 * paste, and the look picker. The fixture builds its own model with a fixed clock and a preset
 * folder in the scratch directory, then focuses the first of two photos. Each test builds one
 * widget on that model, acts through its buttons, menu or signals, and compares the recipe and the
 * undo count. Choosing the state the photo already has must not add a step, which several tests
 * check by repeating a click. Rows and buttons are read after settleUI(), because the widgets are
 * updated through the event loop.
 */
#include "browser/BrowserTestSupport.h"

#include "catalog/PresetStore.h"
#include "controls/MarkedRow.h"
#include "controls/PanelSection.h"
#include "model/AppModel.h"
#include "model/PartsChoice.h"
#include "model/SaveScheduler.h"
#include "panel/LookPicker.h"
#include "panel/PresetsTab.h"
#include "panel/SettingsBar.h"
#include "panel/VersionsHistoryTab.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Waits end only when moved; the clock stands at 14:05.
struct StillClock : SaveScheduler {
    // The handler is dropped and start() does nothing, so no scheduled save runs by the passing of
    // time during a test.
    void setHandler(Handler) override {}
    void start(const QString&) override {}
    void cancel(const QString&) override {}
    QDateTime now() const override { return QDateTime(QDate(2024, 5, 1), QTime(14, 5)); }
};

class HistoryPresetsTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        QDir().mkpath(scratch.path("Presets"));
        // Set before the model is built, so that presets saved or deleted by the tests stay inside
        // the scratch directory.
        PresetStore::setFolder(scratch.path("Presets"));
        AppModel::Environment env = environment();
        env.saveScheduler = std::make_shared<StillClock>();
        env.analyzePhoto = [](const QString&) { return std::optional<PhotoAnalysis>(); };
        // Replaces the model that the base fixture may hold; the folder must be opened after this,
        // or the photos would belong to another model.
        model = std::make_unique<AppModel>(env);
        ASSERT_TRUE(settle(*model));
        open(makeFolder("shoot", {"a.jpg", "b.jpg"}));
        a = id("a.jpg");
        model->setSelectedID(a);
    }
    // Processing events outside a running event loop does not by itself carry out deleteLater(),
    // so those deletions are sent explicitly. Several rounds are made because handling one event
    // can post another.
    static void settleUI() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Makes one undo step per call: the state before the change is pushed first, then the new
    // exposure is written.
    void exposure(double stops) {
        model->pushUndo(a);
        EditRecipe r = model->currentRecipe();
        r.tone.exposure = stops;
        model->setRecipe(r, a);
    }
    qsizetype undos() const { return qsizetype(model->undoStack(a).size()); }
    QString a;
};

TEST_F(HistoryPresetsTest, VersionsAreNamedMarkedAndDeletedAsOneStep) {
    VersionsHistoryTab tab(*model);
    settleUI();
    EXPECT_FALSE(tab.saveButton()->isEnabled()); // an untouched photo
    EXPECT_TRUE(tab.versionsNote()->isVisibleTo(&tab));
    EXPECT_EQ(tab.stepRowsShown(), (QList<VersionsHistoryTab::StepRow>{{0, "Opened", true}}));

    exposure(1);
    settleUI();
    EXPECT_TRUE(tab.saveButton()->isEnabled());
    tab.saveButton()->click();
    settleUI();
    // The version name holds the time in the system's short format, which may read 14:05 or 2:05
    // PM, so the expected text is built the same way.
    const QString time = QLocale::system().toString(QTime(14, 5), QLocale::ShortFormat);
    auto rows = VersionsHistoryTab::versionRows(model->currentRecipe().snapshots, model->currentRecipe());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].name, "Version 1 \u00B7 " + time);
    EXPECT_TRUE(rows[0].marked);
    EXPECT_FALSE(tab.versionsNote()->isVisibleTo(&tab));
    exposure(2);
    settleUI();
    // The mark compares the version with the current edit: it was saved at exposure 1 and the
    // photo is now at 2.
    EXPECT_FALSE(VersionsHistoryTab::versionRows(model->currentRecipe().snapshots, model->currentRecipe())[0].marked);

    // Clicking the version the photo is at takes no step.
    tab.versionButtons()[0]->click();
    EXPECT_EQ(model->currentRecipe().tone.exposure, 1);
    // Counted after the first click has brought the photo back to exposure 1, so the second click
    // has nothing to change.
    const qsizetype steps = undos();
    tab.versionButtons()[0]->click();
    EXPECT_EQ(undos(), steps);

    tab.saveButton()->click(); // a second version, then delete the first and undo
    settleUI();
    const auto versions = model->currentRecipe().snapshots;
    ASSERT_EQ(versions.size(), 2u);
    // The edit is kept apart from the version list, so the checks after the undo can show that the
    // list came back and the sliders did not move.
    const EditRecipe edit = model->currentRecipe().withoutSnapshots();
    tab.versionDeleteButtons()[0]->click();
    settleUI();
    EXPECT_EQ(tab.versionButtons().size(), 1);
    model->undoEdit();
    EXPECT_EQ(model->currentRecipe().snapshots, versions); // just that version back
    EXPECT_EQ(model->currentRecipe().withoutSnapshots(), edit);
}

TEST_F(HistoryPresetsTest, HistoryShowsTheNewestFortyAndMarksTheJump) {
    // Step k sets the exposure to k, so a row's number can be checked against the recipe directly.
    for (int i = 1; i <= 60; ++i) exposure(i);
    VersionsHistoryTab tab(*model);
    settleUI();
    ASSERT_EQ(tab.stepButtons().size(), 40);
    EXPECT_EQ(tab.stepRowsShown().front().number, 60);
    // Sixty steps with forty rows, newest first, run from 60 down to 21.
    EXPECT_EQ(tab.stepRowsShown().back().number, 21);
    EXPECT_TRUE(tab.stepRowsShown().front().marked);
    EXPECT_FALSE(tab.stepRowsShown()[1].marked);

    // Back to step 58: it is marked and so is the new newest step that records the jump.
    tab.stepButtons()[2]->click();
    settleUI();
    EXPECT_EQ(model->currentRecipe().tone.exposure, 58);
    const auto shown = tab.stepRowsShown();
    // The jump is itself a step, number 61, which pushes step 58 from index 2 to index 3. Both
    // hold exposure 58, so both are marked.
    EXPECT_EQ(shown.front().number, 61);
    EXPECT_TRUE(shown.front().marked);
    EXPECT_TRUE(shown[3].marked); // step 58
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const auto& r) { return r.marked; }), 2);
    const qsizetype steps = undos();
    tab.stepButtons()[0]->click(); // the state the photo is at: no step
    EXPECT_EQ(undos(), steps);
    // Takes back the jump alone, which returns to step 60 and not to the state before it.
    model->undoEdit();
    EXPECT_EQ(model->currentRecipe().tone.exposure, 60);
    EXPECT_EQ(tab.historySection()->title(), "History");

    // The rows are kept through these changes: each still shows its step and goes back to it.
    settleUI();
    const auto after = tab.stepRowsShown();
    const auto buttons = tab.stepButtons();
    ASSERT_EQ(buttons.size(), after.size());
    for (qsizetype i = 0; i < after.size(); ++i) EXPECT_EQ(buttons[i]->text(), after[i].label);
    EXPECT_EQ(after.front().number, 60);
    // Index 5 counted down from 60 is step 55, so the exposure must become 55.
    buttons[5]->click();
    EXPECT_EQ(model->currentRecipe().tone.exposure, after[5].number); // step k set the exposure to k
}

TEST_F(HistoryPresetsTest, PresetRowsMarksHelpAndTrash) {
    EditRecipe light;
    light.tone.exposure = 1;
    light.masks.push_back(Mask::blank("radial"));
    // The parts are given with masks first, yet the tooltip below is expected to name Light before
    // Masks.
    PresetStore::save("Light and masks", light, RecipeParts{RecipePart::masks, RecipePart::light});
    model->setPresets(PresetStore::loadAll());
    PresetsTab tab(*model);
    settleUI();
    const QList<Preset> presets = model->presets();
    // Holds the row of the one preset that is not built in; -1 means it was not found and stops
    // the test before the row is used.
    qsizetype mine = -1;
    for (qsizetype i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(tab.deleteButton(i) != nullptr, !presets[i].builtIn) << presets[i].name.toStdString();
        if (!presets[i].builtIn) mine = i;
    }
    ASSERT_GE(mine, 0);
    EXPECT_EQ(tab.applyButton(mine)->toolTip(), "Apply this preset. It changes only: Light, Masks");
    EXPECT_FALSE(tab.saveButton()->isEnabled());
    EditRecipe cropped = model->currentRecipe();
    // The crop makes the recipe differ from an untouched one without giving a preset anything to
    // save. It also shows later that applying the preset leaves the crop alone.
    cropped.geometry.crop = {0.1, 0.1, 0.5, 0.5};
    model->setRecipe(cropped, a);
    settleUI();
    EXPECT_FALSE(tab.saveButton()->isEnabled()); // a crop alone

    tab.applyButton(mine)->click();
    settleUI();
    EXPECT_TRUE(tab.rows()[mine]->marked());
    EXPECT_EQ(model->currentRecipe().geometry.crop, cropped.geometry.crop);
    EXPECT_TRUE(tab.saveButton()->isEnabled());
    // The preset sets exposure 1, so 0.5 no longer matches it and the mark goes.
    exposure(0.5);
    settleUI();
    EXPECT_FALSE(tab.rows()[mine]->marked());

    tab.saveButton()->click();
    EXPECT_TRUE(model->showSavePreset());
    tab.deleteButton(mine)->click(); // at once, no question
    settleUI();
    EXPECT_EQ(tab.rows().size(), presets.size() - 1);
    for (const Preset& p : model->presets()) EXPECT_TRUE(p.builtIn);
    EXPECT_EQ(PresetsTab::helpText(Preset{"x", {}, true, std::nullopt}), "Apply this preset");
}

TEST_F(HistoryPresetsTest, SettingsBarMenuAndPaste) {
    SettingsBar bar(*model);
    settleUI();
    EXPECT_EQ(bar.copyButton()->toolTip(), "Copy these settings (Ctrl+Shift+C)");
    EXPECT_EQ(bar.pasteButton()->toolTip(),
              "Paste settings (Ctrl+Shift+V). To paste only some of them: Photo › Paste Some Settings… (Ctrl+Alt+V)");
    // Refills the menu on each call and lists its entries, with a dash for a separator, so every
    // check sees the presets as they are at that moment.
    const auto titles = [&] {
        bar.fillMenu();
        QStringList list;
        for (QAction* action : bar.presetsMenu()->actions()) list.append(action->isSeparator() ? "—" : action->text());
        return list;
    };
    EXPECT_FALSE(titles().contains("Delete Preset"));
    EXPECT_FALSE(bar.pasteButton()->isEnabled());

    exposure(1.5);
    model->savePreset("Mine", std::nullopt);
    const QStringList withMine = titles();
    EXPECT_EQ(withMine.mid(withMine.size() - 3), QStringList({"—", "Save Current as Preset…", "Delete Preset"}));
    // Taken from the menu as last filled. Nothing calls titles() again until the action has been
    // triggered, since a refill may replace this submenu.
    QMenu* remove = bar.presetsMenu()->actions().back()->menu();
    ASSERT_TRUE(remove);
    ASSERT_EQ(remove->actions().size(), 1);
    EXPECT_EQ(remove->actions()[0]->text(), "Mine");

    // Copy here, paste on the other photo: its crop and spots stay.
    bar.copyButton()->click();
    settleUI();
    EXPECT_TRUE(bar.pasteButton()->isEnabled());
    const QString b = id("b.jpg");
    model->setSelection({b});
    model->setSelectedID(b);
    // Gives the second photo a crop and a spot of its own but no exposure, so what the paste
    // brings and what it leaves can be told apart.
    EditRecipe own;
    own.geometry.crop = {0.2, 0.2, 0.5, 0.5};
    own.spots.push_back(Spot{});
    model->setRecipe(own, b);
    bar.pasteButton()->click();
    EXPECT_EQ(model->recipe(b).tone.exposure, 1.5);
    EXPECT_EQ(model->recipe(b).geometry.crop, own.geometry.crop);
    EXPECT_EQ(model->recipe(b).spots, own.spots);

    remove->actions()[0]->trigger();
    // Deleting the last preset of the user's own also removes the submenu's entry.
    EXPECT_FALSE(titles().contains("Delete Preset"));
}

TEST_F(HistoryPresetsTest, LookPickerChoosesOneStepAndShowsUnknownLooksAsNone) {
    LookPicker picker(*model);
    settleUI();
    EXPECT_EQ(picker.picker()->currentText(), "Camera standard");
    EXPECT_EQ(picker.picker()->toolTip(), LookPicker::help());
    EXPECT_EQ(LookPicker::values().size(), 9);
    EXPECT_EQ(LookPicker::indexOf("Flat"), 4);
    EXPECT_EQ(LookPicker::indexOf("Sepia"), -1);

    const qsizetype steps = undos();
    // Emits the signal that a user's choice would send; setting the index from code would not emit
    // it.
    picker.picker()->activated(picker.picker()->findData("Flat"));
    EXPECT_EQ(model->currentRecipe().look, "Flat");
    picker.picker()->activated(picker.picker()->findData("Flat")); // the look it has: no step
    EXPECT_EQ(undos(), steps + 1);
    // Row 0 is the camera's standard look, stored as an empty string.
    picker.picker()->activated(0);
    EXPECT_EQ(model->currentRecipe().look, "");
    EXPECT_EQ(undos(), steps + 2);
    model->undoEdit();
    EXPECT_EQ(model->currentRecipe().look, "Flat");

    EditRecipe odd = model->currentRecipe();
    odd.look = "Sepia";
    model->setRecipe(odd, a);
    settleUI();
    // A look outside the list shows as no choice, not as the standard one, and picking a listed
    // look still replaces it.
    EXPECT_EQ(picker.picker()->currentIndex(), -1);
    picker.picker()->activated(picker.picker()->findData("Vivid"));
    EXPECT_EQ(model->currentRecipe().look, "Vivid");
}

} // namespace
