#include "browser/BrowserTestSupport.h"
#include "controls/ColorWheel.h"
#include "controls/CurveEditor.h"
#include "controls/HistogramView.h"
#include "controls/MarkedSlider.h"
#include "controls/PanelSection.h"
#include "controls/SliderRow.h"
#include "model/AppModel.h"
#include "model/EditSession.h"
#include "model/PanelTab.h"
#include "model/Settings.h"
#include "panel/AdjustPanel.h"
#include "panel/AdjustPanelState.h"
#include "panel/CropPanel.h"
#include "panel/HealingPanel.h"
#include "panel/InfoTab.h"
#include "panel/LookPicker.h"
#include "panel/MasksTab.h"
#include "panel/PresetsTab.h"
#include "panel/SettingsBar.h"
#include "panel/VersionsHistoryTab.h"
#include "panel/PanelTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

using namespace lumivale;
using namespace lumivale::testing;
using Section = AdjustPanelRules::Section;

namespace {

// A model with two small photos, the first focused, and a panel on it whose session the test scripts.
class AdjustPanelTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        start();
        open(makeFolder("shoot", {"a.jpg", "b.jpg"}));
        a = id("a.jpg");
        b = id("b.jpg");
        model->setSelectedID(a);
        AdjustPanelState::Session calls;
        calls.measureNoise = [this](const EditRecipe&) {
            ++measures;
            promise = std::make_unique<QPromise<std::optional<AdjustPanelState::NoiseLevel>>>();
            promise->start();
            return promise->future();
        };
        calls.peek = [this](bool pressed, const std::function<void(EditRecipe&)>& change) {
            peeks.append(pressed);
            peekChange = change;
        };
        calls.setClipDrag = [this](std::optional<AdjustPanelState::ClipSide> side) { clipDrags.append(side); };
        state = std::make_unique<AdjustPanelState>(*model, calls);
        state->setSource(SourceFacts{});
        session = std::make_unique<EditSession>(*model);
        panel = std::make_unique<AdjustPanel>(*state, *session);
        panel->resize(300, 3000);
        panel->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        panel.reset();
        state.reset();
        session.reset();
        if (promise) promise->finish();
        BrowserTest::TearDown();
    }

    // Lets gathered refreshes run.
    void settleUI() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void answer(std::optional<AdjustPanelState::NoiseLevel> level) {
        promise->addResult(level);
        promise->finish();
        QTest::qWait(0);
        settleUI();
    }
    qsizetype undos(const QString& id) const { return qsizetype(model->undoStack(id).size()); }

    QString a, b;
    std::unique_ptr<AdjustPanelState> state;
    std::unique_ptr<EditSession> session;
    std::unique_ptr<AdjustPanel> panel;
    std::unique_ptr<QPromise<std::optional<AdjustPanelState::NoiseLevel>>> promise;
    int measures = 0;
    QList<bool> peeks;
    std::function<void(EditRecipe&)> peekChange;
    QList<std::optional<AdjustPanelState::ClipSide>> clipDrags;
};

} // namespace

TEST_F(AdjustPanelTest, ADragIsOneCheckpointAndAFewWrites) {
    SliderRow* exposure = panel->row(Section::light, "Exposure");
    ASSERT_NE(exposure, nullptr);
    MarkedSlider* slider = exposure->slider();
    const double w = slider->width();
    ASSERT_GT(w, 100);
    QSignalSpy writes(model.get(), &AppModel::recipesChanged);
    const qsizetype before = undos(a);
    press(slider, {w * 0.6, 8}, Qt::AltModifier);
    for (int i = 0; i < 200; ++i) move(slider, {w * 0.6 + i * 0.1, 8});
    release(slider, {w - 1, 8});
    EXPECT_EQ(undos(a), before + 1);
    EXPECT_LE(writes.count(), 3);
    EXPECT_DOUBLE_EQ(model->recipe(a).tone.exposure, 5);
    EXPECT_EQ(model->recipe(b).tone.exposure, 0);
    // Exposure dragged with Alt shows the highlight warning for the drag only.
    EXPECT_EQ(clipDrags, (QList<std::optional<AdjustPanelState::ClipSide>>{AdjustPanelState::ClipSide::high, std::nullopt}));
    settleUI();
    EXPECT_TRUE(panel->section(Section::light)->changed());
    EXPECT_TRUE(panel->resetAllButton()->isEnabled());
}

