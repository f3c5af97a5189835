// The edit screen on a 24 MP RAW, offscreen: a slider step to its painted frame (real renderer, queue and
// paint, a 2048-pixel fitted preview), a drag's release to its full frame with AI Denoise on, zoom to 100 %
// from fit (the magnified stand-in and the first sharp frame, its decode included), an AI-denoised photo's
// open, zoom and strength drag beside the plain one's, the filmstrip scrolling
// 100,000 photos, and the UI thread's share of a 2,000-point brush stroke. Each prints its figure beside its
// target, and the page faults beside the times, with what a fault costs on this machine.
#include "analysis/DenoisedCache.h"
#include "analysis/RenderServices.h"
#include "app/MemoryTuning.h"
#include "common/LargeRaw.h"
#include "common/LibraryPhoto.h"
#include "common/OffscreenApp.h"
#include "common/ProcessCost.h"
#include "common/Statistics.h"
#include "common/UIStall.h"
#include "controls/PreviewView.h"
#include "edit/BrushOverlay.h"
#include "imageio/HeifCodec.h"
#include "edit/EditCanvas.h"
#include "edit/EditView.h"
#include "edit/Filmstrip.h"
#include "browser/ThumbnailLoader.h"
#include "model/AppModel.h"
#include "model/EditController.h"
#include "model/EditSession.h"
#include "model/PreviewRenderer.h"
#include "model/ThumbnailSource.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace lumivale;

