// The edit screen's actions and tasks on a real model: the key table by tab and state, keys under a
// sheet, undo steps of the gestures, zoom and pan, the resting zoom, photo steps and crop aspects.
#include "model/EditController.h"

#include "ManualDebouncer.h"
#include "model/EditSession.h"
#include "model/EditingTestSupport.h"
#include "model/PreviewRenderer.h"
#include "render/DenoisedLookup.h"

#include <QDir>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace lumivale::testing {
namespace {

class EditControllerTest : public EditingTest {
protected:
    // A model on a folder of photos, the first focused, and a controller over a new session.
    EditController& startOn(const QStringList& names) {
        startWith(names);
        target({names.first()});
        session = std::make_unique<EditSession>(*model);
        controller = std::make_unique<EditController>(*model, *session, debouncer);
        controller->start();
        EXPECT_TRUE(settle(*model));
        return *controller;
    }
    // A controller over a session whose renders for the histogram are counted (and wait while `held` is
    // set), started on the photo focused.
    std::shared_ptr<std::atomic<int>> startCountingHistograms(std::shared_ptr<std::atomic<bool>> held = nullptr) {
        auto measured = std::make_shared<std::atomic<int>>(0);
        EditSession::Services services = EditSession::Services::real();
        services.renderShown = [measured, held, shown = services.renderShown](PhotoSource& source, PreviewCache& cache,
                                                                             const EditRecipe& recipe, double scale) {
            ++*measured;
            while (held && *held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return shown(source, cache, recipe, scale);
        };
        session = std::make_unique<EditSession>(*model, services);
        controller = std::make_unique<EditController>(*model, *session, debouncer);
        controller->start();
        EXPECT_TRUE(settle(*model));
        return measured;
    }
    // A model showing a folder of one photo, "large.jpg", of that size, focused.
    bool startWithLarge(int width, int height) {
        const QString folder = scratch.path("large");
        QDir().mkpath(folder);
        if (!fixtures::writeJPEG(folder + "/large.jpg", width, height)) return false;
        startEditing();
        open(folder);
        target({"large.jpg"});
        return true;
    }
    EditRecipe recipe() const { return model->currentRecipe(); }
    size_t undoSteps() const { return model->undoStack(*model->selectedID()).size(); }

    std::shared_ptr<ManualDebouncer> debouncer = std::make_shared<ManualDebouncer>();
    std::unique_ptr<EditSession> session;
    std::unique_ptr<EditController> controller;
};

TEST_F(EditControllerTest, OpensTheFocusedPhoto) {
    startOn({"a.jpg", "b.jpg"});
    ASSERT_TRUE(session->source());
    EXPECT_EQ(session->loadedID(), id("a.jpg"));
    EXPECT_TRUE(controller->outputSize());
    controller->nextPhoto();
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(session->loadedID(), id("b.jpg"));
    EXPECT_EQ(model->selection(), QSet<QString>({id("b.jpg")}));
    controller->nextPhoto(); // the last photo stays
    EXPECT_EQ(model->selectedID(), id("b.jpg"));
}

TEST_F(EditControllerTest, NeighboursWaitForTheShownPhotosFirstFrame) {
    startOn({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    auto opened = [&](const QString& name) {
        return std::any_of(session->opened.begin(), session->opened.end(),
                           [&](const EditSession::OpenedSource& entry) { return entry.id == id(name); });
    };
    // The next photo opened beside the shown one's open; from the shown photo's arrival the rest wait for
    // its first frame (one may have started beside the open already, when the next one came first).
    ASSERT_TRUE(session->source());
    EXPECT_TRUE(opened("b.jpg"));
    EXPECT_TRUE(debouncer->waiting("firstFrame"));
    controller->setViewSize(QSizeF(400, 300));
    controller->requestFrame();
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(opened("c.jpg"));
    EXPECT_FALSE(debouncer->waiting("firstFrame"));

    // A photo found open holds its new neighbours too; a screen that asks for no frame lets them go after
    // a wait.
    controller->nextPhoto();
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(session->loadedID(), id("b.jpg"));
    EXPECT_FALSE(opened("d.jpg"));
    ASSERT_TRUE(debouncer->fire("firstFrame"));
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(opened("d.jpg"));
}

TEST_F(EditControllerTest, KeysByTabAndState) {
    EditController& c = startOn({"a.jpg"});
    // r on the Edit tab toggles the crop; l does nothing there.
    EXPECT_TRUE(c.pressKey(QKeySequence(Qt::Key_R)));
    EXPECT_TRUE(session->cropping());
    EXPECT_TRUE(c.pressKey(QKeySequence(Qt::Key_L)));
    EXPECT_TRUE(recipe().masks.empty());
    // w does nothing while cropping.
    c.pressKey(QKeySequence(Qt::Key_W));
    EXPECT_FALSE(session->pickingWhite());
    // h while cropping ends cropping.
    c.pressKey(QKeySequence(Qt::Key_H));
    EXPECT_TRUE(session->healing());
    EXPECT_FALSE(session->cropping());
    // m goes to the masks tab; there r adds a radial mask and selects it, one undo step.
    c.pressKey(QKeySequence(Qt::Key_M));
    EXPECT_EQ(session->panelTab(), PanelTab::masks);
    EXPECT_FALSE(session->healing());
    EXPECT_FALSE(session->selectedMaskID());
    const size_t before = undoSteps();
    c.pressKey(QKeySequence(Qt::Key_R));
    ASSERT_EQ(recipe().masks.size(), 1u);
    EXPECT_EQ(recipe().masks[0].kind, "radial");
    EXPECT_EQ(session->selectedMaskID(), recipe().masks[0].id);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_EQ(c.toolLayer(), EditRules::ToolLayer::gradientDraw);
    c.pressKey(QKeySequence(Qt::Key_L));
    EXPECT_EQ(recipe().masks.size(), 2u);
    // m on the masks tab alternates between no mask and the first mask.
    c.pressKey(QKeySequence(Qt::Key_M));
    EXPECT_FALSE(session->selectedMaskID());
    c.pressKey(QKeySequence(Qt::Key_M));
    EXPECT_EQ(session->selectedMaskID(), recipe().masks[0].id);
    // i twice returns to the Edit tab.
    c.pressKey(QKeySequence(Qt::Key_I));
    EXPECT_EQ(session->panelTab(), PanelTab::info);
    c.pressKey(QKeySequence(Qt::Key_I));
    EXPECT_EQ(session->panelTab(), PanelTab::edit);
    // v flips black and white as one undo step.
    const size_t steps = undoSteps();
    c.pressKey(QKeySequence(Qt::Key_V));
    EXPECT_TRUE(recipe().color.monochrome);
    EXPECT_EQ(undoSteps(), steps + 1);
    // Brush size keys.
    c.pressKey(QKeySequence(Qt::Key_BracketRight));
    EXPECT_DOUBLE_EQ(session->maskBrushSize(), 4 * 1.15);
    EXPECT_FALSE(c.pressKey(QKeySequence(Qt::Key_F12)));
}

TEST_F(EditControllerTest, KeysAreDeadUnderASheet) {
    EditController& c = startOn({"a.jpg"});
    model->setMode(AppModel::Mode::edit);
    model->setShowExport(true);
    EXPECT_FALSE(c.pressKey(QKeySequence(Qt::Key_C)));
    EXPECT_FALSE(c.pressKey(QKeySequence(Qt::Key_Escape)));
    EXPECT_FALSE(session->cropping());
    EXPECT_EQ(model->mode(), AppModel::Mode::edit);
    model->setShowExport(false);
    EXPECT_TRUE(c.pressKey(QKeySequence(Qt::Key_C)));
    EXPECT_TRUE(session->cropping());
}

TEST_F(EditControllerTest, DrawingAGradientIsOneUndoStep) {
    EditController& c = startOn({"a.jpg"});
    c.pressKey(QKeySequence(Qt::Key_M));
    c.pressKey(QKeySequence(Qt::Key_L));
    const size_t before = undoSteps();
    c.drawing(true);
    EXPECT_EQ(session->drawingShapeID(), session->selectedMaskID());
    Mask drawn = c.shapeMask();
    drawn.x0 = 0.2;
    drawn.y0 = 0.3;
    c.setShapeMask(drawn);
    c.setShapeMask(drawn);
    c.drawing(false);
    EXPECT_FALSE(session->drawingShapeID());
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_DOUBLE_EQ(recipe().masks[0].y0, 0.3);
    EXPECT_EQ(c.toolLayer(), EditRules::ToolLayer::maskHandles);
    // A write for a mask that is gone is dropped.
    session->setSelectedMaskID(QString("gone"));
    c.setShapeMask(Mask(QStringLiteral("radial")));
    EXPECT_EQ(recipe().masks.size(), 1u);
}

TEST_F(EditControllerTest, ZoomPanAndTheRestingDecodeScale) {
    EditController& c = startOn({"a.jpg"});
    c.setDisplayScale(1);
    c.setViewSize(QSizeF(400, 300));
    // At fit, scrolling and dragging do nothing.
    c.scrollBy(QSizeF(10, 10));
    c.dragPan(QSizeF(10, 10));
    EXPECT_EQ(session->pan(), QSizeF(0, 0));
    c.toggleZoom();
    EXPECT_EQ(session->zoom(), 1.0);
    EXPECT_EQ(session->zoomDecodeScale(), 1.0);
    // A 16 x 12 photo at 100 % is smaller than the canvas: 40 points at most.
    c.scrollBy(QSizeF(100, -100));
    EXPECT_EQ(session->pan(), QSizeF(40, -40));
    c.toggleZoom();
    EXPECT_FALSE(session->zoom());
    EXPECT_EQ(session->pan(), QSizeF(0, 0));

    // A burst of zoom steps asks for the sharper decode once, after the rest. (A canvas this small keeps the
    // 16-pixel photo's fit well under the top zoom.)
    c.setViewSize(QSizeF(8, 6));
    debouncer->starts.clear();
    c.zoomBy(1.5);
    c.zoomBy(1.5);
    c.zoomBy(1.5);
    EXPECT_EQ(debouncer->starts.value("zoom"), 3);
    EXPECT_TRUE(debouncer->fire("zoom"));
    EXPECT_FALSE(debouncer->fire("zoom"));
    EXPECT_EQ(session->zoomDecodeScale(), EditRules::snappedDecodeScale(*session->zoom(), session->previewScale));
    c.zoomBy(0);
    c.zoomBy(std::nan(""));
    EXPECT_TRUE(session->zoom());
    c.pressKey(QKeySequence(Qt::CTRL | Qt::Key_0));
    EXPECT_FALSE(session->zoom());
}

// Renders nothing: an 8 x 8 image per request, each taking `cost` on the scripted clock; records the
// scale and exposure asked for.
struct ScriptedFrames {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0);
    std::shared_ptr<std::atomic<double>> cost = std::make_shared<std::atomic<double>>(50);
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::pair<double, double>>> asked =
        std::make_shared<std::vector<std::pair<double, double>>>();
    std::shared_ptr<std::vector<std::optional<QRect>>> regions = std::make_shared<std::vector<std::optional<QRect>>>();

    void install(PreviewRenderer& renderer) const {
        renderer.setClock([now = now] { return now->load(); });
        renderer.setRenderFunction([*this](const PreviewRenderer::Request& r) {
            std::lock_guard<std::mutex> locked(*lock);
            asked->emplace_back(r.scale, r.recipe.tone.exposure);
            regions->push_back(r.region);
            *now = *now + *cost;
            return std::optional<QImage>(QImage(8, 8, QImage::Format_RGB32));
        });
    }
    std::vector<std::pair<double, double>> taken() const {
        std::lock_guard<std::mutex> locked(*lock);
        regions->clear();
        return std::exchange(*asked, {});
    }
    std::vector<std::optional<QRect>> regionsTaken() const {
        std::lock_guard<std::mutex> locked(*lock);
        asked->clear();
        return std::exchange(*regions, {});
    }
};

// A controller over a new session on a 2400 x 1600 "large.jpg", its frames scripted; whether it opened.
class ScriptedEditControllerTest : public EditControllerTest {
protected:
    bool startScripted(const ScriptedFrames& frames) {
        if (!startWithLarge(2400, 1600)) return false;
        session = std::make_unique<EditSession>(*model);
        controller = std::make_unique<EditController>(*model, *session, debouncer);
        frames.install(controller->renderer());
        controller->start();
        return settle(*model) && session->source();
    }
};

TEST_F(ScriptedEditControllerTest, SlowFramesComeARungLowerWhileChangesRunAndFullAfterTheRest) {
    ScriptedFrames frames;
    ASSERT_TRUE(startScripted(frames));
    EditController& c = *controller;
    c.setDisplayScale(2);
    c.setViewSize(QSizeF(1200, 800)); // 2400 pixels wanted: the whole photo
    ASSERT_EQ(session->previewScale, 1.0);
    const double lower = 2048.0 / 2400;

    auto change = [&](double exposure) {
        EditRecipe edited = recipe();
        edited.tone.exposure = exposure;
        model->setRecipe(edited, *model->selectedID());
        c.requestFrame();
        ASSERT_TRUE(settle(*model));
    };
    using Asked = std::vector<std::pair<double, double>>;

    c.requestFrame();
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(debouncer->fire("fullRung")); // at rest
    frames.taken();

    // Full frames take 50 ms: the changes after the first of a run come a rung lower, then the last change
    // renders at the full rung once the changes rest.
    change(1);
    change(2);
    change(3);
    EXPECT_TRUE(c.lowered());
    c.requestFrame(); // nothing changed: a repaint only
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(frames.taken(), (Asked{{1, 1}, {lower, 2}, {lower, 3}}));
    ASSERT_TRUE(debouncer->fire("fullRung"));
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(c.lowered());
    EXPECT_EQ(frames.taken(), (Asked{{1, 3}}));

    // Full frames that keep up are never lowered.
    *frames.cost = 40;
    change(4);
    change(5);
    EXPECT_EQ(frames.taken(), (Asked{{1, 4}, {1, 5}}));
    ASSERT_TRUE(debouncer->fire("fullRung"));

    // The end of a drag brings the full rung without the rest.
    *frames.cost = 45;
    change(6);
    change(7);
    c.endDragPan();
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(debouncer->waiting("fullRung"));
    EXPECT_EQ(frames.taken(), (Asked{{1, 6}, {lower, 7}, {1, 7}}));

    // So does a slider of the panel let go.
    change(8);
    change(9);
    model->endGesture();
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(debouncer->waiting("fullRung"));
    EXPECT_EQ(frames.taken(), (Asked{{1, 8}, {lower, 9}, {1, 9}}));
}

// A zoom from fit is not judged by the fitted frames' time: it comes at once at the full rung, for the
// part visible only; a pan that leaves that part asks for a margin around the view too, and the pans
// within it ask for nothing new.
TEST_F(ScriptedEditControllerTest, AZoomComesAtTheFullRungForItsVisiblePartAndAPanAddsAMargin) {
    ScriptedFrames frames;
    ASSERT_TRUE(startScripted(frames));
    EditController& c = *controller;
    c.setDisplayScale(1);
    c.setViewSize(QSizeF(600, 400));
    c.requestFrame();
    ASSERT_TRUE(settle(*model));
    // Fitted frames that take 50 ms, the last change not at rest yet.
    EditRecipe edited = recipe();
    edited.tone.exposure = 1;
    model->setRecipe(edited, *model->selectedID());
    c.requestFrame();
    ASSERT_TRUE(settle(*model));
    frames.taken();

    *frames.cost = 30; // zoomed frames keep up: the pans below come at the full rung too
    c.toggleZoom();
    c.requestFrame();
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(c.lowered());
    const auto zoomed = frames.regionsTaken();
    ASSERT_EQ(zoomed.size(), 1u);
    ASSERT_TRUE(zoomed.front());
    const QRect visible = *zoomed.front();
    EXPECT_LE(visible.width(), 602);
    EXPECT_LE(visible.height(), 402);

    c.dragPan(QSizeF(-100, 0)); // the view moves right, past the part rendered
    c.requestFrame();
    ASSERT_TRUE(settle(*model));
    const auto panned = frames.regionsTaken();
    ASSERT_EQ(panned.size(), 1u);
    ASSERT_TRUE(panned.back());
    EXPECT_GE(panned.back()->width(), 850);
    EXPECT_GE(panned.back()->height(), 590);
    EXPECT_TRUE(panned.back()->contains(visible.translated(100, 0)));
    c.dragPan(QSizeF(-150, 20));
    c.requestFrame();
    ASSERT_TRUE(settle(*model));
    c.endDragPan();
    ASSERT_TRUE(settle(*model));
    for (const auto& region : frames.regionsTaken()) EXPECT_EQ(region, panned.back());
}

// A people mask's "Who" picks the image it needs: changing the person asks for that person's own image
// at once, not only when the photo opens again.
TEST_F(EditControllerTest, ChangingThePersonOfAPeopleMaskFindsThatPersonsImage) {
    startOn({"a.jpg"});
    ASSERT_TRUE(session->source());
    const struct {
        std::int64_t person;
        AIMaskKind kind;
    } steps[] = {{0, AIMaskKind::people}, {2, AIMaskKind::person2}, {3, AIMaskKind::person3}, {1, AIMaskKind::person1}};
    EditRecipe r = recipe();
    r.masks = {Mask(QStringLiteral("people"))};
    for (const auto& step : steps) {
        EXPECT_FALSE(session->source()->aiMaskImage(step.kind)) << step.person;
        r.masks.front().person = step.person;
        model->setRecipe(r, *model->selectedID());
        ASSERT_TRUE(settle(*model));
        EXPECT_TRUE(session->source()->aiMaskImage(step.kind)) << step.person;
    }
}

TEST_F(EditControllerTest, CropAspectsFollowTheCropToolAndLeaveWithTheScreen) {
    EditController& c = startOn({"a.jpg"});
    EXPECT_FALSE(model->cropFrameAspect());
    c.toggleCrop();
    ASSERT_TRUE(model->cropFrameAspect());
    EXPECT_NEAR(*model->cropFrameAspect(), 16.0 / 12, 1e-9);
    EXPECT_NEAR(*model->cropPhotoAspect(), 16.0 / 12, 1e-9);
    controller.reset();
    EXPECT_FALSE(model->cropFrameAspect());
    EXPECT_FALSE(model->cropPhotoAspect());
}

TEST_F(EditControllerTest, TheHistogramFollowsTheShownRecipeAfterARest) {
    EditController& c = startOn({"a.jpg"});
    ASSERT_TRUE(debouncer->fire("histogram"));
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(session->histogram());
    const Histogram plain = *session->histogram();
    c.toggleBefore();
    EditRecipe bright = recipe();
    bright.tone.exposure = 2;
    model->setRecipe(bright, *model->selectedID());
    c.toggleBefore(); // the edit shows again
    EXPECT_TRUE(debouncer->waiting("histogram"));
    ASSERT_TRUE(debouncer->fire("histogram"));
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(session->histogram());
    EXPECT_FALSE(*session->histogram() == plain);
}

TEST_F(EditControllerTest, TheHistogramIsMeasuredAgainOnlyWhenWhatItShowsChanges) {
    startWith({"a.jpg", "b.jpg"});
    target({"a.jpg"});
    const auto measured = startCountingHistograms();
    EditController& c = *controller;
    auto rest = [&] {
        if (debouncer->waiting("histogram")) debouncer->fire("histogram");
        EXPECT_TRUE(settle(*model));
        return measured->load();
    };
    ASSERT_EQ(rest(), 1);
    ASSERT_TRUE(session->histogram());

    c.toggleBefore();
    c.toggleBefore(); // back to what was measured
    EXPECT_EQ(rest(), 1);
    EditRecipe bright = recipe();
    bright.tone.exposure = 1.5;
    model->setRecipe(bright, *model->selectedID());
    EXPECT_EQ(rest(), 2);
    c.toggleBefore(); // the untouched photo
    EXPECT_EQ(rest(), 3);
    bright.tone.exposure = 1.6;
    model->setRecipe(bright, *model->selectedID()); // hidden behind the before view
    EXPECT_EQ(rest(), 3);
    c.toggleBefore(); // the edit shows again
    EXPECT_EQ(rest(), 4);
    model->setRecipe(recipe(), *model->selectedID());
    EXPECT_EQ(rest(), 4);

    // The same recipe on another photo is measured there.
    controller->nextPhoto();
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(session->loadedID(), id("b.jpg"));
    EXPECT_GT(rest(), 4);
}

TEST_F(EditControllerTest, TheHistogramWaitsForTheFrameInFlight) {
    startWith({"a.jpg"});
    target({"a.jpg"});
    const auto measured = startCountingHistograms();
    EditController& c = *controller;
    ASSERT_TRUE(debouncer->fire("histogram"));
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(*measured, 1);
    const Histogram plain = *session->histogram();

    // A frame held on its worker when the histogram's rest ends: the histogram is measured after it.
    auto held = std::make_shared<std::atomic<bool>>(true);
    c.renderer().setRenderFunction([held](const PreviewRenderer::Request&) {
        while (*held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::optional<QImage>(QImage(8, 8, QImage::Format_RGB32));
    });
    c.setViewSize(QSizeF(400, 300));
    EditRecipe bright = recipe();
    bright.tone.exposure = 1.5;
    model->setRecipe(bright, *model->selectedID());
    c.requestFrame();
    ASSERT_TRUE(c.renderer().busy());
    const int working = model->pendingWork();
    ASSERT_TRUE(debouncer->fire("histogram"));
    EXPECT_EQ(model->pendingWork(), working); // nothing started beside the frame
    *held = false;
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(*measured, 2);
    ASSERT_TRUE(session->histogram());
    EXPECT_FALSE(*session->histogram() == plain);
}

TEST_F(EditControllerTest, AnAIDenoisedPhotosFullSizeIsReadOnceZoomedAfterItsFirstFrameAndItsHistogram) {
    ASSERT_TRUE(startWithLarge(1600, 1200)); // larger than the view: only the read ahead asks for the full size
    EditRecipe denoised;
    denoised.detail.aiDenoise = 60;
    model->setRecipe(denoised, *model->selectedID());
    auto histogramHeld = std::make_shared<std::atomic<bool>>(false);
    const auto measured = startCountingHistograms(histogramHeld);
    EditController& c = *controller;
    ASSERT_TRUE(debouncer->fire("histogram"));
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(*measured, 1);
    ASSERT_TRUE(session->source());
    const int fullWidth = int(session->source()->orientedSize().width);
    auto fullReads = std::make_shared<std::atomic<int>>(0);
    DenoisedLookup::install([=](const QString&, double width, double) -> std::optional<Image> {
        if (int(width) == fullWidth) ++*fullReads;
        return std::nullopt;
    });

    // The first frame held on its worker while the histogram's rest ends, then the histogram held on its.
    auto frameHeld = std::make_shared<std::atomic<bool>>(true);
    c.renderer().setRenderFunction([frameHeld](const PreviewRenderer::Request&) {
        while (*frameHeld) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::optional<QImage>(QImage(8, 8, QImage::Format_RGB32));
    });
    c.setViewSize(QSizeF(400, 300));
    denoised.tone.exposure = 0.5;
    model->setRecipe(denoised, *model->selectedID());
    c.requestFrame();
    ASSERT_TRUE(debouncer->fire("histogram"));
    *histogramHeld = true;
    *frameHeld = false;
    // The frame in, the histogram measuring and nothing else at work: the full size is not read yet.
    ASSERT_TRUE(waitUntil([&] { return !c.renderer().busy() && *measured == 2 && model->pendingWork() == 1; }));
    EXPECT_EQ(*fullReads, 0);
    *histogramHeld = false;
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(*fullReads, 0); // fitted: the frames need no full size

    // Zoomed, once the zoomed view has rested: read once.
    c.toggleZoom();
    c.requestFrame();
    ASSERT_TRUE(waitUntil([&] { return !c.renderer().busy() && model->pendingWork() == 0; }));
    EXPECT_EQ(*fullReads, 0);
    ASSERT_TRUE(debouncer->fire("denoisedAhead"));
    ASSERT_TRUE(settle(*model));
    DenoisedLookup::install(nullptr);
    EXPECT_EQ(*fullReads, 1);
}

TEST_F(EditControllerTest, AWhitePickStoresTheSessionsSolveAsOneStepAndEndsThePicker) {
    EditController& c = startOn({"a.jpg"});
    EditRecipe warm = recipe();
    warm.whiteBalance.temperature = 45;
    warm.whiteBalance.tint = -30;
    model->setRecipe(warm, *model->selectedID());
    QFuture<std::optional<WhiteBalanceSolver::Balance>> expected = session->solveWhiteBalance(0.3, 0.6, recipe());
    session->setPickingWhite(true);
    const size_t steps = undoSteps();
    c.pickWhite(0.3, 0.6);
    EXPECT_FALSE(session->pickingWhite());
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(expected.isFinished());
    ASSERT_TRUE(expected.result());
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_EQ(recipe().whiteBalance.temperature, expected.result()->temperature);
    EXPECT_EQ(recipe().whiteBalance.tint, expected.result()->tint);
    EXPECT_EQ(recipe().tone, warm.tone);

    // Without a source the pick only ends the picker.
    session->setSource(nullptr);
    session->setPickingWhite(true);
    c.pickWhite(0.5, 0.5);
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(session->pickingWhite());
    EXPECT_EQ(undoSteps(), steps + 1);
}

TEST_F(EditControllerTest, APointColourPickAddsAnEntryUnlessEightAreThere) {
    EditController& c = startOn({"a.jpg"});
    session->setPickingPoint(true);
    c.pickPoint(0.5, 0.5);
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(recipe().points.size(), 1u);
    EXPECT_EQ(session->selectedPointID(), recipe().points[0].id);
    EXPECT_FALSE(session->pickingPoint());

    EditRecipe full = recipe();
    while (full.points.size() < 8) full.points.push_back(PointColor(std::vector<double>{0.5, 0.5, 0.5}));
    model->setRecipe(full, *model->selectedID());
    session->setPickingPoint(true);
    c.pickPoint(0.2, 0.2);
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(recipe().points.size(), 8u);
}

} // namespace
} // namespace lumivale::testing