// A control held while another photo is focused lets go on the photo it began on: that photo keeps the
// value at the change as one undo step, the next photo keeps its recipe and history, and the control shows
// the next photo's value, holding nothing a later click could commit there.
TEST_F(AdjustPanelTest, AControlHeldAcrossAPhotoChangeEndsOnItsOwnPhoto) {
    // The same mask on both photos (as after a paste) and a spot each.
    const Mask shared = Mask::blank("color");
    EditRecipe start;
    start.masks = {shared};
    start.spots = {Spot()};
    const auto sliderTitled = [this](const QString& title) {
        return [this, title]() -> QWidget* {
            for (SliderRow* row : panel->findChildren<SliderRow*>())
                if (row->spec().title == title && row->isVisibleTo(panel.get())) return row->slider();
            return nullptr;
        };
    };
    const auto alongSlider = [](QWidget* w, double t) { return QPointF(w->width() * t, 8); };
    // How far the curve's points lie off the straight line, summed: 0 for an untouched curve.
    const auto bend = [](const QList<QPointF>& points) {
        double sum = 0;
        for (const QPointF& p : points) sum += p.y() - p.x();
        return sum;
    };
    const auto recipeBend = [bend](const EditRecipe& r) {
        QList<QPointF> points;
        for (const CurvePoint& p : AdjustPanelRules::curvePoints(r, AdjustPanelRules::CurveChannel::rgb))
            points.append({p.x, p.y});
        return bend(points);
    };
    struct Case {
        const char* what;
        std::function<void()> page;
        std::function<QWidget*()> find;
        // Where the pointer is at step t (0.3 at the press, 0.9 at the release).
        std::function<QPointF(QWidget*, double)> at;
        std::function<double(const EditRecipe&)> read;
        std::function<double(QWidget*)> shown;
    };
    const Case cases[] = {
        {"develop", [] {}, sliderTitled("Exposure"), alongSlider, [](const EditRecipe& r) { return r.tone.exposure; },
         [](QWidget* w) { return static_cast<MarkedSlider*>(w)->value(); }},
        {"crop", [this] { session->setCropping(true); }, sliderTitled("Straighten"), alongSlider,
         [](const EditRecipe& r) { return r.geometry.straighten; },
         [](QWidget* w) { return static_cast<MarkedSlider*>(w)->value(); }},
        {"healing", [this] { session->setHealing(true); session->setSelectedSpot(0); }, sliderTitled("Feather"),
         alongSlider, [](const EditRecipe& r) { return r.spots.front().feather; },
         [](QWidget* w) { return static_cast<MarkedSlider*>(w)->value(); }},
        {"mask kind", [this, &shared] { session->setPanelTab(PanelTab::masks); session->setSelectedMaskID(shared.id); },
         sliderTitled("Range"), alongSlider, [](const EditRecipe& r) { return r.masks.front().colorRange; },
         [](QWidget* w) { return static_cast<MarkedSlider*>(w)->value(); }},
        {"curve point", [this] { panel->section(Section::curve)->setOpen(true); },
         [this]() -> QWidget* { return panel->findChild<CurveEditor*>(); },
         // Pressed on the line's middle, then pulled up.
         [](QWidget* w, double t) {
             const QRectF box = static_cast<CurveEditor*>(w)->square();
             return box.topLeft() + QPointF(box.width() / 2, box.height() * (0.65 - t / 2));
         },
         recipeBend, [bend](QWidget* w) { return bend(static_cast<CurveEditor*>(w)->points()); }},
        {"colour wheel", [this] { panel->section(Section::colorGrading)->setOpen(true); },
         [this]() -> QWidget* { return panel->findChild<ColorWheel*>(QStringLiteral("Shadows")); },
         // From near the middle outwards to the right.
         [](QWidget* w, double t) {
             const QRectF disc = static_cast<ColorWheel*>(w)->discRect();
             return disc.center() + QPointF(disc.width() * (t - 0.25) / 1.5, 0);
         },
         [](const EditRecipe& r) { return r.grade.shadowAmount; },
         [](QWidget* w) { return static_cast<ColorWheel*>(w)->amount(); }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A start of its own on the first photo, so that its checkpoint is a new undo state.
        EditRecipe mine = start;
        mine.tone.contrast = ++round;
        model->setSelectedID(b);
        model->setRecipe(start, b);
        model->pushUndo(b);
        EditRecipe other = start;
        other.tone.exposure = 1.27;
        model->setRecipe(other, b);
        model->setSelectedID(a);
        model->setRecipe(mine, a);
        c.page();
        settleUI();
        const QPointer<QWidget> held = c.find();
        ASSERT_NE(held, nullptr);
        const EditRecipe next = model->recipe(b);
        const auto nextUndo = model->undoStack(b);
        const qsizetype steps = undos(a);

        press(held, c.at(held, 0.3));
        for (int i = 1; i <= 5; ++i) move(held, c.at(held, 0.3 + i * 0.05));
        const double atChange = c.shown(held);
        model->setSelectedID(b);
        // The panel follows the new photo while the pointer still holds the control.
        settleUI();
        if (held) {
            for (int i = 1; i <= 5; ++i) move(held, c.at(held, 0.55 + i * 0.05));
            release(held, c.at(held, 0.9));
        }
        settleUI();

        EXPECT_DOUBLE_EQ(c.read(model->recipe(a)), atChange);
        EXPECT_NE(c.read(model->recipe(a)), c.read(mine));
        EXPECT_EQ(undos(a), steps + 1);
        EXPECT_EQ(model->recipe(b), next);
        EXPECT_EQ(model->undoStack(b), nextUndo);
        if (held) {
            EXPECT_DOUBLE_EQ(c.shown(held), c.read(next));
        }
        session->setCropping(false);
        session->setHealing(false);
        session->setPanelTab(PanelTab::edit);
        settleUI();
    }
    // A click on the next photo's curve after such a drag adds its own point and nothing held from before.
    auto* curve = panel->findChild<CurveEditor*>();
    ASSERT_NE(curve, nullptr);
    const QRectF box = curve->square();
    const QPointF onLine = box.topLeft() + QPointF(box.width() / 4, box.height() * 3 / 4);
    press(curve, onLine);
    release(curve, onLine);
    settleUI();
    const auto points = AdjustPanelRules::curvePoints(model->recipe(b), AdjustPanelRules::CurveChannel::rgb);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points.back().x, 1);
    EXPECT_DOUBLE_EQ(points.back().y, 1);
}

