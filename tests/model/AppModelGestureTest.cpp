#include "EditingTestSupport.h"

#include "model/EditController.h"
#include "model/EditSession.h"
#include "model/HealActions.h"
#include "model/MaskActions.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

class GestureTest : public EditingTest {
protected:
    void TearDown() override {
        controller.reset();
        heal.reset();
        masks.reset();
        session.reset();
        EditingTest::TearDown();
    }

    std::unique_ptr<EditSession> session;
    std::unique_ptr<EditController> controller;
    std::unique_ptr<MaskActions> masks;
    std::unique_ptr<HealActions> heal;
};

// A gesture still held when another photo is focused ends on the photo it began on, as a release there
// would: one undo step there holding what it wrote until then; what it writes afterwards reaches no photo,
// and the next photo's recipe, history and redo stay as they were. The next gesture works on the new photo.
TEST_F(GestureTest, AGestureAcrossAPhotoChangeEndsOnItsOwnPhoto) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg");
    session = std::make_unique<EditSession>(m);
    controller = std::make_unique<EditController>(m, *session);
    masks = std::make_unique<MaskActions>(m, *session);
    heal = std::make_unique<HealActions>(m, *session);

    // Both photos hold the same mask (as after a paste) and a spot, so a stray write would find its target.
    Mask shared = Mask::blank("brush");
    EditRecipe start;
    start.masks = {shared};
    start.spots = {Spot()};
    const QString maskID = shared.id;

    const RecipeKeyPath exposurePath{[](const EditRecipe& r) { return r.tone.exposure; },
                                     [](EditRecipe& r, double v) { r.tone.exposure = v; }};
    const auto maskWith = [this, maskID](double feather) {
        Mask mask = *model->currentRecipe().mask(maskID);
        mask.feather = feather;
        return mask;
    };
    struct Case {
        const char* what;
        std::function<void()> begin;
        std::function<void(double)> write;
        std::function<double(const EditRecipe&)> read;
    };
    const Case cases[] = {
        {"slider", [&] { m.beginGesture(); }, [&](double v) { m.setRecipeValue(v, exposurePath); },
         [](const EditRecipe& r) { return r.tone.exposure; }},
        {"crop handle", [&] { controller->checkpoint(); },
         [&](double v) { controller->setCrop(CropRect{v / 10, 0, 0.5, 0.5}); },
         [](const EditRecipe& r) { return r.geometry.crop.x * 10; }},
        {"heal spot", [&] { controller->checkpoint(); },
         [&](double v) { controller->setSpots({Spot{v / 10, 0.5, 0.02, 0.2, 0.2}}); },
         [](const EditRecipe& r) { return r.spots.front().x * 10; }},
        {"brush stroke", [&] { controller->checkpoint(); }, [&](double v) { controller->setShapeMask(maskWith(v)); },
         [](const EditRecipe& r) { return r.masks.front().feather; }},
        {"gradient", [&] { controller->drawing(true); }, [&](double v) { controller->setShapeMask(maskWith(v)); },
         [](const EditRecipe& r) { return r.masks.front().feather; }},
        {"mask range", [&] { masks->beginShapeEdit(maskID); },
         [&](double v) { masks->write(maskID, &Mask::colorRange, v); },
         [](const EditRecipe& r) { return r.masks.front().colorRange; }},
        {"heal feather", [&] { heal->beginHealEdit(); },
         [&](double v) { heal->setHealValue(HealActions::Field::feather, v); },
         [](const EditRecipe& r) { return r.spots.front().feather; }},
        {"spot size", [&] { heal->beginEdit(); }, [&](double v) { heal->setSelectedSpotSize(0, v); },
         [](const EditRecipe& r) { return r.spots.front().radius * 100; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.setSelectedID(a);
        m.setRecipe(start, a);
        // The next photo has a step of its own, and a redo, that the stray drag must not touch.
        EditRecipe other = start;
        other.tone.exposure = 1.27;
        m.setSelectedID(b);
        m.setRecipe(start, b);
        m.pushUndo(b);
        m.setRecipe(other, b);
        m.pushUndo(b);
        other.tone.exposure = 1.5;
        m.setRecipe(other, b);
        m.undoEdit();
        const EditRecipe nextRecipe = m.recipe(b);
        const auto nextUndo = m.undoStack(b), nextRedo = m.redoStack(b);
        const auto nextHistory = m.historyEntries();
        m.setSelectedID(a);
        session->setSelectedMaskID(maskID);
        session->setSelectedSpot(0);
        const size_t steps = m.undoStack(a).size();

        c.begin();
        c.write(3);
        c.write(4);
        m.setSelectedID(b);
        // At worst the tools still aim at the same mask and spot.
        session->setSelectedMaskID(maskID);
        session->setSelectedSpot(0);
        c.write(6);
        c.write(7);

        EXPECT_DOUBLE_EQ(c.read(m.recipe(a)), 4);
        EXPECT_EQ(m.undoStack(a).size(), steps + 1);
        EXPECT_EQ(m.recipe(b), nextRecipe);
        EXPECT_EQ(m.undoStack(b), nextUndo);
        EXPECT_EQ(m.redoStack(b), nextRedo);
        EXPECT_EQ(m.historyEntries(), nextHistory);

        // The next gesture begins on the photo shown now.
        c.begin();
        c.write(5);
        EXPECT_DOUBLE_EQ(c.read(m.recipe(b)), 5);
        EXPECT_DOUBLE_EQ(c.read(m.recipe(a)), 4);

        // The gesture's own photo undoes it in one step.
        m.setSelectedID(a);
        m.undoEdit();
        EXPECT_EQ(m.recipe(a), start);
    }
}

} // namespace
