/*
 * Runs crop edits through CropActions and through the CropPanel widgets, and checks the recipe
 * they leave and the undo steps they take. Most tests focus a photo with show, store a starting
 * recipe, act, then compare current() and undos(). Level and Upright measure in the background, so
 * those tests hold, release or fail the render by hand and wait until measuring() clears. A panel
 * is built on the same model and session as the fixture's actions, so an edit or flag set through
 * either is seen by both.
 */
#include "panel/EditPanelTestSupport.h"

#include "controls/SliderRow.h"
#include "model/AppModel.h"
#include "model/CropActions.h"
#include "model/Settings.h"
#include "panel/CropPanel.h"
#include "panel/CustomRatioRow.h"
#include "recipe/CropShape.h"
#include "render/LevelAngle.h"
#include "render/RefitCrop.h"
#include "support/TestImages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Compares within 1e-9 because expected values such as 1.0 / 6 and results such as 1 - x - width
// are rounded in floating point.
void expectCrop(const CropRect& crop, const CropRect& expected) {
    EXPECT_NEAR(crop.x, expected.x, 1e-9);
    EXPECT_NEAR(crop.y, expected.y, 1e-9);
    EXPECT_NEAR(crop.width, expected.width, 1e-9);
    EXPECT_NEAR(crop.height, expected.height, 1e-9);
}

// Bright sky over dark ground, the horizon through the centre tilted by degrees.
Image horizon(double degrees) {
    const double t = degrees * std::numbers::pi / 180;
    // The callback gives one value per pixel and channel: channel 3 is opaque, the other three
    // share one grey.
    return makeImage(900, 600, [t](int x, int y, int c) {
        if (c == 3) return 1.0f;
        // Signed distance in pixels from the line through (450, 300), positive on the ground side;
        // 0.5 moves to the pixel's centre, and the cosine turns a vertical gap into a
        // perpendicular one. At 4 degrees the line is about 31 pixels higher at the right edge
        // than in the centre, as tan 4° × 450 is 31.5.
        const double below = ((y + 0.5 - 300) + std::tan(t) * (x + 0.5 - 450)) * std::cos(t);
        // A ramp one pixel wide softens the edge: a pixel centred on the line is half ground and
        // gets 0.35, midway between sky 0.6 and ground 0.1.
        const double ground = std::clamp(below + 0.5, 0.0, 1.0);
        return float(0.6 * (1 - ground) + 0.1 * ground);
    });
}

// Adds a CropActions to the edit panel fixture, on the same model and session the test reads back.
class CropTest : public EditPanelTest {
protected:
    void SetUp() override {
        EditPanelTest::SetUp();
        // Has to follow the base SetUp, because it dereferences the model and session.
        actions = std::make_unique<CropActions>(*model, *session);
    }
    void TearDown() override {
        // Goes before the base tears down, since it was built on the model and session.
        actions.reset();
        EditPanelTest::TearDown();
    }
    std::unique_ptr<CropActions> actions;
};