TEST_F(AdjustPanelTest, WithoutAFocusedPhotoNothingIsStored) {
    model->setSelectedID(std::nullopt);
    settleUI();
    SliderRow* contrast = panel->row(Section::light, "Contrast");
    ASSERT_NE(contrast, nullptr);
    press(contrast->slider(), {10, 8});
    release(contrast->slider(), {200, 8});
    state->resetSection(Section::light);
    state->setMonochrome(true);
    panel->resetAllButton()->click();
    EXPECT_EQ(model->recipe(a), EditRecipe());
    EXPECT_EQ(undos(a), 0);
}

TEST_F(AdjustPanelTest, TypingSetsAndClearsTypingInPanelAlsoWhenTheRowGoes) {
    SliderRow* contrast = panel->row(Section::light, "Contrast");
    ASSERT_NE(contrast, nullptr);
    contrast->beginTyping();
    EXPECT_TRUE(model->typingInPanel());
    QTest::keyClick(contrast->field(), Qt::Key_Escape);
    EXPECT_FALSE(model->typingInPanel());
    // The section is closed from elsewhere while a value is typed: typing ends, nothing is committed.
    contrast->beginTyping();
    contrast->field()->setText("40");
    EXPECT_TRUE(model->typingInPanel());
    model->settings().setValue("panel.Light", false);
    settleUI();
    EXPECT_EQ(panel->section(Section::light)->content(), nullptr);
    EXPECT_FALSE(model->typingInPanel());
    EXPECT_EQ(model->recipe(a).tone.contrast, 0);
    model->settings().setValue("panel.Light", true);
    settleUI();
    EXPECT_NE(panel->row(Section::light, "Contrast"), nullptr);
}

TEST_F(AdjustPanelTest, TypedTextBelongsToThePhotoItWasTypedFor) {
    SliderRow* exposure = panel->row(Section::light, "Exposure");
    exposure->beginTyping();
    exposure->field()->setText("1.5");
    model->setSelectedID(b);
    settleUI();
    EXPECT_FALSE(model->typingInPanel());
    EXPECT_EQ(model->recipe(a).tone.exposure, 1.5);
    EXPECT_EQ(undos(a), 1);
    EXPECT_EQ(model->recipe(b).tone.exposure, 0);
    EXPECT_EQ(undos(b), 0);
    EXPECT_EQ(panel->row(Section::light, "Exposure")->value(), 0); // the field shows the new photo's value
    // Text that does not read is dropped.
    exposure = panel->row(Section::light, "Exposure");
    exposure->beginTyping();
    exposure->field()->setText("many");
    model->setSelectedID(a);
    settleUI();
    EXPECT_EQ(model->recipe(b), EditRecipe());
    EXPECT_EQ(panel->row(Section::light, "Exposure")->value(), 1.5);
}