namespace {

using bench::percentile;
using bench::scratch;

std::unique_ptr<AppModel> makeModel(const QString& name, std::shared_ptr<ThumbnailSource> thumbnails = nullptr) {
    if (!QCoreApplication::instance()) {
        bench::ensureOffscreenApp("bench_EditViewBench");
        keepLargeBuffersReturnable(); // as the app does
        RenderServices::install(); // the real mask detector, as the app has
    }
    return bench::makeScratchModel(name, std::move(thumbnails));
}

void settle(AppModel& model) {
    while (model.pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QCoreApplication::processEvents();
}

void report(const char* what, double value, const char* unit, const char* target) {
    std::printf("%-66s %9.2f %s   (%s)\n", what, value, unit, target);
}

// A model showing a folder that holds the 24 MP RAW (a hard link under a name of its own), focused.
std::unique_ptr<AppModel> rawModel(const QString& name) {
    const QString folder = scratch().filePath(name);
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".dng";
    if (::link(QFile::encodeName(bench::largeDngPath()).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::copy(bench::largeDngPath(), path);
    auto model = makeModel(name);
    settle(*model);
    model->openFolder(folder);
    settle(*model);
    if (model->visiblePhotos().isEmpty()) return nullptr;
    const QString id = model->visiblePhotos().first().id;
    model->setSelection({id});
    model->setSelectedID(id);
    settle(*model);
    return model;
}

// The edit screen in a window whose canvas is about 1,850 pixels wide at one pixel a point: the fitted
// preview decodes at the 2048 rung, as on a typical screen.
std::unique_ptr<EditView> showEditView(AppModel& model) {
    auto view = std::make_unique<EditView>(model, std::make_unique<EditSession>(model));
    view->resize(2200, 1300);
    view->show();
    view->refreshNow();
    return view;
}

// Handles the next events, waiting for them as the app's event loop does: a UI thread that spins on
// processEvents takes a whole core from the renderer (half of a 2-core machine). A timer wakes the wait
// now and then, so the callers' time-outs still count.
void handleNextEvents() {
    QTimer wake;
    wake.start(100);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until the renderer has shown its newest frame, one asked for after `asked`, and
// paints it; false on a time-out.
bool paintNewestFrame(EditView& view, const quint64& shown, quint64 asked) {
    QElapsedTimer limit;
    limit.start();
    PreviewRenderer& renderer = view.controller().renderer();
    while (renderer.generation() <= asked || shown != renderer.generation() || renderer.busy()) {
        if (limit.elapsed() > 60000) return false;
        handleNextEvents();
    }
    view.canvas().preview().repaint();
    return true;
}

bool waitForSource(EditView& view) {
    QElapsedTimer limit;
    limit.start();
    while (!view.session().source() && !view.session().openFailed()) {
        if (limit.elapsed() > 60000) return false;
        handleNextEvents();
    }
    return view.session().source() != nullptr;
}

EditRecipe typicalRecipe() {
    EditRecipe r;
    r.tone = {0.3, 10, -35, 25, 5, -5};
    r.whiteBalance.temperature = 8;
    r.color.vibrance = 15;
    r.detail.sharpen = 40;
    r.geometry.crop = {0.04, 0.03, 0.92, 0.94};
    return r;
}

// ---- What a page fault costs here ------------------------------------------------------------------------

void pageFaultCost(benchmark::State& state) {
    for (auto _ : state) {
        const bench::PageCost cost = bench::measurePageCost();
        std::printf("a fresh 4 KiB page costs %.2f us to touch here, the same page touched again %.3f us\n",
                    cost.freshUs, cost.warmUs);
    }
}
BENCHMARK(pageFaultCost)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- A slider step to its painted frame -------------------------------------------------------------------

// One slider dragged: `set` puts the step's value into the recipe (never the starting one).
void sliderToFrame(benchmark::State& state, const char* slider, void (*set)(EditRecipe&, int step)) {
    if (bench::largeDngPath().isEmpty()) return state.SkipWithError("the RAW could not be written");
    auto model = rawModel(QStringLiteral("slider-") + slider);
    if (!model) return state.SkipWithError("the RAW was not imported");
    const QString id = *model->selectedID();
    model->setRecipe(typicalRecipe(), id);
    auto view = showEditView(*model);
    if (!waitForSource(*view)) return state.SkipWithError("the RAW did not open");
    quint64 shown = 0;
    double renderMs = 0;
    QElapsedTimer arrived;
    QObject::connect(&view->controller().renderer(), &PreviewRenderer::frameReady,
                     [&](const PreviewRenderer::Frame& f) {
                         shown = f.generation;
                         renderMs = f.renderMs;
                         arrived.start();
                     });
    view->refreshNow();
    if (!paintNewestFrame(*view, shown, 0)) return state.SkipWithError("no first frame");
    const EditSession& session = view->session();
    const auto oriented = session.source()->orientedSize();
    std::printf("preview: %.0f px long side (decode scale %.3f)\n",
                std::max(oriented.width, oriented.height) * session.previewScale, session.previewScale);

    // The first steps fill the caches and the buffer pools; the faults count from there.
    constexpr int warmUpSteps = 10;
    std::vector<double> latencies, renders, paints, faults;
    int lowered = 0;
    for (auto _ : state) {
        // A slider drag: each step waits for its frame on screen before the next, as a hand on a slider
        // that follows what it sees.
        for (int step = 0; step < 120; ++step) {
            EditRecipe next = model->currentRecipe();
            set(next, step);
            const quint64 asked = view->controller().renderer().generation();
            const double faultsBefore = bench::ProcessCost::now().faults;
            QElapsedTimer clock;
            clock.start();
            model->setRecipe(next, id);
            if (!paintNewestFrame(*view, shown, asked)) return state.SkipWithError("a frame never came");
            latencies.push_back(clock.nsecsElapsed() / 1e6);
            if (step >= warmUpSteps) faults.push_back(bench::ProcessCost::now().faults - faultsBefore);
            renders.push_back(renderMs);
            paints.push_back(arrived.nsecsElapsed() / 1e6);
            if (view->controller().lowered()) ++lowered;
        }
    }
    std::printf("%s:\n", slider);
    report("  slider step to painted frame, median", percentile(latencies, 0.5), "ms",
           "target at most 16.7 ms on 8 cores, 40 on 2");
    report("  slider step to painted frame, 99th percentile", percentile(latencies, 0.99), "ms",
           "target at most 33 ms on 8 cores");
    report("  the newest frame's render on its worker, median", percentile(renders, 0.5), "ms", "for scale");
    report("  from the frame's arrival to its paint, median", percentile(paints, 0.5), "ms", "for scale");
    report("  page faults per step after warm-up, median", percentile(faults, 0.5), "faults",
           "target at most 50");
    report("  page faults per step after warm-up, 99th percentile", percentile(faults, 0.99), "faults", "for scale");
    std::printf("  %d of %zu frames came a rung lower\n", lowered, latencies.size());
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["faults_per_step"] = percentile(faults, 0.5);
}
// Contrast works on the kept decode; exposure and white balance of a RAW decode it again.
BENCHMARK_CAPTURE(sliderToFrame, contrast, "Contrast", [](EditRecipe& r, int step) { r.tone.contrast = 11 + step % 60; })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(sliderToFrame, exposure, "Exposure",
                  [](EditRecipe& r, int step) { r.tone.exposure = 0.31 + 0.01 * (step % 60); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// ---- A drag's release to its full frame, AI Denoise on ----------------------------------------------------

// Half a second of Exposure drag on the AI-denoised RAW (a step every 16 ms, frames shown as they come, a
// rung lower while full ones are slow), then the release: the time until the last value's full-rung frame
// is painted, and the UI thread's longest gap meanwhile. With `masked`, a radial mask and three healing
// spots too.
void releaseToFullFrame(benchmark::State& state, bool masked) {
    if (bench::largeDngPath().isEmpty()) return state.SkipWithError("the RAW could not be written");
    auto model = rawModel(masked ? QStringLiteral("release-masked") : QStringLiteral("release"));
    if (!model) return state.SkipWithError("the RAW was not imported");
    const QString id = *model->selectedID();
    {
        // The denoiser's result stands in as the plain decode: the render reads it all the same.
        const QString path = model->selectedPhoto()->filePath();
        const auto source = PhotoSource::open(path);
        const auto decoded = source ? source->baseImage(0.5, 0) : std::nullopt;
        if (!decoded) return state.SkipWithError("the RAW did not decode");
        DenoisedCache::store(*decoded, path);
    }
    EditRecipe recipe = typicalRecipe();
    recipe.detail.aiDenoise = 85;
    if (masked) {
        Mask radial = Mask::blank(QStringLiteral("radial"));
        radial.exposure = 0.6;
        recipe.masks.push_back(radial);
        for (int i = 0; i < 3; ++i)
            recipe.spots.push_back({0.2 + 0.25 * i, 0.4, 0.01, 0.22 + 0.25 * i, 0.35, false, 30, 100});
    }
    model->setRecipe(recipe, id);
    auto view = showEditView(*model);
    if (!waitForSource(*view)) return state.SkipWithError("the RAW did not open");
    PreviewRenderer& renderer = view->controller().renderer();
    quint64 shown = 0;
    double shownScale = 0;
    QObject::connect(&renderer, &PreviewRenderer::frameReady, [&](const PreviewRenderer::Frame& f) {
        shown = f.generation;
        shownScale = f.scale;
    });
    view->refreshNow();
    if (!paintNewestFrame(*view, shown, 0)) return state.SkipWithError("no first frame");
    const double fullScale = view->session().previewScale;

    std::vector<double> releases, gaps;
    int round = 0;
    for (auto _ : state) {
        for (int drag = 0; drag < 8; ++drag, ++round) {
            QElapsedTimer held;
            held.start();
            model->beginGesture(); // the slider pressed
            for (int step = 1; held.elapsed() < 500; ++step) {
                EditRecipe next = model->currentRecipe();
                next.tone.exposure = 0.3 + 0.02 * step + 0.001 * round;
                model->setRecipe(next, id);
                QElapsedTimer tick;
                tick.start();
                while (tick.elapsed() < 16) handleNextEvents();
            }
            QElapsedTimer clock;
            clock.start();
            model->endGesture(); // and let go
            QElapsedTimer limit;
            limit.start();
            const double gap = bench::longestBusy([&] {
                return limit.elapsed() > 60000 || (!view->controller().lowered() && shownScale >= fullScale &&
                                                   shown == renderer.generation() && !renderer.busy());
            });
            if (limit.elapsed() > 60000) return state.SkipWithError("the full frame never came");
            view->canvas().preview().repaint();
            releases.push_back(clock.nsecsElapsed() / 1e6);
            gaps.push_back(gap);
        }
    }
    std::printf("%s:\n", masked ? "AI Denoise, a mask and three healing spots" : "AI Denoise");
    report("  drag release to the full-rung frame painted, median", percentile(releases, 0.5), "ms",
           "target at most 150 ms on 8 cores, 400 on 2");
    report("  drag release to the full-rung frame painted, slowest", percentile(releases, 1.0), "ms",
           "for scale");
    report("  the UI thread's longest gap meanwhile", *std::max_element(gaps.begin(), gaps.end()), "ms",
           "target at most 8 ms");
    state.counters["median_ms"] = percentile(releases, 0.5);
    state.counters["gap_ms"] = *std::max_element(gaps.begin(), gaps.end());
    DenoisedCache::remove(model->selectedPhoto()->filePath());
}
BENCHMARK_CAPTURE(releaseToFullFrame, aiDenoise, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(releaseToFullFrame, aiDenoiseMaskSpots, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// ---- Zoom to 100 % from fit ------------------------------------------------------------------------------

void zoomToActualSize(benchmark::State& state) {
    if (bench::largeDngPath().isEmpty()) return state.SkipWithError("the RAW could not be written");
    auto model = rawModel("zoom");
    if (!model) return state.SkipWithError("the RAW was not imported");
    model->setRecipe(typicalRecipe(), *model->selectedID());
    std::vector<double> standIns, sharp, faults;
    for (auto _ : state) {
        // A new screen each time: a source opened afresh, so the full-resolution decode is timed too.
        auto view = showEditView(*model);
        if (!waitForSource(*view)) return state.SkipWithError("the RAW did not open");
        quint64 shown = 0;
        double shownScale = 0;
        QObject::connect(&view->controller().renderer(), &PreviewRenderer::frameReady,
                         [&](const PreviewRenderer::Frame& f) {
                             shown = f.generation;
                             shownScale = f.scale;
                         });
        view->refreshNow();
        if (!paintNewestFrame(*view, shown, 0)) return state.SkipWithError("no fitted frame");
        const double faultsBefore = bench::ProcessCost::now().faults;
        QElapsedTimer clock;
        clock.start();
        view->controller().toggleZoom();
        QCoreApplication::processEvents(); // the canvas places the last frame magnified
        view->canvas().preview().repaint();
        standIns.push_back(clock.nsecsElapsed() / 1e6);
        QElapsedTimer limit;
        limit.start();
        while (shownScale < 1 || view->controller().renderer().busy()) {
            if (limit.elapsed() > 60000) return state.SkipWithError("no sharp frame");
            handleNextEvents();
        }
        view->canvas().preview().repaint();
        sharp.push_back(clock.nsecsElapsed() / 1e9);
        faults.push_back(bench::ProcessCost::now().faults - faultsBefore);
    }
    report("zoom to 100 %: magnified stand-in painted (median)", percentile(standIns, 0.5), "ms",
           "target within one frame, 16.7 ms");
    report("zoom to 100 %: first sharp frame, full decode included (median)", percentile(sharp, 0.5), "s",
           "target at most 0.5 s");
    report("zoom to 100 %: page faults to the first sharp frame (median)", percentile(faults, 0.5), "faults",
           "for scale");
    state.counters["standin_ms"] = percentile(standIns, 0.5);
    state.counters["sharp_s"] = percentile(sharp, 0.5);
    state.counters["faults"] = percentile(faults, 0.5);
}
BENCHMARK(zoomToActualSize)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- AI Denoise as fast as without it --------------------------------------------------------------------

// The 24 MP RAW with a full-size denoised entry, as AI Denoise leaves it: opened to its first sharp fitted
// frame and its histogram, without AI Denoise and with it (a fresh screen and source each time, the
// photo's thumbnail made before, the entry's copies in memory dropped); then, on the denoised one, zoom to 100 % to its first sharp frame,
// and an AI strength drag (85 to 62, a step every 16 ms) released to its full-rung frame.
void aiDenoisedOpenZoomAndStrength(benchmark::State& state) {
    if (bench::largeDngPath().isEmpty()) return state.SkipWithError("the RAW could not be written");
    auto model = rawModel("denoised-open");
    if (!model) return state.SkipWithError("the RAW was not imported");
    const QString id = *model->selectedID();
    const QString path = model->selectedPhoto()->filePath();
    {
        // The denoiser's result stands in as the plain decode, at full size as the denoiser stores it.
        const auto source = PhotoSource::open(path);
        const auto decoded = source ? source->baseImage(1, 0) : std::nullopt;
        if (!decoded) return state.SkipWithError("the RAW did not decode");
        DenoisedCache::store(*decoded, path);
    }
    // Opens a new screen on the photo with the recipe; the time to its first sharp fitted frame with the
    // histogram shown, in seconds, or none.
    struct Opened {
        std::unique_ptr<EditView> view;
        double seconds = 0;
        quint64 shown = 0;
        double shownScale = 0;
    };
    const auto open = [&](const EditRecipe& recipe, Opened& o) {
        // The photo as edited before: its thumbnail made (with AI Denoise, it reads the entry), the copies
        // of the entry in memory then dropped.
        model->setRecipe(recipe, id);
        settle(*model);
        DenoisedCache::evictScaled(path);
        QElapsedTimer clock;
        clock.start();
        o.view = showEditView(*model);
        QObject::connect(&o.view->controller().renderer(), &PreviewRenderer::frameReady,
                         [&o](const PreviewRenderer::Frame& f) {
                             o.shown = f.generation;
                             o.shownScale = f.scale;
                         });
        QElapsedTimer limit;
        limit.start();
        while (!o.view->session().source() || o.shownScale < o.view->session().previewScale ||
               o.view->controller().lowered() || !o.view->session().histogram()) {
            if (limit.elapsed() > 60000) return false;
            handleNextEvents();
        }
        o.view->canvas().preview().repaint();
        o.seconds = clock.nsecsElapsed() / 1e9;
        return true;
    };
    EditRecipe plain = typicalRecipe();
    EditRecipe denoised = plain;
    denoised.detail.aiDenoise = 85;
    std::vector<double> plainOpens, denoisedOpens, zooms, releases;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            Opened without, with;
            if (!open(plain, without)) return state.SkipWithError("no plain frame");
            without.view.reset();
            if (!open(denoised, with)) return state.SkipWithError("no denoised frame");
            plainOpens.push_back(without.seconds);
            denoisedOpens.push_back(with.seconds);

            EditView& view = *with.view;
            QElapsedTimer clock;
            clock.start();
            view.controller().toggleZoom();
            QElapsedTimer limit;
            limit.start();
            while (with.shownScale < 1 || view.controller().renderer().busy()) {
                if (limit.elapsed() > 60000) return state.SkipWithError("no sharp zoomed frame");
                handleNextEvents();
            }
            view.canvas().preview().repaint();
            zooms.push_back(clock.nsecsElapsed() / 1e9);
            view.controller().toggleZoom();

            // Back at fit: the strength drag.
            limit.restart();
            while (with.shownScale < view.session().previewScale || view.controller().renderer().busy()) {
                if (limit.elapsed() > 60000) return state.SkipWithError("no fitted frame again");
                handleNextEvents();
            }
            QElapsedTimer held;
            held.start();
            model->beginGesture(); // the slider pressed
            for (int step = 0; held.elapsed() < 500; ++step) {
                EditRecipe next = model->currentRecipe();
                next.detail.aiDenoise = std::max(62, 85 - step);
                model->setRecipe(next, id);
                QElapsedTimer tick;
                tick.start();
                while (tick.elapsed() < 16) handleNextEvents();
            }
            EditRecipe last = model->currentRecipe();
            last.detail.aiDenoise = 62 - round; // a value not rendered yet
            model->setRecipe(last, id);
            clock.restart();
            model->endGesture(); // and let go
            const PreviewRenderer& renderer = view.controller().renderer();
            limit.restart();
            while (view.controller().lowered() || with.shownScale < view.session().previewScale ||
                   with.shown != renderer.generation() || renderer.busy()) {
                if (limit.elapsed() > 60000) return state.SkipWithError("the full frame never came");
                handleNextEvents();
            }
            view.canvas().preview().repaint();
            releases.push_back(clock.nsecsElapsed() / 1e6);
        }
    }
    const double plainOpen = percentile(plainOpens, 0.5), denoisedOpen = percentile(denoisedOpens, 0.5);
    std::printf("AI Denoise on a 24 MP RAW with a full-size denoised entry:\n");
    report("  open to the first sharp fitted frame and histogram, plain (median)", plainOpen, "s", "for scale");
    report("  the same, AI-denoised (median)", denoisedOpen, "s", "for scale");
    report("  AI-denoised open over plain open", denoisedOpen / plainOpen, "x", "target at most 1.5");
    report("  zoom to 100 %, AI-denoised: first sharp frame (median)", percentile(zooms, 0.5), "s",
           "target at most 0.5 s");
    report("  AI strength drag release to the full-rung frame (median)", percentile(releases, 0.5), "ms",
           "target at most 150 ms");
    state.counters["open_ratio"] = denoisedOpen / plainOpen;
    state.counters["zoom_s"] = percentile(zooms, 0.5);
    state.counters["strength_release_ms"] = percentile(releases, 0.5);
    DenoisedCache::remove(path);
}
BENCHMARK(aiDenoisedOpenZoomAndStrength)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- The full size of a denoised entry, read -------------------------------------------------------------

// The 24 MP denoised entry's full-size picture read from its file, as a zoomed view read ahead needs it:
// stored in tiles (as entries are written now) and in one piece (as the first entries were).
void denoisedEntryFullRead(benchmark::State& state) {
    if (bench::largeDngPath().isEmpty()) return state.SkipWithError("the RAW could not be written");
    const QString path = bench::largeDngPath();
    const auto source = PhotoSource::open(path);
    const auto decoded = source ? source->baseImage(1, 0) : std::nullopt;
    if (!decoded) return state.SkipWithError("the RAW did not decode");
    DenoisedCache::store(*decoded, path);
    const QString onePiece = scratch().filePath("one-piece.heic");
    HeifCodec::WriteOptions options;
    options.bitDepth = 10;
    options.quality = 92;
    options.displayP3 = true;
    options.quick = true;
    if (!HeifCodec::write(onePiece, *decoded, options)) return state.SkipWithError("the entry was not written");
    std::vector<double> tiled, whole;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            DenoisedCache::evictScaled(path);
            QElapsedTimer clock;
            clock.start();
            const auto read = DenoisedCache::image(path, decoded->width(), decoded->height());
            tiled.push_back(clock.nsecsElapsed() / 1e9);
            if (!read) return state.SkipWithError("the entry did not read");
            clock.restart();
            const auto old = HeifCodec::decodeStacked(onePiece);
            whole.push_back(clock.nsecsElapsed() / 1e9);
            if (!old) return state.SkipWithError("the one-piece entry did not read");
        }
    }
    report("denoised 24 MP entry, full size read: in tiles (median)", percentile(tiled, 0.5), "s", "for scale");
    report("  the same in one piece (median)", percentile(whole, 0.5), "s", "for scale");
    state.counters["tiled_s"] = percentile(tiled, 0.5);
    state.counters["whole_s"] = percentile(whole, 0.5);
    DenoisedCache::remove(path);
    QFile::remove(onePiece);
}
BENCHMARK(denoisedEntryFullRead)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- The filmstrip at 100,000 photos ---------------------------------------------------------------------

void filmstripScroll(benchmark::State& state) {
    auto model = makeModel("strip", std::make_shared<bench::InstantThumbnails>());
    settle(*model);
    QList<Photo> photos;
    photos.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) photos.append(bench::libraryPhoto(i, "/bench/nowhere", 100'000));
    model->applyLoaded(photos, {});
    settle(*model);
    Filmstrip strip(*model);
    strip.resize(1850, int(Filmstrip::stripHeight));
    strip.show();
    auto idle = [&] {
        while (model->pendingWork() > 0 || strip.loader().inFlight() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QCoreApplication::processEvents();
    };
    idle();
    QScrollBar* bar = strip.horizontalScrollBar();
    const int step = strip.viewport()->width() / 6;
    std::vector<double> frames;
    for (auto _ : state) {
        // Three stretches; the timed second pass finds the thumbnails in memory, as when scrolling back.
        for (double at : {0.0, 0.5, 0.97}) {
            const int start = int(bar->maximum() * at);
            for (int pass = 0; pass < 2; ++pass) {
                for (int k = 0; k < 60; ++k) {
                    QElapsedTimer clock;
                    clock.start();
                    bar->setValue(std::min(bar->maximum(), start + k * step));
                    strip.viewport()->repaint();
                    if (pass == 1) frames.push_back(clock.nsecsElapsed() / 1e6);
                    idle();
                }
            }
        }
    }
    report("filmstrip scroll frame, 100,000 photos, median", percentile(frames, 0.5), "ms", "target at most 8 ms");
    report("filmstrip scroll frame, 100,000 photos, 99th percentile", percentile(frames, 0.99), "ms", "for scale");
    state.counters["median_ms"] = percentile(frames, 0.5);
}
BENCHMARK(filmstripScroll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- A 2,000-point brush stroke ----------------------------------------------------------------------------

void brushStroke(benchmark::State& state) {
    if (bench::largeDngPath().isEmpty()) return state.SkipWithError("the RAW could not be written");
    auto model = rawModel("brush");
    if (!model) return state.SkipWithError("the RAW was not imported");
    auto view = showEditView(*model);
    if (!waitForSource(*view)) return state.SkipWithError("the RAW did not open");
    std::vector<double> perEvent, handling;
    for (auto _ : state) {
        view->controller().addMask(QStringLiteral("brush"));
        view->refreshNow();
        auto* brush = qobject_cast<BrushOverlay*>(view->canvas().tool());
        if (!brush) return state.SkipWithError("no brush tool");
        const QRectF F = brush->photoRect();
        auto send = [&](QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, brush->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(brush, &event);
        };
        // The UI thread's time over the whole stroke (events, the once-a-frame writes, renders arriving and
        // painting), spread over its events; the moves come at 1 ms apart, as a fast pointer.
        QElapsedTimer busy;
        double busyMs = 0;
        send(QEvent::MouseButtonPress, F.topLeft() + QPointF(10, 10), Qt::LeftButton);
        for (int i = 0; i < 2000; ++i) {
            const double t = i / 2000.0;
            const QPointF at(F.left() + 10 + t * (F.width() - 20), F.top() + F.height() * (0.5 + 0.4 * std::sin(t * 12)));
            QElapsedTimer clock;
            clock.start();
            send(QEvent::MouseMove, at, Qt::LeftButton);
            handling.push_back(clock.nsecsElapsed() / 1e6);
            busy.start();
            QCoreApplication::processEvents();
            busyMs += busy.nsecsElapsed() / 1e6 + handling.back();
            QElapsedTimer gap;
            gap.start();
            while (gap.nsecsElapsed() < 1'000'000) {
            }
        }
        send(QEvent::MouseButtonRelease, F.center(), Qt::NoButton);
        perEvent.push_back(busyMs / 2001);
        settle(*model);
    }
    report("brush stroke, 2,000 points: UI-thread time per event (mean)", bench::mean(perEvent), "ms",
           "target at most 2 ms");
    report("brush stroke: one move's handling, 99th percentile", percentile(handling, 0.99), "ms", "for scale");
    state.counters["per_event_ms"] = bench::mean(perEvent);
}
BENCHMARK(brushStroke)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