TEST_F(CropTest, ShapesFillTheFrameCentred) {
    struct Case {
        const char* photo;
        const char* key;
        CropRect expected;
    };
    // The side that reaches the frame first fills it and the other is centred. On the 1.5
    // landscape photo, 1:1 takes 1 / 1.5 = 2/3 of the width, leaving 1/6 on each side; 16:9 is
    // wider than the photo, so it keeps the full width and 1.5 / 1.778 = 0.844 of the height. On
    // the portrait photo, 3:2 keeps 0.667 / 1.5 = 0.444 of the height.
    const Case cases[] = {
        {"land.jpg", "1:1", {1.0 / 6, 0, 2.0 / 3, 1}},
        {"land.jpg", "16:9", {0, (1 - 1.5 / (16.0 / 9)) / 2, 1, 1.5 / (16.0 / 9)}},
        {"port.jpg", "3:2", {0, (1 - (2.0 / 3) / 1.5) / 2, 1, (2.0 / 3) / 1.5}},
        {"port.jpg", "original", {0, 0, 1, 1}},
        {"port.jpg", "4:5", {0, (1 - (2.0 / 3) / 0.8) / 2, 1, (2.0 / 3) / 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.photo) + " " + c.key);
        show(c.photo);
        EditRecipe start = current();
        // An off-centre rectangle that matches none of the expected ones, so a crop left untouched
        // cannot pass.
        start.geometry.crop = {0.3, 0.1, 0.2, 0.5};
        start.geometry.aspect = "free";
        store(start);
        // Read after store, so that only the steps of chooseAspect are counted.
        const qsizetype before = undos();
        actions->chooseAspect(c.key);
        EXPECT_EQ(current().geometry.aspect, c.key);
        expectCrop(current().geometry.crop, c.expected);
        EXPECT_EQ(undos(), before + 1); // key and rectangle are one step
        model->undoEdit();
        EXPECT_EQ(current(), start);
    }
    // Free keeps the rectangle.
    EditRecipe start = current();
    start.geometry.crop = {0.3, 0.1, 0.2, 0.5};
    start.geometry.aspect = "3:2";
    store(start);
    actions->chooseAspect("free");
    EXPECT_EQ(current().geometry.aspect, "free");
    EXPECT_EQ(current().geometry.crop, start.geometry.crop);
    // A frame aspect that is no positive number changes nothing.
    for (double bad : {0.0, -1.0, std::nan(""), double(INFINITY)}) actions->applyAspect("1:1", bad, 1.5);
    // The key would read 1:1 if one of those calls had gone through.
    EXPECT_EQ(current().geometry.aspect, "free");
}

TEST_F(CropTest, PresetRowsTurnWithAPortraitCrop) {
    show("land.jpg");
    EXPECT_FALSE(actions->portrait());
    EXPECT_EQ(actions->presetsShown(), CropShape::presets());
    EditRecipe free = current();
    // An unknown key is read as free, so the ratio and the orientation come from the rectangle
    // itself.
    free.geometry.aspect = "whatever";
    free.geometry.crop = {0, 0, 0.4, 1}; // 1.5 x 0.4 = 0.6
    store(free);
    EXPECT_EQ(actions->currentKey(), "free");
    EXPECT_NEAR(actions->shapeRatio(), 0.6, 1e-9);
    EXPECT_TRUE(actions->portrait());
    show("port.jpg");
    EXPECT_EQ(actions->currentKey(), "original");
    // This photo is taller than wide, so its uncropped original shape already counts as portrait.
    EXPECT_NEAR(actions->photoAspect(), 32.0 / 48, 1e-9);
    // Each preset pair is turned to put the smaller number first; 1:1 stays as it is.
    EXPECT_EQ(actions->presetsShown(),
              QStringList({"1:1", "4:5", "3:4", "5:7", "2:3", "10:16", "9:16", "1:2"}));
}

TEST_F(CropTest, CustomShapesAreRememberedNewestFirst) {
    show("land.jpg");
    EXPECT_TRUE(actions->customKeysShown().isEmpty());
    EditRecipe odd = current();
    odd.geometry.aspect = "7:3"; // not a preset: still a row of its own
    store(odd);
    EXPECT_EQ(actions->customKeysShown(), QStringList({"7:3"}));

    // Five keys go in and four stay: 7:3, the oldest, drops off the end.
    for (const char* key : {"7:3", "11:4", "5:1", "13:6", "17:9"}) actions->addCustomRatio(key);
    EXPECT_EQ(settings->textList("cropCustomRatios"), QStringList({"17:9", "13:6", "5:1", "11:4"}));
    EXPECT_EQ(current().geometry.aspect, "17:9");
    actions->addCustomRatio("9:16"); // a preset turned: applied, not remembered
    EXPECT_EQ(current().geometry.aspect, "9:16");
    EXPECT_EQ(settings->textList("cropCustomRatios").size(), 4);
    EXPECT_FALSE(settings->textList("cropCustomRatios").contains("9:16"));

    // The settings file writes a one-item list as plain text; other values read as no list.
    settings->setValue("cropCustomRatios", "7:3");
    EXPECT_EQ(settings->textList("cropCustomRatios"), QStringList({"7:3"}));
    settings->setValue("cropCustomRatios", 42);
    EXPECT_TRUE(settings->textList("cropCustomRatios").isEmpty());
    // One item that is not text makes the whole list read as empty; the valid 7:3 is not kept.
    settings->setValue("cropCustomRatios", QVariantList{"7:3", 5});
    EXPECT_TRUE(settings->textList("cropCustomRatios").isEmpty());
}