TEST_F(AdjustPanelTest, RowsFollowTheRecipeWithoutDestroyingARowInUse) {
    SliderRow* vignette = panel->row(Section::effects, "Vignette");
    ASSERT_NE(vignette, nullptr);
    EXPECT_EQ(panel->row(Section::effects, "Midpoint"), nullptr);
    state->beginEdit();
    model->setRecipeValue(-20, AdjustPanelRules::effectsRows(EditRecipe())[3].path);
    settleUI();
    EXPECT_NE(panel->row(Section::effects, "Highlights"), nullptr);
    // While a row is being typed in, the section keeps its rows.
    SliderRow* feather = panel->row(Section::effects, "Feather");
    feather->beginTyping();
    model->setRecipeValue(0, AdjustPanelRules::effectsRows(EditRecipe())[3].path);
    settleUI();
    ASSERT_EQ(panel->row(Section::effects, "Feather"), feather);
    QTest::keyClick(feather->field(), Qt::Key_Escape);
    settleUI();
    EXPECT_EQ(panel->row(Section::effects, "Feather"), nullptr);
}

TEST_F(AdjustPanelTest, TheEyeAfterAnUndo) {
    state->oneShot([](EditRecipe& r) { r.color.saturation = 30; });
    settleUI();
    PanelSection* color = panel->section(Section::color);
    ASSERT_TRUE(color->changed());
    press(color->eye(), {5, 5});
    ASSERT_EQ(peeks, QList<bool>{true});
    EditRecipe shown = model->recipe(a);
    peekChange(shown);
    EXPECT_EQ(shown.color.saturation, 0);
    model->undoEdit();
    settleUI();
    EXPECT_FALSE(color->changed());
    EXPECT_EQ(peeks, (QList<bool>{true, false})); // ended once, though the section is no longer changed
    release(color->eye(), {5, 5});
    EXPECT_EQ(peeks.size(), 2);
}

TEST_F(AdjustPanelTest, PointColoursUpToEightRemoveAndUndo) {
    state->oneShot([](EditRecipe& r) {
        for (int i = 0; i < 7; ++i) r.points.push_back(PointColor({0.1 * i, 0.5, 0.5}));
    });
    settleUI();
    QWidget* dropper = panel->control(Section::pointColor, "eyedropper");
    ASSERT_NE(dropper, nullptr);
    EXPECT_TRUE(dropper->isEnabled());
    state->oneShot([](EditRecipe& r) { r.points.push_back(PointColor({1, 0, 0})); });
    settleUI();
    dropper = panel->control(Section::pointColor, "eyedropper");
    EXPECT_FALSE(dropper->isEnabled());
    const QString last = model->recipe(a).points.back().id;
    static_cast<QAbstractButton*>(panel->control(Section::pointColor, "chip:" + last))->click();
    settleUI();
    EXPECT_EQ(state->selectedPointID(), last);
    SliderRow* range = panel->row(Section::pointColor, "Range");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->value(), 50);
    static_cast<QPushButton*>(panel->control(Section::pointColor, "remove"))->click();
    settleUI();
    EXPECT_EQ(model->recipe(a).points.size(), 7u);
    EXPECT_EQ(state->selectedPointID(), std::nullopt);
    EXPECT_TRUE(panel->control(Section::pointColor, "eyedropper")->isEnabled());
    model->undoEdit();
    settleUI();
    EXPECT_EQ(model->recipe(a).points.size(), 8u);
    EXPECT_EQ(state->selectedPointID(), std::nullopt); // the entry comes back, not its selection
    EXPECT_EQ(panel->row(Section::pointColor, "Range"), nullptr);
}

TEST_F(AdjustPanelTest, DenoiseAutoOutcomes) {
    // A clean photo: amount 0, coarse grain off, one undo step, the clean note.
    state->oneShot([](EditRecipe& r) { r.detail.denoiseClumps = true; });
    const qsizetype before = undos(a);
    state->measureNoiseAuto();
    EXPECT_TRUE(state->denoiseBusy());
    state->measureNoiseAuto(); // one at a time
    EXPECT_EQ(measures, 1);
    answer(AdjustPanelState::NoiseLevel{0, false});
    EXPECT_FALSE(state->denoiseBusy());
    EXPECT_EQ(state->denoiseNote(), QStringLiteral("This photo is clean: nothing to remove."));
    EXPECT_FALSE(model->recipe(a).detail.denoiseClumps);
    EXPECT_EQ(undos(a), before + 1);
    // A level: set with its coarse flag, the user's refinements kept, the note cleared.
    state->oneShot([](EditRecipe& r) { r.detail.denoiseDetail = 70; });
    state->measureNoiseAuto();
    EXPECT_EQ(state->denoiseNote(), std::nullopt);
    answer(AdjustPanelState::NoiseLevel{42, true});
    EXPECT_EQ(model->recipe(a).detail.denoise, 42);
    EXPECT_TRUE(model->recipe(a).detail.denoiseClumps);
    EXPECT_EQ(model->recipe(a).detail.denoiseDetail, 70);
    EXPECT_EQ(state->denoiseNote(), std::nullopt);
    settleUI();
    EXPECT_NE(panel->control(Section::denoise, "coarseGrain"), nullptr);
    // Nothing measured: the note, no change, no step.
    const EditRecipe kept = model->recipe(a);
    const qsizetype steps = undos(a);
    state->measureNoiseAuto();
    answer(std::nullopt);
    EXPECT_EQ(state->denoiseNote(), QStringLiteral("Couldn't read this photo."));
    EXPECT_EQ(model->recipe(a), kept);
    EXPECT_EQ(undos(a), steps);
    // The photo switched meanwhile: neither photo changes.
    state->measureNoiseAuto();
    model->setSelectedID(b);
    answer(AdjustPanelState::NoiseLevel{60, false});
    EXPECT_EQ(state->denoiseNote(), QStringLiteral("Couldn't read this photo."));
    EXPECT_EQ(model->recipe(a), kept);
    EXPECT_EQ(model->recipe(b), EditRecipe());
    settleUI();
    EXPECT_EQ(static_cast<QLabel*>(panel->control(Section::denoise, "note"))->text(), QStringLiteral("Couldn't read this photo."));
}

