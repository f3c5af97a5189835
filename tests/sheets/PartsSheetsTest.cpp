/*
 * Exercises the sheets in which a user picks parts of an edit recipe to paste, to sync or to save
 * as a preset. A test puts recipes and a selection into the fixture's model, builds a sheet or its
 * view on that model, changes the ticks, then reads back texts, recipes, presets or the remembered
 * list. That list sits in the settings under one key and names the parts left off, so a test that
 * wants certain starting ticks stores it before building the sheet. Some tests click the view's
 * buttons; others call the sheet directly.
 */
#include "browser/BrowserTestSupport.h"

#include "catalog/PresetStore.h"
#include "model/AppModel.h"
#include "model/PartsChoice.h"
#include "model/Settings.h"
#include "sheets/PartsChecklist.h"
#include "sheets/SavePresetSheet.h"
#include "sheets/SavePresetSheetView.h"
#include "sheets/SettingsPartsSheet.h"
#include "sheets/SettingsPartsSheetView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace lumivale;
using namespace lumivale::testing;
using P = RecipePart;

namespace {

class PartsSheetsTest : public BrowserTest {
protected:
    // The preset folder is set without an object, so it outlasts a single test; pointing it at
    // this test's scratch directory before start() and open() means that whatever they run already
    // sees the test's own folder.
    void SetUp() override {
        BrowserTest::SetUp();
        QDir().mkpath(scratch.path("Presets"));
        PresetStore::setFolder(scratch.path("Presets"));
        start();
        open(makeFolder("shoot", {"IMG_0042.jpg", "b.jpg", "c.jpg"}));
    }
    // White balance, light and curve set.
    static EditRecipe threeParts() {
        // The middle curve point is lifted from 0.5 to 0.6. With that point on the diagonal the
        // curve would be a straight line, and the tests that expect the curve among the set parts
        // would have nothing to find.
        EditRecipe r;
        r.whiteBalance.temperature = 10;
        r.tone.exposure = 1;
        r.curves.rgb = {{0, 0}, {0.5, 0.6}, {1, 1}};
        return r;
    }
    // Selects the named photos, focuses the first and gives the recipe to that one alone; the
    // others keep the edit they had. The list must not be empty, because first() needs an element,
    // so a test that wants no focus sets the model up by hand.
    void focusWith(const EditRecipe& recipe, const QStringList& selected) {
        QSet<QString> ids;
        for (const QString& name : selected) ids.insert(id(name));
        model->setSelection(ids);
        model->setSelectedID(id(selected.first()));
        model->setRecipe(recipe, id(selected.first()));
    }
    // Reads the stored list raw instead of through loadPartsOff, so that the order of the names
    // and entries for parts a sheet did not offer stay visible to the checks.
    QStringList memory() const { return settings->textList(PartsChoice::memoryKey); }
};

TEST_F(PartsSheetsTest, PartsListAndMemory) {
    // The titles follow the parts' own order, not the order given: masks is written first here and
    // comes out last.
    EXPECT_EQ(PartsChoice::partsList({P::masks, P::light, P::whiteBalance}), "White balance, Light, Masks");
    EXPECT_EQ(PartsChoice::partsList({}), "");
    EXPECT_EQ(PartsChoice::partRawValues({P::light}), QStringList({"light"}));

    struct Load {
        QVariant stored;
        RecipeParts expected;
    };
    // Anything may sit under the key, and loading has to cope. Unknown names are dropped one at a
    // time, so {"light", "sunshine"} still yields light, while a number or an unset value yields
    // the empty set, meaning no part is off.
    const Load loads[] = {
        {QStringList{"light", "sunshine"}, {P::light}},
        {QString("light"), {P::light}}, // a one-item list as the settings file writes it
        {QString("junk"), {}},
        {42, {}},
        {QVariant(), {}},
    };
    for (const Load& l : loads) {
        settings->setValue(PartsChoice::memoryKey, l.stored);
        EXPECT_EQ(PartsChoice::loadPartsOff(*settings), l.expected) << l.stored.toString().toStdString();
    }
    // One save: what was remembered before, which parts the sheet offered, which of them were
    // ticked, and what must be remembered afterwards.
    struct Save {
        QStringList stored;
        RecipeParts available, ticked;
        QStringList expected;
    };
    // Saving rewrites the memory just for the parts that were available. In the first row light
    // was off and is now ticked, so it leaves the list, while the unticked color enters it. In the
    // second row masks is ticked but was not available, so its old entry stays. The last two rows
    // show that names are stored in alphabetical order, with whiteBalance at the end although
    // partsList puts it first.
    const Save saves[] = {
        {{"light"}, {P::whiteBalance, P::light, P::color}, {P::whiteBalance, P::light}, {"color"}},
        {{"masks"}, {P::light}, {P::light, P::masks}, {"masks"}},
        {{}, {P::light, P::curve}, {}, {"curve", "light"}},
        {{}, {P::whiteBalance, P::color, P::curve}, {}, {"color", "curve", "whiteBalance"}},
    };
    for (const Save& s : saves) {
        settings->setValue(PartsChoice::memoryKey, s.stored);
        PartsChoice::savePartsOff(*settings, s.ticked, s.available);
        EXPECT_EQ(memory(), s.expected);
    }
}

TEST_F(PartsSheetsTest, CaptionsAndCounts) {
    struct Case {
        const char* name;
        PartsSheetMode mode;
        QStringList selected; // the first is focused; empty: nothing focused
        QString caption, clears, action;
        // How many photos the action would change, which for a sync leaves out the photo it copies
        // from.
        qint64 count;
    };
    const QString rest = ". Everything else in each photo's edit stays as it is.";
    // Paste counts the whole selection, the focused photo included, whereas sync takes off its
    // source: three selected with IMG_0042.jpg focused gives 2. The singular wording appears at a
    // count of 1 and not at 0, as the unfocused sync shows.
    const Case cases[] = {
        {"paste one", PartsSheetMode::paste, {"b.jpg"}, "Only what you tick is pasted onto 1 photo" + rest,
         "will be cleared on the other photo", "Paste", 1},
        {"paste two", PartsSheetMode::paste, {"b.jpg", "c.jpg"}, "Only what you tick is pasted onto 2 photos" + rest,
         "will be cleared on the other photos", "Paste", 2},
        {"sync three", PartsSheetMode::sync, {"IMG_0042.jpg", "b.jpg", "c.jpg"},
         "Only what you tick is copied from IMG_0042.jpg to the other 2 photos selected" + rest,
         "will be cleared on the other photos", "Sync 2 photos", 2},
        {"sync unfocused", PartsSheetMode::sync, {}, "Only what you tick is copied from the chosen photo to the other 0 photos selected" + rest,
         "will be cleared on the other photos", "Sync 0 photos", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // focusWith can't express this case, since it takes the first name of the list as the
        // focus.
        if (c.selected.isEmpty()) {
            model->setSelection({});
            model->setSelectedID(std::nullopt);
        } else {
            focusWith(threeParts(), c.selected);
        }
        SettingsPartsSheet sheet(*model, c.mode);
        EXPECT_EQ(sheet.caption(), c.caption);
        EXPECT_EQ(sheet.clearsNote(), c.clears);
        EXPECT_EQ(sheet.actionTitle(), c.action);
        EXPECT_EQ(sheet.count(), c.count);
        EXPECT_EQ(sheet.title(), c.mode == PartsSheetMode::paste ? "Paste some settings" : "Sync settings");
        // Both conditions matter in this table. The paste rows have photos to change, but nothing
        // was copied, so the lack of ticks decides there; the unfocused sync already fails on its
        // count of 0.
        EXPECT_EQ(sheet.canApply(), c.count > 0 && !sheet.ticked().empty());
    }
}

TEST_F(PartsSheetsTest, TicksStartFromMemoryAndTheActionRemembers) {
    focusWith(threeParts(), {"IMG_0042.jpg"});
    // The copy is taken while IMG_0042.jpg has the focus. The selection then moves to two photos
    // without an edit, so whatever shows up on them afterwards came from the paste.
    model->copySettings();
    model->setSelection({id("b.jpg"), id("c.jpg")});
    model->setSelectedID(id("b.jpg"));
    // Stored before the sheet is built, because the starting ticks are the available parts less
    // the remembered ones: {whiteBalance, light, curve} without light leaves {whiteBalance,
    // curve}.
    settings->setValue(PartsChoice::memoryKey, QStringList{"light"});
    SettingsPartsSheet sheet(*model, PartsSheetMode::paste);
    EXPECT_EQ(sheet.available(), (RecipeParts{P::whiteBalance, P::light, P::curve}));
    EXPECT_EQ(sheet.ticked(), (RecipeParts{P::whiteBalance, P::curve}));
    sheet.setTicked({P::whiteBalance});
    ASSERT_TRUE(sheet.apply());
    // Applying stores the available parts that were left unticked. With just white balance ticked
    // those are curve and light, so curve joins the list and light stays on it.
    EXPECT_EQ(memory(), QStringList({"curve", "light"}));
    for (const char* name : {"b.jpg", "c.jpg"}) {
        EXPECT_EQ(model->recipe(id(name)).whiteBalance.temperature, 10);
        EXPECT_EQ(model->recipe(id(name)).tone.exposure, 0); // light was not ticked
    }
    // With nothing ticked apply() refuses and returns false, even though two photos are still
    // selected.
    sheet.setTicked({});
    EXPECT_FALSE(sheet.apply());
}

TEST_F(PartsSheetsTest, NothingCopiedPastesDefaultsAndCancelChangesNothing) {
    // The target carries a mask of its own, so that pasting an unset masks part has something to
    // remove.
    EditRecipe own = threeParts();
    own.masks.push_back(Mask::blank("radial"));
    focusWith(own, {"b.jpg"});
    settings->setValue(PartsChoice::memoryKey, QStringList{"masks"});
    // A copy of all recipes, compared after Cancel to show that opening the sheet and ticking a
    // box write nothing to the model.
    const auto recipes = model->recipes();
    {
        SettingsPartsSheetView view(*model, PartsSheetMode::paste);
        EXPECT_TRUE(view.sheet().available().empty()); // the default recipe sets nothing
        EXPECT_TRUE(view.sheet().ticked().empty());
        EXPECT_FALSE(view.actionButton()->isEnabled());
        EXPECT_FALSE(view.checklist()->allButton()->isEnabled()); // both sets empty
        EXPECT_FALSE(view.checklist()->noneButton()->isEnabled());
        EXPECT_EQ(view.checklist()->noteLabel(P::light)->text(), "nothing set");
        // A part the source leaves unset can still be ticked, and applying it then resets that
        // part on the target. The note therefore turns from "nothing set" into the clearing
        // warning, and this single tick is enough to enable the action button.
        view.checklist()->box(P::masks)->click();
        EXPECT_EQ(view.checklist()->noteLabel(P::masks)->text(), "will be cleared on the other photo");
        EXPECT_TRUE(view.actionButton()->isEnabled());
        view.cancelButton()->click();
    }
    EXPECT_EQ(model->recipes(), recipes);
    EXPECT_EQ(memory(), QStringList({"masks"}));
    {
        // The same steps on a new view, ended with the action button this time. Since Cancel
        // changed nothing, both views start from the same model and memory.
        SettingsPartsSheetView view(*model, PartsSheetMode::paste);
        view.checklist()->box(P::masks)->click();
        view.actionButton()->click();
    }
    EXPECT_TRUE(model->recipe(id("b.jpg")).masks.empty()); // cleared
    EXPECT_EQ(model->recipe(id("b.jpg")).tone.exposure, 1); // the rest stays
}

TEST_F(PartsSheetsTest, ChecklistRowsAndButtons) {
    const RecipeParts available{P::light};
    // Pairs a set of ticks with the note expected for curve, a part that is not available here.
    // The flag tells the warning about clearing (true) from the plain remark (false).
    const std::pair<RecipeParts, std::optional<PartsChecklist::Note>> notes[] = {
        {{}, PartsChecklist::Note{"nothing set", false}},
        {{P::curve}, PartsChecklist::Note{"will be cleared when applied", true}},
    };
    for (const auto& [ticked, note] : notes)
        EXPECT_EQ(PartsChecklist::note(P::curve, ticked, available, "will be cleared when applied"), note);
    // An available part carries no note, whether it is ticked or not, so the clearing text passed
    // in goes unused.
    EXPECT_EQ(PartsChecklist::note(P::light, {}, available, "x"), std::nullopt);
    EXPECT_EQ(PartsChecklist::note(P::light, {P::light}, available, "x"), std::nullopt);

    PartsChecklist list(available, RecipePart::allParts(), "help", "clears");
    RecipeParts owner{P::light};
    // The test plays the owner of the ticks: a click reports the new set through onChange, the
    // owner keeps it and hands it back with setTicked, which brings the boxes and the two buttons
    // in line with it.
    list.onChange = [&](const RecipeParts& parts) {
        owner = parts;
        list.setTicked(parts);
    };
    list.setTicked(owner);
    EXPECT_TRUE(list.box(P::light)->isChecked());
    // The help text sits on the row, the box's parent, and just for parts that are not available;
    // the row for light has an empty tooltip.
    EXPECT_EQ(list.box(P::curve)->parentWidget()->toolTip(), "help");
    EXPECT_EQ(list.box(P::light)->parentWidget()->toolTip(), "");
    list.allButton()->click();
    EXPECT_EQ(owner, RecipePart::allParts());
    EXPECT_FALSE(list.allButton()->isEnabled());
    list.noneButton()->click();
    EXPECT_TRUE(owner.empty());
    EXPECT_FALSE(list.noneButton()->isEnabled());
}

// With every part ticked on a photo that sets one, each unset part's row carries its warning and still
// shows its whole name; rows with and without a warning start at the same leading edge.
TEST_F(PartsSheetsTest, WarningsLeaveThePartNamesWhole) {
    EditRecipe light;
    light.tone.exposure = 1;
    focusWith(light, {"b.jpg"});
    SavePresetSheetView view(*model);
    view.sheet().setChoosing(true);
    view.sheet().setTicked(RecipePart::allParts());
    view.show();
    // Showing the view and running the event loop lets the layout settle. Before that, the widths,
    // heights and visibility read below would not be the ones a user sees.
    QCoreApplication::processEvents();
    int warnings = 0;
    for (const RecipePart& part : RecipePart::allCases()) {
        SCOPED_TRACE(part.title().toStdString());
        QCheckBox* box = view.checklist()->box(part);
        // A check box narrower than its size hint would cut off its title, which is what a long
        // warning beside it could cause.
        EXPECT_GE(box->width(), box->sizeHint().width());
        EXPECT_EQ(box->mapTo(view.checklist(), QPoint()).x(), 0);
        QLabel* note = view.checklist()->noteLabel(part);
        if (!note->isVisible()) continue;
        ++warnings;
        // The warning wraps, so the height it needs depends on the width it was given; less than
        // heightForWidth would hide its last lines.
        EXPECT_GE(note->height(), note->heightForWidth(note->width()));
        EXPECT_LT(note->geometry().right(), note->parentWidget()->width());
    }
    // Rows without a visible note skip the note checks, so this keeps the loop from passing with
    // hardly any warning examined.
    EXPECT_GT(warnings, 5);
}

// While the sheet stores everything, the first change that drops a part leaves just the parts the
// recipe sets, less the dropped one: with light and curve set, unticking curve gives {light}.
// Later changes are taken as they are, so adding white balance then gives {light, whiteBalance}
// although the recipe doesn't set it.
TEST_F(PartsSheetsTest, FirstUntickNarrowsToTheSetParts) {
    EditRecipe lightCurve;
    lightCurve.tone.exposure = 1;
    lightCurve.curves.rgb = {{0, 0}, {0.5, 0.6}, {1, 1}};
    EditRecipe lightMasks;
    lightMasks.tone.exposure = 1;
    lightMasks.masks.push_back(Mask::blank("radial"));
    struct Step {
        // A function of the current ticks rather than a fixed set, because a click too starts from
        // what the sheet shows at that moment.
        std::function<RecipeParts(const RecipeParts&)> change;
        RecipeParts expected;
    };
    // The returned function copies the part. It runs later from the table, when the parameter of
    // the outer call is long gone, so a captured reference would dangle.
    const auto without = [](P part) {
        return [part](const RecipeParts& t) {
            RecipeParts n = t;
            n.erase(part);
            return n;
        };
    };
    const auto with = [](P part) {
        return [part](const RecipeParts& t) {
            RecipeParts n = t;
            n.insert(part);
            return n;
        };
    };
    struct Case {
        const char* name;
        EditRecipe recipe;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"untick curve", lightCurve, {{without(P::curve), {P::light}}, {with(P::whiteBalance), {P::light, P::whiteBalance}}}},
        {"untick masks", lightMasks, {{without(P::masks), {P::light}}}},
        {"none first", lightCurve, {{[](const RecipeParts&) { return RecipeParts{}; }, {}}, {with(P::color), {P::color}}}},
        {"all after narrowing", lightCurve,
         {{without(P::curve), {P::light}}, {[](const RecipeParts&) { return RecipePart::allParts(); }, RecipePart::allParts()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focusWith(c.recipe, {"b.jpg"});
        // Each case needs its own sheet, as the narrowing applies just to one that still stores
        // all parts.
        SavePresetSheet sheet(*model);
        EXPECT_TRUE(sheet.storesAll());
        EXPECT_EQ(sheet.caption(), "Saves these adjustments (not the crop) so you can apply them to other photos.");
        for (const Step& step : c.steps) {
            sheet.setTicked(step.change(sheet.ticked()));
            EXPECT_EQ(sheet.ticked(), step.expected);
        }
        // The caption has to follow the sheet's state after the last step, whichever way that step
        // went, so the expected sentence is picked by storesAll().
        EXPECT_EQ(sheet.caption(), sheet.storesAll() ? "Saves these adjustments (not the crop) so you can apply them to other photos."
                                                    : "Applying this preset will change only what is ticked and leave the rest of a photo's edit alone. Never the crop.");
    }
}

TEST_F(PartsSheetsTest, SavingNamesTrimsAndAsksBeforeReplacing) {
    EditRecipe light;
    light.tone.exposure = 1;
    focusWith(light, {"b.jpg"});
    SavePresetSheetView view(*model);
    SavePresetSheet& sheet = view.sheet();
    // A name of spaces alone counts as empty: the button stays off, and save() refuses as well
    // when it is called without the button.
    QTest::keyClicks(view.nameField(), "   ");
    EXPECT_FALSE(view.saveButton()->isEnabled());
    EXPECT_FALSE(sheet.save());
    view.nameField()->clear();
    // QLineEdit::clear() emits textChanged but not textEdited, so the sheet's name is reset
    // directly and the test does not depend on which signal the view follows.
    sheet.setName(QString());
    QTest::keyClicks(view.nameField(), " Evening ");
    EXPECT_TRUE(view.saveButton()->isEnabled());
    EXPECT_FALSE(sheet.replaceQuestion());
    view.saveButton()->click();
    ASSERT_EQ(model->presets().back().name, "Evening");
    EXPECT_EQ(model->presets().back().parts, std::nullopt); // all parts

    // The same file again: asked, and Cancel keeps the sheet and the preset as they are.
    light.tone.exposure = 2;
    // The new exposure marks which save went through: the stored preset still reads 1 after Cancel
    // and reads 2 after Replace.
    model->setRecipe(light, id("b.jpg"));
    SavePresetSheet again(*model);
    again.setName("Evening");
    ASSERT_TRUE(again.replaceQuestion());
    const Alert question = *again.replaceQuestion();
    EXPECT_EQ(question.message, "Replace the preset \u201CEvening\u201D?");
    EXPECT_EQ(question.informativeText, "A preset with this name exists. Saving replaces it.");
    EXPECT_EQ(question.buttons, QStringList({"Replace", "Cancel"}));
    EXPECT_EQ(question.destructiveButton, 0);
    EXPECT_EQ(question.cancelButton, 1);
    // Scripted answers are indexes into the question's buttons, so 1 is Cancel and 0 is Replace.
    dialogs->answers = {1};
    EXPECT_FALSE(again.save());
    EXPECT_EQ(model->presets().back().recipe.tone.exposure, 1);
    dialogs->answers = {0};
    EXPECT_TRUE(again.save());
    EXPECT_EQ(model->presets().back().recipe.tone.exposure, 2);
    // Two alerts for two save() calls on an existing name. Neither the first save under a new name
    // nor the calls to replaceQuestion() put one on screen.
    EXPECT_EQ(dialogs->alerts.size(), 2);

    // "/" and ":" fold into the same file name; a built-in name never collides.
    SavePresetSheet folded(*model);
    // Saved after the sheet was built and still found, so the answer is not fixed when the sheet
    // opens.
    model->savePreset("a/b", std::nullopt);
    folded.setName("a:b");
    EXPECT_TRUE(folded.replaceQuestion());
    folded.setName(PresetStore::builtIns().front().name);
    EXPECT_FALSE(folded.replaceQuestion());
}

} // namespace