TEST_F(CropTest, TurnsFlipsAndReset) {
    show("land.jpg");
    EXPECT_FALSE(actions->canReset());
    EditRecipe start = current();
    start.geometry.crop = {0.125, 0.125, 0.375, 0.5}; // exact in binary: two flips give it back bit for bit
    start.geometry.horizontal = 20;
    start.geometry.offsetX = 10;
    start.geometry.straighten = 4;
    store(start);
    const qsizetype before = undos();
    actions->flip(true);
    const Geometry mirrored = current().geometry;
    EXPECT_TRUE(mirrored.flipH);
    // The new left edge is 1 - 0.125 - 0.375 = 0.5; the size stays.
    expectCrop(mirrored.crop, {0.5, 0.125, 0.375, 0.5});
    // Values that point sideways change sign with the mirror, or the picture would lean and shift
    // the wrong way after the flip.
    EXPECT_EQ(mirrored.horizontal, -20);
    EXPECT_EQ(mirrored.offsetX, -10);
    EXPECT_EQ(mirrored.straighten, -4);
    actions->flip(true);
    EXPECT_EQ(current(), start);
    actions->flip(false);
    EXPECT_TRUE(current().geometry.flipV);
    // The same mirror on the other axis: 1 - 0.125 - 0.5 = 0.375.
    expectCrop(current().geometry.crop, {0.125, 0.375, 0.375, 0.5});
    actions->flip(false);
    EXPECT_EQ(current(), start);
    // Each of the four flips is a step of its own, even those that restore the start.
    EXPECT_EQ(undos(), before + 4);

    actions->resetCrop();
    EXPECT_TRUE(current().geometry.isIdentity());
    EXPECT_FALSE(actions->canReset());
    actions->resetCrop(); // nothing to reset: no step
    EXPECT_EQ(undos(), before + 5);
    actions->rotate(true);
    EXPECT_TRUE(actions->canReset()); // a quarter turn alone
    for (int i = 0; i < 3; ++i) actions->rotate(true);
    // Four turns wrap round to 0, though each one still took an undo step.
    EXPECT_EQ(current().geometry.quarterTurns, 0);
    EXPECT_EQ(current().geometry.crop, CropRect::full());
    EXPECT_EQ(undos(), before + 9);
    actions->rotate(false);
    // A turn the other way from 0 wraps to 3, not to -1.
    EXPECT_EQ(current().geometry.quarterTurns, 3);
}

TEST_F(CropTest, RefittingSlidersKeepTheShapeWithoutAStepOfTheirOwn) {
    show("land.jpg");
    actions->chooseAspect("1:1");
    const Geometry before = current().geometry;
    const qsizetype steps = undos();
    actions->setGeometryValue(&Geometry::stretch, 40);
    Geometry expected = before;
    expected.stretch = 40;
    // The refit starts from the geometry before the change and uses the photo's 48 × 32 size. The
    // expected crop comes from the same function, so this checks that the slider applies it, not
    // the refit's own numbers.
    expected.crop = Renderer::refitCrop(before, expected, 48, 32);
    EXPECT_EQ(current().geometry, expected);
    EXPECT_EQ(actions->geometryValue(&Geometry::stretch), 40);
    EXPECT_EQ(undos(), steps);
}

TEST_F(CropTest, NoFocusedPhotoStoresNothing) {
    show("land.jpg");
    // A copy of all the recipes, so a write to a photo other than the last one shown would be
    // noticed too.
    const auto recipes = model->recipes();
    model->setSelectedID(std::nullopt);
    actions->chooseAspect("1:1");
    actions->addCustomRatio("7:3");
    actions->rotate(true);
    actions->flip(false);
    actions->resetCrop();
    actions->setGeometryValue(&Geometry::scale, 120);
    actions->beginEdit();
    EXPECT_EQ(model->recipes(), recipes);
}