TEST_F(AdjustPanelTest, DenoiseAutoAfterThePanelClosedIsDropped) {
    state->measureNoiseAuto();
    panel.reset();
    state.reset();
    promise->addResult(AdjustPanelState::NoiseLevel{50, true});
    promise->finish();
    QTest::qWait(0);
    settleUI();
    EXPECT_EQ(model->recipe(a), EditRecipe());
    EXPECT_EQ(undos(a), 0);
}

TEST_F(AdjustPanelTest, ResetAllDropsSavedVersionsAndUndoBringsThemBack) {
    state->oneShot([](EditRecipe& r) { r.tone.exposure = 1; });
    model->saveVersion();
    settleUI();
    ASSERT_FALSE(model->recipe(a).snapshots.empty());
    panel->resetAllButton()->click();
    settleUI();
    EXPECT_EQ(model->recipe(a), EditRecipe());
    EXPECT_FALSE(panel->resetAllButton()->isEnabled());
    model->undoEdit();
    EXPECT_FALSE(model->recipe(a).snapshots.empty());
    EXPECT_EQ(model->recipe(a).tone.exposure, 1);
}

TEST_F(AdjustPanelTest, SectionsShowWhatTheRecipeAndSourceAllow) {
    // A bitmap: no Preset menu, no Kelvin read-out, no Color noise, no Lens correction.
    EXPECT_EQ(panel->control(Section::whiteBalance, "preset"), nullptr);
    EXPECT_FALSE(panel->section(Section::whiteBalance)->trailingLabel()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->row(Section::denoise, "Color noise"), nullptr);
    EXPECT_EQ(panel->control(Section::detail, "lensCorrection"), nullptr);
    SourceFacts raw;
    raw.isRaw = raw.supportsColorNoise = raw.supportsLensCorrection = true;
    raw.asShotTemperature = 5000;
    raw.asShotTint = 5;
    raw.properties.insert("{Exif}", QVariantMap{{"FNumber", 8.0}, {"ExposureTime", 0.004}});
    state->setSource(raw);
    settleUI();
    EXPECT_NE(panel->control(Section::whiteBalance, "preset"), nullptr);
    EXPECT_NE(panel->row(Section::denoise, "Raw noise reduction"), nullptr);
    EXPECT_NE(panel->control(Section::detail, "lensCorrection"), nullptr);
    EXPECT_EQ(panel->cameraLabel()->text(), "f/8.0    1/250");
    // Keys in help texts read as this desktop names them.
    EXPECT_TRUE(panel->control(Section::light, "auto")->toolTip().contains("(Ctrl+U)"));
    EXPECT_EQ(panel->section(Section::whiteBalance)->trailingLabel()->text(), QStringLiteral("5000 K · as shot"));
    state->applyWhiteBalancePreset(AdjustPanelRules::whiteBalancePresets().first());
    settleUI();
    EXPECT_EQ(model->recipe(a).whiteBalance.temperature, 11);
    EXPECT_EQ(model->recipe(a).whiteBalance.tint, 3);
    EXPECT_EQ(panel->section(Section::whiteBalance)->trailingLabel()->text(), QStringLiteral("5500 K"));
    // The mixer's rows edit the mode's list.
    state->setMixer(AdjustPanelRules::MixerMode::hue);
    settleUI();
    SliderRow* aqua = panel->row(Section::colorMixer, "Aqua");
    ASSERT_NE(aqua, nullptr);
    aqua->beginTyping();
    aqua->field()->setText("25");
    aqua->submit();
    EXPECT_EQ(model->recipe(a).hsl.hue[4], 25);
    EXPECT_EQ(model->recipe(a).hsl.saturation[4], 0);
    // Black and white hides Vibrance and Saturation.
    state->setMonochrome(true);
    settleUI();
    EXPECT_EQ(panel->row(Section::color, "Vibrance"), nullptr);
}

