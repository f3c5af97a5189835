/*
 * Tests the mask actions, which change two things together: the mask list in the photo's recipe,
 * with its undo history, and the session's selected mask, shape being placed and overlay. The
 * largest test runs a table of actions, each from the same starting state, and compares both sides
 * afterwards. The others cover work without a focused photo, drags, the choice between a mask and
 * one of its shapes, and recipes with repeated ids or deep nesting. An action on an id that is not
 * in the recipe must leave recipe and history alone.
 */
#include "panel/MaskTestSupport.h"
#include "panel/MasksTab.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

using Role = MaskActions::Role;

class MaskActionsTest : public MaskTest {};

// What the session should hold after an action: the selected mask, the shape being placed and
// whether the overlay shows.
struct Expected {
    std::optional<QString> selected;
    std::optional<QString> placing;
    bool overlay;
};

// Each action from the same start: the first mask selected with its first added shape being placed, the
// overlay hidden, and one step to redo. A change is one undo step (redo gone) that one Undo takes back; an
// action that changes nothing keeps the history and its redo.
TEST_F(MaskActionsTest, EachActionChangesTheListAndTheSessionAsOneStep) {
    // Ids are copied out before any action runs, because positions in the list shift when masks
    // are added or deleted.
    const QString first = mask(0).id, sky = mask(1).id, linear = mask(2).id;
    const QString placed = mask(0).plus[0].id, otherShape = mask(0).plus[1].id;
    const Mask deeperSky = MasksTab::quickFixMask(MasksTab::quickFixes()[4]);
    struct Case {
        const char* name;
        // Runs the action under test; it refers to the test's locals, which outlive the table.
        std::function<void()> act;
        // Says whether the action must cost exactly one undo step; if not, recipe, undo and redo
        // must all stay as they were.
        bool step;
        // Looks at the changed recipe; left null for actions that take no step.
        std::function<void(const EditRecipe&)> check;
        // Computed from the recipe after the action, since the id of an added mask or shape is not
        // known beforehand.
        std::function<Expected(const EditRecipe&)> expected;
    };
    // The session exactly as each case sets it up, for actions that should leave it alone.
    const Expected unchanged{first, placed, false};
    auto same = [=](const EditRecipe&) { return unchanged; };
    const QList<Case> cases{
        {"add", [&] { actions->addMask("brush"); }, true,
         [](const EditRecipe& r) { ASSERT_EQ(r.masks.size(), 4u); EXPECT_EQ(r.masks[3].kind, "brush"); },
         [](const EditRecipe& r) { return Expected{r.masks.back().id, std::nullopt, true}; }},
        {"quick fix", [&] { actions->applyQuickFix(deeperSky); }, true,
         [](const EditRecipe& r) { ASSERT_EQ(r.masks.size(), 4u); EXPECT_EQ(r.masks[3].name, "Deeper sky"); EXPECT_EQ(r.masks[3].exposure, -0.4); },
         [](const EditRecipe& r) { return Expected{r.masks.back().id, std::nullopt, false}; }},
        {"remove all", [&] { actions->removeAllMasks(); }, true,
         [](const EditRecipe& r) { EXPECT_TRUE(r.masks.empty()); },
         [](const EditRecipe&) { return Expected{std::nullopt, std::nullopt, false}; }},
        {"select another", [&] { actions->selectMask(sky); }, false, nullptr,
         [=](const EditRecipe&) { return Expected{sky, std::nullopt, true}; }},
        {"select the selected", [&] { actions->selectMask(first); }, false, nullptr,
         [](const EditRecipe&) { return Expected{std::nullopt, std::nullopt, true}; }},
        {"turn off", [&] { actions->toggleEnabled(sky); }, true,
         [=](const EditRecipe& r) { EXPECT_FALSE(r.mask(sky)->enabled); }, same},
        {"turn off a shape", [&] { actions->toggleEnabled(otherShape); }, true,
         [=](const EditRecipe& r) { EXPECT_FALSE(r.mask(otherShape)->enabled); }, same},
        {"reset sliders", [&] { actions->resetSliders(sky); }, true,
         [=](const EditRecipe& r) { EXPECT_FALSE(r.mask(sky)->hasAdjustments()); EXPECT_EQ(r.mask(sky)->name, "Sky"); }, same},
        {"reset sliders with nothing set", [&] { actions->resetSliders(linear); }, false, nullptr, same},
        {"duplicate", [&] { actions->duplicateMask(sky); }, true,
         [=](const EditRecipe& r) {
             // The copy goes directly after its original: with sky at index 1 it lands at 2 and
             // moves the linear mask to 3.
             ASSERT_EQ(r.masks.size(), 4u);
             EXPECT_EQ(r.masks[2].name, "Sky copy");
             EXPECT_NE(r.masks[2].id, sky);
             EXPECT_EQ(r.masks[3].id, linear);
         },
         [](const EditRecipe& r) { return Expected{r.masks[2].id, std::nullopt, false}; }},
        {"delete the selected", [&] { actions->deleteMask(first); }, true,
         [=](const EditRecipe& r) { ASSERT_EQ(r.masks.size(), 2u); EXPECT_FALSE(r.mask(first)); EXPECT_FALSE(r.mask(placed)); },
         [](const EditRecipe&) { return Expected{std::nullopt, std::nullopt, false}; }},
        {"delete another", [&] { actions->deleteMask(linear); }, true,
         [](const EditRecipe& r) { EXPECT_EQ(r.masks.size(), 2u); }, same},
        {"rename", [&] { actions->renameMask(sky, "Blue"); }, true,
         [=](const EditRecipe& r) { EXPECT_EQ(r.mask(sky)->name, "Blue"); }, same},
        {"rename to the same name", [&] { actions->renameMask(sky, "Sky"); }, false, nullptr, same},
        {"add a shape", [&] { actions->addShape(first, "radial", Role::minus); }, true,
         [=](const EditRecipe& r) { ASSERT_EQ(r.mask(first)->minus.size(), 2u); EXPECT_TRUE(r.mask(first)->minus[1].isUnplaced()); },
         [=](const EditRecipe& r) { return Expected{first, r.mask(first)->minus[1].id, true}; }},
        {"place the mask itself", [&] { actions->placeShape(std::nullopt); }, false, nullptr,
         [=](const EditRecipe&) { return Expected{first, std::nullopt, true}; }},
        {"remove the shape being placed", [&] { actions->removeShape(first, placed); }, true,
         [=](const EditRecipe& r) { EXPECT_EQ(r.mask(first)->plus.size(), 1u); },
         [=](const EditRecipe&) { return Expected{first, std::nullopt, false}; }},
        {"remove another shape", [&] { actions->removeShape(first, otherShape); }, true,
         [=](const EditRecipe& r) { ASSERT_EQ(r.mask(first)->plus.size(), 1u); EXPECT_EQ(r.mask(first)->plus[0].id, placed); }, same},
        {"invert", [&] { actions->setFlag(linear, MaskActions::Flag::invert, true); }, true,
         [=](const EditRecipe& r) { EXPECT_TRUE(r.mask(linear)->invert); }, same},
        {"follow edges already on", [&] { actions->setFlag(sky, MaskActions::Flag::refine, true); }, false, nullptr, same},
        {"person", [&] { actions->setPerson(sky, 2); }, true,
         [=](const EditRecipe& r) { EXPECT_EQ(r.mask(sky)->person, 2); }, same},
        {"clear paint without paint", [&] { actions->clearPaint(placed); }, false, nullptr, same},
        // A mask that is gone: nothing written, no step.
        {"turn off a gone mask", [&] { actions->toggleEnabled("gone"); }, false, nullptr, same},
        {"rename a gone mask", [&] { actions->renameMask("gone", "x"); }, false, nullptr, same},
        {"duplicate a gone mask", [&] { actions->duplicateMask("gone"); }, false, nullptr, same},
        {"delete a gone mask", [&] { actions->deleteMask("gone"); }, false, nullptr, same},
        {"add a shape to a gone mask", [&] { actions->addShape("gone", "brush", Role::plus); }, false, nullptr, same},
        {"reset a gone mask's group", [&] { actions->editMask("gone", [](Mask& m) { m.exposure = 0; }); }, false, nullptr, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setRecipe(start_, a);
        // One step to redo, so that a step taken shows by its loss.
        model->pushUndo(a);
        EditRecipe later = start_;
        later.tone.exposure = 1;
        model->setRecipe(later, a);
        model->undoEdit();
        ASSERT_EQ(recipe(), start_);
        // Counted after the preparation, so only the action's own step can show in the difference.
        const qsizetype undoBefore = undos();
        ASSERT_EQ(redos(), 1);
        // Set again for every case, since earlier actions change the selection, the shape being
        // placed and the overlay.
        session->setSelectedMaskID(first);
        session->setPlacingShapeID(placed);
        session->setShowMaskOverlay(false);

        c.act();
        // Kept as a copy, because the undo below puts the model's recipe back.
        const EditRecipe after = recipe();
        const Expected want = c.expected(after);
        EXPECT_EQ(session->selectedMaskID(), want.selected);
        EXPECT_EQ(session->placingShapeID(), want.placing);
        EXPECT_EQ(session->showMaskOverlay(), want.overlay);
        if (c.step) {
            EXPECT_NE(after, start_);
            if (c.check) c.check(after);
            EXPECT_EQ(undos(), undoBefore + 1);
            // A new step discards what could be redone, so the count falls from 1 to 0.
            EXPECT_EQ(redos(), 0);
            model->undoEdit();
            EXPECT_EQ(recipe(), start_);
        } else {
            EXPECT_EQ(after, start_);
            EXPECT_EQ(undos(), undoBefore);
            EXPECT_EQ(redos(), 1);
        }
        model->setRecipe(start_, a);
    }
}

// Adding a mask with no photo focused still selects an id, ends cropping and shows the overlay,
// but no recipe receives the mask. The calls that follow must be equally without effect on the
// photo that was focused before.
TEST_F(MaskActionsTest, WithoutAFocusedPhotoOnlyTheSessionChanges) {
    model->setSelectedID(std::nullopt);
    session->setCropping(true);
    actions->addMask("radial");
    EXPECT_EQ(model->recipe(a), start_);
    EXPECT_TRUE(model->undoStack(a).empty());
    EXPECT_TRUE(session->selectedMaskID());
    EXPECT_FALSE(session->cropping());
    EXPECT_TRUE(session->showMaskOverlay());

    const QString sky = mask(1).id;
    actions->beginMaskChange(sky);
    actions->write(sky, &Mask::exposure, 2);
    actions->removeAllMasks();
    actions->renameMask(sky, "x");
    EXPECT_EQ(model->recipe(a), start_);
    EXPECT_TRUE(model->undoStack(a).empty());
}

TEST_F(MaskActionsTest, AddingMakesABlankMaskAndEndsCropAndHealing) {
    session->setHealing(true);
    session->setCropping(true);
    actions->addMask("linear");
    // A new mask goes to the end of the list, unplaced and without a name of its own.
    const Mask added = recipe().masks.back();
    EXPECT_TRUE(added.isUnplaced());
    EXPECT_TRUE(added.name.isEmpty());
    EXPECT_FALSE(session->cropping());
    EXPECT_FALSE(session->healing());
    // The same Quick Fix twice: two masks of one name, the second selected.
    const Mask fix1 = MasksTab::quickFixMask(MasksTab::quickFixes()[0]);
    // Built by a second call, not copied from the first, so the two share a name but have
    // different ids and can be selected apart.
    const Mask fix2 = MasksTab::quickFixMask(MasksTab::quickFixes()[0]);
    actions->applyQuickFix(fix1);
    actions->applyQuickFix(fix2);
    const auto masks = recipe().masks;
    EXPECT_EQ(masks[masks.size() - 2].name, masks.back().name);
    EXPECT_NE(masks[masks.size() - 2].id, masks.back().id);
    EXPECT_EQ(session->selectedMaskID(), masks.back().id);
}

TEST_F(MaskActionsTest, ADragIsOneStepAndShowsOrHidesTheOverlay) {
    const QString sky = mask(1).id;
    // The last argument is the value to return when the mask is not found: sky gives its own 0.5,
    // while the missing id gives back 100.
    EXPECT_EQ(actions->value(sky, &Mask::exposure, 0), 0.5);
    EXPECT_EQ(actions->value("gone", &Mask::amount, 100), 100);
    EXPECT_EQ(actions->value("gone", &Mask::lumaMax, 100), 100);

    const qsizetype before = undos();
    actions->beginMaskChange(sky);
    // All three writes belong to the step begun above, and the recipe ends at the last value, 0.3.
    for (double v : {0.1, 0.2, 0.3}) actions->write(sky, &Mask::exposure, v);
    EXPECT_EQ(undos(), before + 1);
    // Beginning a change of the adjustments hides the overlay, while beginning a shape edit
    // further down shows it again.
    EXPECT_FALSE(session->showMaskOverlay());
    EXPECT_EQ(recipe().mask(sky)->exposure, 0.3);

    actions->beginShapeEdit(sky);
    actions->write(sky, &Mask::feather, 70);
    EXPECT_EQ(undos(), before + 2);
    EXPECT_TRUE(session->showMaskOverlay());
    // Two undos for two drags: the first takes back the feather, the second the exposure.
    model->undoEdit();
    model->undoEdit();
    EXPECT_EQ(recipe(), start_);

    // A drag on a mask that is gone: no step, nothing written, redo kept.
    const qsizetype redo = redos();
    actions->beginMaskChange("gone");
    actions->write("gone", &Mask::exposure, 1);
    EXPECT_EQ(recipe(), start_);
    // An equal redo count shows that the begin took no step either, as a new one would have
    // emptied the redo stack.
    EXPECT_EQ(redos(), redo);
}

TEST_F(MaskActionsTest, WhilePlacingAShapeTheToolsEditItAndTheGroupsTheMask) {
    const Mask& first = mask(0);
    // With no shape being placed the target is the mask itself, and with the id of one of its
    // shapes it is that shape.
    EXPECT_EQ(MaskActions::target(first, std::nullopt).id, first.id);
    EXPECT_EQ(MaskActions::target(first, first.intersect[0].id).id, first.intersect[0].id);
    EXPECT_EQ(MaskActions::target(first, mask(1).id).id, first.id); // another mask's id: the mask itself

    session->setSelectedMaskID(first.id);
    actions->placeShape(first.minus[0].id);
    // Resolved from the session as the panel's tools would need it: the subtracting shape is being
    // placed, so it becomes the target.
    const Mask target = MaskActions::target(recipe().masks[0], session->placingShapeID());
    actions->beginShapeEdit(target.id);
    actions->write(target.id, &Mask::lumaMin, 20);
    actions->beginMaskChange(first.id);
    actions->write(first.id, &Mask::shadows, 30);
    const Mask after = recipe().masks[0];
    // The luminance limit went to the shape and the shadows to the mask. Each is also checked on
    // the other one, where it must still be 0.
    EXPECT_EQ(after.minus[0].lumaMin, 20);
    EXPECT_EQ(after.lumaMin, 0);
    EXPECT_EQ(after.shadows, 30);
    EXPECT_EQ(after.minus[0].shadows, 0);
}

TEST_F(MaskActionsTest, RecipesFromFilesWithRepeatedIdsOrDeepNestingAreSafe) {
    // The same id twice: the first in tree order is the one edited; deleting removes every top-level copy.
    Mask twin("sky");
    EditRecipe recipe;
    // The copies share one id and can be told apart only by position and name.
    recipe.masks = {twin, twin};
    recipe.masks[1].name = "second";
    model->setRecipe(recipe, a);
    actions->renameMask(twin.id, "first");
    EXPECT_EQ(this->recipe().masks[0].name, "first");
    EXPECT_EQ(this->recipe().masks[1].name, "second");
    actions->duplicateMask(twin.id);
    EXPECT_EQ(this->recipe().masks.size(), 3u);
    // The copy of the first twin is inserted at index 1, between the two, and is named after the
    // renamed original.
    EXPECT_EQ(this->recipe().masks[1].name, "first copy");
    actions->deleteMask(twin.id);
    // Both twins go and the duplicate stays, because it was given an id of its own.
    EXPECT_EQ(this->recipe().masks.size(), 1u);

    // A file nesting shapes a hundred deep, the innermost of a kind this version does not know.
    QByteArray json = R"({"id":"deepest","kind":"whatever"})";
    // Each pass wraps the text so far as the only added shape of a new brush mask, so the
    // outermost ends up as m99.
    for (int i = 0; i < 100; ++i)
        json = R"({"id":"m)" + QByteArray::number(i) + R"(","kind":"brush","plus":[)" + json + "]}";
    recipe = EditRecipe::fromJSON(R"({"masks":[)" + json + "]}");
    model->setRecipe(recipe, a);
    const EditRecipe stored = this->recipe();
    // Only a surviving outermost mask is required here; how many levels the reader keeps is left
    // open.
    ASSERT_FALSE(stored.masks.empty());
    actions->selectMask(stored.masks[0].id);
    // Select, switch off and add a shape are run on the outermost mask to show that ordinary edits
    // still work on such a recipe.
    actions->toggleEnabled(stored.masks[0].id);
    actions->addShape(stored.masks[0].id, "radial", Role::intersect);
    EXPECT_FALSE(this->recipe().masks[0].enabled);
    // The added shape is now the one being placed, so the target is that shape, which has no
    // position yet.
    EXPECT_TRUE(MaskActions::target(this->recipe().masks[0], session->placingShapeID()).isUnplaced());
    // An unknown kind still gets a symbol instead of an empty name.
    EXPECT_EQ(MasksTab::maskKindSymbol(Mask("whatever")), "person.crop.square");
}

} // namespace