TEST_F(CropTest, ShapeControlsWaitForTheOriginal) {
    model->setMode(AppModel::Mode::edit);
    // Stands in for the aspect until the original opens. The photo is really 32 × 48, about 0.667,
    // so a shape worked out from 1.5 would be wrong.
    model->setCropFrameAspect(1.5);
    model->setSelectedID(id("port.jpg")); // focused, its original not open yet
    CropPanel panel(*model, *session);
    panel.refresh();
    EXPECT_FALSE(actions->sourceOpen());
    EXPECT_EQ(actions->photoAspect(), 1.5); // the guess these controls must not act on
    const EditRecipe before = current();
    actions->chooseAspect("3:2");
    actions->addCustomRatio("7:3");
    actions->turnCropOnSide();
    actions->setGeometryValue(&Geometry::stretch, 30);
    actions->level();
    actions->upright();
    EXPECT_EQ(current(), before);
    // Level and Upright were refused outright, not started and then dropped.
    EXPECT_FALSE(actions->measuring());
    EXPECT_FALSE(panel.shapePicker()->isEnabled());
    EXPECT_FALSE(panel.turnButton()->isEnabled());
    for (const char* title : {"Stretch", "Scale", "X Offset", "Y Offset"}) EXPECT_FALSE(panel.slider(title)->isEnabled()) << title;
    // Straighten stays usable without the original, unlike the four sliders above.
    EXPECT_TRUE(panel.slider("Straighten")->isEnabled());
    EXPECT_FALSE(panel.button("Level")->isEnabled());
    EXPECT_FALSE(panel.button("Upright")->isEnabled());

    session->load(photo("port.jpg"));
    // Loading finishes later, so the test waits for the source and then lets the panel catch up
    // before reading its controls.
    ASSERT_TRUE(waitUntil([&] { return session->source() != nullptr; }));
    settleUI();
    EXPECT_TRUE(panel.shapePicker()->isEnabled());
    EXPECT_TRUE(panel.slider("Stretch")->isEnabled());
    EXPECT_TRUE(panel.button("Level")->isEnabled());
    EXPECT_EQ(panel.shapePicker()->currentText(), "Original");
    EXPECT_EQ(panel.shapePicker()->itemText(panel.shapePicker()->findData("4:5")), "4 : 5"); // portrait rows
}

TEST_F(CropTest, LevelMeasuresOffTheUIThreadAndAppliesOneStep) {
    show("land.jpg");
    // Whatever the measurement asks to have rendered, it gets the horizon tilted by 4 degrees.
    renders->answer = [] { return std::optional<Image>(horizon(4)); };
    renders->hold();
    const qsizetype before = undos();
    actions->level();
    // The button returned at once: the UI thread runs while the measurement waits.
    ASSERT_TRUE(waitUntil([&] { return renders->anyWaiting(); }));
    EXPECT_TRUE(actions->measuring());
    EXPECT_FALSE(actions->canMeasure());
    actions->upright(); // off while one runs
    renders->release();
    ASSERT_TRUE(waitUntil([&] { return !actions->measuring(); }));
    // Only a correction of plausible size is required; its sign and exact angle are not checked
    // here.
    EXPECT_NE(current().geometry.straighten, 0);
    EXPECT_LT(std::abs(current().geometry.straighten), 20);
    // One step for Level; the refused Upright adds none.
    EXPECT_EQ(undos(), before + 1);
    EXPECT_FALSE(session->levelFailed());
}