// Stepping to a photo with a camera line, changing a section and a job starting move no control.
TEST_F(AdjustPanelTest, ControlsStayPutWhileSteppingChangingAndRunningJobs) {
    const auto top = [&](QWidget* w) { return w->mapTo(panel->widget(), QPoint()).y(); };
    const int light = top(panel->section(Section::light));
    const int exposure = top(panel->row(Section::light, "Exposure"));
    EXPECT_EQ(panel->cameraLabel()->text(), "");
    SourceFacts camera;
    camera.properties.insert("{Exif}", QVariantMap{{"ISOSpeedRatings", QVariantList{400}}, {"FNumber", 2.8}});
    state->setSource(camera);
    settleUI();
    EXPECT_EQ(panel->cameraLabel()->text(), "ISO 400    f/2.8");
    EXPECT_EQ(top(panel->section(Section::light)), light);
    state->oneShot([](EditRecipe& r) { r.tone.exposure = 1; });
    settleUI();
    ASSERT_TRUE(panel->section(Section::light)->changed());
    EXPECT_EQ(top(panel->row(Section::light, "Exposure")), exposure);

    // A job's status is one line beside its button, shortened where it does not fit.
    const int detail = top(panel->section(Section::detail));
    const QString status = QStringLiteral("AI Denoise: photo 12 of 120, 39%");
    model->setMerging(status);
    settleUI();
    auto* label = qobject_cast<QLabel*>(panel->control(Section::denoise, "status"));
    ASSERT_TRUE(label && label->isVisible());
    EXPECT_LT(label->height(), 2 * label->fontMetrics().lineSpacing());
    EXPECT_TRUE(label->text().endsWith("39%"));
    EXPECT_EQ(top(panel->section(Section::detail)), detail);
    model->setMerging(std::nullopt);
}

// A clicked button that its own work then disables leaves the keyboard and the scroll where they were.
TEST_F(AdjustPanelTest, AButtonDisabledByItsWorkDoesNotScrollThePanel) {
    panel->resize(300, 400);
    panel->activateWindow();
    QApplication::setActiveWindow(panel.get());
    auto* autoButton = panel->control(Section::denoise, "auto");
    ASSERT_TRUE(autoButton);
    panel->ensureWidgetVisible(autoButton);
    settleUI();
    const int scroll = panel->verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    QTest::mouseClick(autoButton, Qt::LeftButton);
    settleUI();
    ASSERT_TRUE(state->denoiseBusy());
    EXPECT_FALSE(autoButton->isEnabled());
    EXPECT_EQ(panel->verticalScrollBar()->value(), scroll);
    EXPECT_FALSE(model->typingInPanel());
}

// The control under the pointer keeps its place on screen while the panel changes around it: when a job
// adds rows higher up, and when a click rebuilds what it clicked (a mixer tab's rows, a history or version
// list), so the next click lands where the user aimed.
TEST_F(AdjustPanelTest, TheControlUnderThePointerKeepsItsPlace) {
    panel->resize(300, 500);
    panel->activateWindow();
    QApplication::setActiveWindow(panel.get());
    // Thirty steps and two versions for the history page.
    for (int i = 1; i <= 30; ++i) {
        model->pushUndo(a);
        EditRecipe r = model->recipe(a);
        r.tone.contrast = i;
        model->setRecipe(r, a);
        if (i == 10 || i == 20) model->saveVersion();
    }
    settleUI();
    const auto onScreen = [this](QWidget* w) { return w->mapTo(panel->viewport(), QPoint()).y(); };
    const auto stepButton = [this](int i) -> QWidget* {
        auto* tab = panel->findChild<VersionsHistoryTab*>();
        return tab && tab->stepButtons().size() > i ? tab->stepButtons()[i] : nullptr;
    };
    struct Case {
        const char* what;
        std::function<void()> page;
        // The control the pointer rests on, found again after the change (it may be a new one).
        std::function<QWidget*()> under;
        std::function<void(QWidget*)> change;
    };
    const Case cases[] = {
        {"AI Denoise finishes higher up", [] {},
         [this] { return panel->row(Section::detail, "Sharpening")->slider(); },
         [this](QWidget*) {
             model->setMerging(QStringLiteral("AI Denoise: 90%"));
             settleUI();
             model->pushUndo(a);
             EditRecipe r = model->recipe(a);
             r.detail.aiDenoise = 85;
             model->setRecipe(r, a);
             model->setMerging(std::nullopt);
         }},
        {"a colour-mixer tab",
         [this] { panel->section(Section::colorMixer)->setOpen(true); },
         [this]() -> QWidget* {
             QWidget* mode = panel->control(Section::colorMixer, "mode");
             return mode ? mode->findChild<QPushButton*>("Luminance") : nullptr;
         },
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }},
        {"a history row", [this] { session->setPanelTab(PanelTab::history); }, [stepButton] { return stepButton(12); },
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }},
        {"a version", [this] { session->setPanelTab(PanelTab::history); },
         [this]() -> QWidget* {
             auto* tab = panel->findChild<VersionsHistoryTab*>();
             return tab && !tab->versionButtons().isEmpty() ? tab->versionButtons()[0] : nullptr;
         },
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.page();
        settleUI();
        QWidget* target = c.under();
        ASSERT_TRUE(target);
        // Scrolled so that the control lies in the middle of the panel, the pointer resting on it.
        QScrollBar* bar = panel->verticalScrollBar();
        bar->setValue(bar->value() + onScreen(target) - panel->viewport()->height() / 2);
        settleUI();
        const int place = onScreen(target);
        ASSERT_GT(place, 100);
        ASSERT_LT(place, panel->viewport()->height() - 20);
        QCursor::setPos(target->mapToGlobal(target->rect().center()));
        settleUI();

        c.change(target);
        QTest::qWait(200);
        settleUI();

        QWidget* after = c.under();
        ASSERT_TRUE(after);
        EXPECT_EQ(onScreen(after), place);
        session->setPanelTab(PanelTab::edit);
        settleUI();
    }
}

TEST_F(AdjustPanelTest, OnePageShowsForTheToolOrTab) {
    const auto shown = [this] {
        settleUI();
        return panel->page() ? panel->page()->objectName() : QString();
    };
    ASSERT_EQ(shown(), "edit");
    model->settings().setValue("panel.Light", false);
    const struct {
        PanelTab tab;
        const char* page;
    } tabs[] = {{PanelTab::masks, "masks"}, {PanelTab::presets, "presets"}, {PanelTab::history, "history"},
                {PanelTab::info, "info"}};
    for (const auto& t : tabs) {
        session->setPanelTab(t.tab);
        EXPECT_EQ(shown(), t.page);
        EXPECT_EQ(panel->page()->findChild<MasksTab*>() != nullptr, t.tab == PanelTab::masks);
        EXPECT_EQ(panel->page()->findChild<InfoTab*>() != nullptr, t.tab == PanelTab::info);
        // The Edit tab's sections and button exist only on that tab.
        EXPECT_EQ(panel->section(Section::light), nullptr);
        EXPECT_EQ(panel->resetAllButton(), nullptr);
        for (const PanelSection* other : panel->findChildren<PanelSection*>())
            for (const Section kind : AdjustPanelRules::sections())
                EXPECT_NE(other->title(), AdjustPanelRules::title(kind)) << t.page;
    }
    // Each page shows its own view.
    session->setPanelTab(PanelTab::presets);
    shown();
    EXPECT_NE(panel->page()->findChild<PresetsTab*>(), nullptr);
    session->setPanelTab(PanelTab::history);
    shown();
    EXPECT_NE(panel->page()->findChild<VersionsHistoryTab*>(), nullptr);
    // The tools come before any tab, cropping before healing.
    session->setHealing(true);
    EXPECT_EQ(shown(), "healing");
    EXPECT_NE(panel->page()->findChild<HealingPanel*>(), nullptr);
    session->setCropping(true);
    EXPECT_EQ(shown(), "crop");
    EXPECT_NE(panel->page()->findChild<CropPanel*>(), nullptr);
    session->setPanelTab(PanelTab::edit);
    EXPECT_EQ(shown(), "crop");
    session->setCropping(false);
    EXPECT_EQ(shown(), "healing");
    session->setHealing(false);
    EXPECT_EQ(shown(), "edit");
    // Back on the Edit tab: the sections come back with their open state.
    ASSERT_NE(panel->section(Section::light), nullptr);
    EXPECT_FALSE(panel->section(Section::light)->isOpen());
    EXPECT_TRUE(panel->section(Section::curve)->isOpen());
    EXPECT_EQ(panel->findChildren<PanelSection*>().size(), 10);
    EXPECT_NE(panel->resetAllButton(), nullptr);
    EXPECT_NE(panel->page()->findChild<SettingsBar*>(), nullptr);
    EXPECT_NE(panel->page()->findChild<LookPicker*>(), nullptr);
}

TEST_F(AdjustPanelTest, LeavingTheEditTabEndsTypingWithoutCommitting) {
    SliderRow* exposure = panel->row(Section::light, "Exposure");
    ASSERT_NE(exposure, nullptr);
    exposure->beginTyping();
    exposure->field()->setText("2");
    ASSERT_TRUE(model->typingInPanel());
    session->setCropping(true);
    settleUI();
    EXPECT_FALSE(model->typingInPanel());
    EXPECT_EQ(model->recipe(a), EditRecipe());
    EXPECT_EQ(undos(a), 0);
}