TEST_F(CropTest, ALateAnswerIsDroppedCaptionIncluded) {
    struct Case {
        const char* name;
        bool upright;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"level, another photo", false, [this] { show("port.jpg"); }},
        {"upright, another photo", true, [this] { show("port.jpg"); }},
        {"level, a new geometry", false, [this] { actions->rotate(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show("land.jpg");
        renders->failing = true; // it would find nothing, and still the caption must stay away
        renders->hold();
        c.upright ? actions->upright() : actions->level();
        ASSERT_TRUE(waitUntil([&] { return renders->anyWaiting(); }));
        c.meanwhile();
        // Taken after the interruption, so the comparison shows only what the late answer would
        // have changed.
        const auto after = model->recipes();
        renders->release();
        // A dropped answer must still end the measuring state, or canMeasure would stay false and
        // block later measurements.
        ASSERT_TRUE(waitUntil([&] { return !actions->measuring(); }));
        EXPECT_EQ(model->recipes(), after);
        EXPECT_FALSE(session->levelFailed());
        renders->failing = false;
        // Clears the geometry of the photo now focused, so that a turn made by a case does not
        // carry over.
        actions->resetCrop();
    }
}

TEST_F(CropTest, NothingFoundShowsTheCaption) {
    show("land.jpg");
    CropPanel panel(*model, *session);
    // The panel has to be on screen, because isVisible is false for a child of a hidden window
    // whatever the caption's own state.
    panel.show();
    settleUI();
    EXPECT_FALSE(panel.levelCaption()->isVisible());
    renders->failing = true;
    for (bool upright : {false, true}) {
        // Cleared on each pass, so Upright has to raise the flag itself and cannot pass on what
        // Level left.
        session->setLevelFailed(false);
        const EditRecipe before = current();
        upright ? panel.button("Upright")->click() : panel.button("Level")->click();
        // The click runs through the panel's own actions, so waiting on the fixture's alone could
        // end too early.
        ASSERT_TRUE(waitUntil([&] { return !actions->measuring() && !panel.actions().measuring(); }));
        settleUI();
        EXPECT_TRUE(session->levelFailed());
        EXPECT_TRUE(panel.levelCaption()->isVisible());
        EXPECT_EQ(panel.levelCaption()->text(), "Nothing clear enough to straighten to in this photo.");
        EXPECT_EQ(current(), before);
    }
}

// The ratio row on screen: the keyboard goes Width, Height, Set, and Return never reaches "Done".
TEST_F(CropTest, RatioRowTakesTheKeyboard) {
    show("land.jpg");
    session->setCropping(true);
    CropPanel panel(*model, *session);
    panel.resize(300, 900);
    panel.show();
    QApplication::setActiveWindow(&panel);
    // Fields get keyboard focus only in an active window, and the typing checks below depend on
    // that focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    settleUI();
    EXPECT_TRUE(panel.doneKeyActive());

    // Emits the signal a user's pick would send; setting the index from code does not emit
    // activated.
    panel.shapePicker()->activated(panel.shapePicker()->findData("custom…"));
    settleUI();
    CustomRatioRow* row = panel.ratioRow();
    ASSERT_TRUE(row);
    ASSERT_TRUE(waitUntil([&] { return model->typingInPanel(); }));
    EXPECT_EQ(row->focused(), CustomRatioRow::Field::width);
    // While a ratio field has the keyboard, Return belongs to the row and must not end cropping.
    EXPECT_FALSE(panel.doneKeyActive());
    EXPECT_FALSE(row->setButton()->isEnabled());

    // Spaces around the number and a decimal comma are accepted: this ends up as the 7.5 in the
    // key 7.5:3.
    QTest::keyClicks(row->widthField(), " 7,5 ");
    QTest::keyClick(row->widthField(), Qt::Key_Return);
    settleUI();
    EXPECT_EQ(row->focused(), CustomRatioRow::Field::height);
    EXPECT_TRUE(session->cropping());
    // Return in the width field only moves on to the height; no shape is stored until both are
    // given.
    EXPECT_EQ(current().geometry.aspect, "original");
    QTest::keyClick(row->heightField(), Qt::Key_Return); // no height yet: nothing happens
    settleUI();
    EXPECT_TRUE(panel.ratioRow());
    QTest::keyClicks(row->heightField(), "3");
    EXPECT_TRUE(row->setButton()->isEnabled());
    QTest::keyClick(row->heightField(), Qt::Key_Return);
    settleUI();
    EXPECT_EQ(current().geometry.aspect, "7.5:3");
    EXPECT_FALSE(panel.ratioRow());
    EXPECT_TRUE(session->cropping()); // Return set the shape, not Done
    ASSERT_TRUE(waitUntil([&] { return !model->typingInPanel(); }));

    // Cancel closes the row and gives the keyboard back.
    panel.shapePicker()->activated(panel.shapePicker()->findData("custom…"));
    settleUI();
    ASSERT_TRUE(waitUntil([&] { return model->typingInPanel(); }));
    panel.ratioRow()->cancelButton()->click();
    settleUI();
    EXPECT_FALSE(panel.ratioRow());
    EXPECT_FALSE(model->typingInPanel());

    // With no field in use, Return is Done.
    panel.button("Done")->setFocus();
    settleUI();
    EXPECT_TRUE(panel.doneKeyActive());
    // Sent to the panel, not to the focused Done button, so it is the panel's Return key that ends
    // cropping.
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_FALSE(session->cropping());
}

} // namespace