TEST_F(AdjustPanelTest, ARequestToRevealTheMasksScrollsThemToTheTop) {
    panel->resize(300, 400);
    const auto finish = [this] {
        settleUI();
        if (QVariantAnimation* scroll = panel->revealAnimation()) scroll->setCurrentTime(scroll->duration());
    };
    // Not when the panel first shows, nor while another page shows.
    session->setRevealMasks(1);
    finish();
    EXPECT_EQ(panel->revealAnimation(), nullptr);
    EXPECT_EQ(panel->verticalScrollBar()->value(), 0);
    // The masks key: the tab switches and the page comes to the top, as far as the scroll goes.
    auto* tall = new QWidget;
    tall->setMinimumHeight(2000);
    session->setPanelTab(PanelTab::masks);
    settleUI();
    panel->page()->layout()->addWidget(tall);
    session->setRevealMasks(2);
    finish();
    ASSERT_EQ(panel->page()->objectName(), "masks");
    const int top = panel->page()->mapTo(panel->widget(), QPoint(0, 0)).y();
    EXPECT_GT(top, 0);
    EXPECT_EQ(panel->verticalScrollBar()->value(), top);
    // Each new request scrolls again.
    panel->verticalScrollBar()->setValue(0);
    session->setRevealMasks(3);
    finish();
    EXPECT_EQ(panel->verticalScrollBar()->value(), top);
}

TEST_F(AdjustPanelTest, APanelOnTheSessionShowsItAndTellsItWhatIsPressed) {
    session->setPickingPoint(true);
    AdjustPanel bound(*model, *session);
    bound.resize(300, 3000);
    bound.show();
    settleUI();
    EXPECT_TRUE(bound.state().pickingPoint()); // the session's values from the start
    EXPECT_FALSE(bound.histogramView()->histogram().has_value());
    Histogram histogram;
    histogram.red[10] = 0.5f;
    histogram.blue[255] = 1;
    session->setHistogram(histogram);
    session->setSelectedPointID(QStringLiteral("p1"));
    settleUI();
    ASSERT_TRUE(bound.histogramView()->histogram().has_value());
    EXPECT_EQ(bound.histogramView()->histogram()->red.size(), 256);
    EXPECT_EQ(bound.histogramView()->histogram()->red[10], 0.5f);
    EXPECT_EQ(bound.state().selectedPointID(), QStringLiteral("p1"));
    // The clipping buttons turn the session's clipping view on and off.
    QTest::mouseClick(bound.histogramView(), Qt::LeftButton, {},
                      bound.histogramView()->buttonRect(HistogramMath::Side::highlights).center().toPoint());
    EXPECT_TRUE(session->showClipping());
    settleUI();
    EXPECT_TRUE(bound.histogramView()->clipping());
    bound.state().toggleClipping();
    EXPECT_FALSE(session->showClipping());
    // The eye: the change is in place while peeking, and gone after.
    model->setRecipeValue(20, AdjustPanelRules::effectsRows(EditRecipe())[0].path);
    settleUI();
    PanelSection* effects = bound.section(Section::effects);
    ASSERT_TRUE(effects->changed());
    QSignalSpy peeking(session.get(), &EditSession::peekingChanged);
    press(effects->eye(), {5, 5});
    EXPECT_TRUE(session->peeking());
    ASSERT_TRUE(bool(session->peekChange));
    EditRecipe shown = model->currentRecipe();
    session->peekChange(shown);
    EXPECT_EQ(shown.effects, Effects());
    release(effects->eye(), {5, 5});
    EXPECT_FALSE(session->peeking());
    EXPECT_FALSE(bool(session->peekChange));
    EXPECT_EQ(peeking.count(), 2);
    // Alt-dragging Whites shows the highlight clipping on the photo for the drag only.
    MarkedSlider* whites = bound.row(Section::light, "Whites")->slider();
    QSignalSpy clip(session.get(), &EditSession::clipDragChanged);
    press(whites, {20, 8}, Qt::AltModifier);
    move(whites, {40, 8});
    EXPECT_EQ(session->clipDrag(), ClipSide::high);
    release(whites, {40, 8});
    EXPECT_EQ(session->clipDrag(), std::nullopt);
    EXPECT_EQ(clip.count(), 2);
    // Picking a colour through the panel turns the session's eyedropper on.
    bound.state().togglePointPicking();
    EXPECT_FALSE(session->pickingPoint());
    bound.state().toggleWhitePick();
    EXPECT_TRUE(session->pickingWhite());
}
