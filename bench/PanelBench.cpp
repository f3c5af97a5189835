// The edit screen's side panel on the UI thread: a slider drag at 500 pointer events a second (the time
// each event takes, from the knob's move through the model write to the sections' update, and how often
// the model is written), a photo switch with every develop section open, and one paint of the histogram,
// the curve editor and a colour wheel. Offscreen, a real model on a scratch catalog, no photo opened.
// Also the Masks and Info tabs at scale: a step of a mask slider drag and selecting another mask with 40
// masks of 3 shapes each, and showing the Info tab after a photo change with 50,000 photos and 5,000
// distinct keywords. And the other tabs: rebuilding the History tab of a heavy edit with 200 undo states,
// moving the Presets tab's marks among 200 user presets after a recipe change, and Level and Upright from
// the crop panel on a 24 MP RAW (time to the result and the longest stall of the UI thread meanwhile).
#include "common/HeavyRecipe.h"
#include "common/LargeRaw.h"
#include "common/LibraryPhoto.h"
#include "common/OffscreenApp.h"
#include "common/Statistics.h"
#include "common/UIStall.h"
#include "common/WorkDir.h"
#include "catalog/Catalog.h"
#include "controls/ColorWheel.h"
#include "controls/CurveEditor.h"
#include "controls/HistogramView.h"
#include "controls/MarkedSlider.h"
#include "controls/SliderRow.h"
#include "model/AppModel.h"
#include "model/CropActions.h"
#include "model/EditSession.h"
#include "model/MaskActions.h"
#include "model/SaveScheduler.h"
#include "model/Settings.h"
#include "model/ThumbnailSource.h"
#include "model/VolumeWatch.h"
#include "panel/AdjustPanel.h"
#include "panel/InfoTab.h"
#include "panel/MaskSettingsPane.h"
#include "panel/MaskSliderGroups.h"
#include "panel/MasksTab.h"
#include "panel/PresetsTab.h"
#include "panel/VersionsHistoryTab.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lumivale;

namespace {

using bench::percentile;
using bench::scratch;

void ensureApp() { bench::ensureOffscreenApp("bench_PanelBench"); }

// ---- The panel on a model --------------------------------------------------------------------------------

struct PanelNoWaits : SaveScheduler {
    void setHandler(Handler) override {}
    void start(const QString&) override {}
    void cancel(const QString&) override {}
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
struct PanelNoThumbnails : ThumbnailSource {
    std::optional<QImage> render(const Photo&, const EditRecipe&) override { return std::nullopt; }
    std::optional<QImage> stored(const Photo&) override { return std::nullopt; }
    bool hasEdited(const Photo&) override { return false; }
};

// A recipe as a photo typically has it: the light, a curve, white balance, some colour, sharpening.
EditRecipe typicalRecipe(double shift) {
    EditRecipe r;
    r.tone = {0.3 + shift, 10, -35, 25, 5, -5};
    r.curves.rgb = {{0, 0}, {0.25, 0.22}, {0.75, 0.8}, {1, 1}};
    r.whiteBalance.temperature = 8;
    r.color.vibrance = 12 + shift;
    r.hsl.saturation = {5, -10, 0, 12, 0, 20, 0, -3};
    r.detail.sharpen = 40;
    r.detail.denoise = 20;
    r.effects.vignette = -15;
    r.grade.shadowAmount = 10;
    return r;
}

struct PanelOnModel {
    std::unique_ptr<AppModel> model;
    std::unique_ptr<EditSession> session;
    std::unique_ptr<AdjustPanel> panel;
    QList<Photo> photos;

    explicit PanelOnModel(int photoCount) {
        ensureApp();
        static int n = 0;
        const QString name = QStringLiteral("panel-%1").arg(n++);
        AppModel::Environment env;
        env.settings = std::make_shared<Settings>(scratch().filePath(name + ".ini"));
        env.settings->setValue("lastScope", "none");
        env.volumeWatch = std::make_shared<bench::QuietWatch>();
        env.thumbnailSource = std::make_shared<PanelNoThumbnails>();
        env.saveScheduler = std::make_shared<PanelNoWaits>();
        env.catalogPath = scratch().filePath(name + ".sqlite");
        env.dailyBackup = false;
        model = std::make_unique<AppModel>(env);
        settle();
        QHash<QString, EditRecipe> recipes;
        for (int i = 0; i < photoCount; ++i) {
            photos.append(bench::libraryPhoto(i, QStringLiteral("/bench/panel"), photoCount));
            EditRecipe recipe = typicalRecipe(i * 0.1);
            if (i % 2) {
                // Rows come and go between neighbours: Effects' vignette and grain rows, Color's sliders.
                recipe.effects.vignette = 0;
                recipe.effects.grain = 20;
                recipe.color.monochrome = true;
                recipe.detail.denoise = 0;
            }
            recipes.insert(photos.last().id, recipe);
        }
        model->applyLoaded(photos, recipes);
        settle();
        model->setSelectedID(photos.first().id);
        session = std::make_unique<EditSession>(*model);
        panel = std::make_unique<AdjustPanel>(*model, *session);
        panel->resize(300, 900);
        panel->show();
        settle();
    }
    ~PanelOnModel() {
        panel.reset();
        session.reset();
        settle();
    }
    void settle() {
        while (model && model->pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    }
};

void sendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void panelSliderDrag(benchmark::State& state) {
    PanelOnModel on(1);
    SliderRow* row = on.panel->row(AdjustPanelRules::Section::light, QStringLiteral("Exposure"));
    if (!row) return state.SkipWithError("no Exposure row");
    MarkedSlider* slider = row->slider();
    int writes = 0;
    QObject::connect(on.model.get(), &AppModel::recipesChanged, [&writes] { ++writes; });
    std::vector<double> times, writing, plain;
    double seconds = 0;
    constexpr int events = 1000;
    constexpr qint64 spacingNs = 2'000'000; // 500 events a second
    for (auto _ : state) {
        const double w = slider->width();
        writes = 0;
        sendMouse(slider, QEvent::MouseButtonPress, {w * 0.3, 8}, Qt::LeftButton);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < events; ++i) {
            // The next event comes at its time; between events the thread is idle.
            const qint64 wait = i * spacingNs - clock.nsecsElapsed();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            const int before = writes;
            QElapsedTimer one;
            one.start();
            const double x = w * (0.3 + 0.4 * std::sin(i * 0.01));
            sendMouse(slider, QEvent::MouseMove, {x, 8}, Qt::LeftButton);
            // What the event set off: a due frame's write, the sections' update it schedules, the repaint.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            times.push_back(one.nsecsElapsed() / 1e6);
            (writes != before ? writing : plain).push_back(times.back());
        }
        seconds += clock.nsecsElapsed() / 1e9;
        sendMouse(slider, QEvent::MouseButtonRelease, {w * 0.3, 8}, Qt::NoButton);
        on.settle();
    }
    std::printf("%-60s %9.3f ms   (target at most 1 ms)\n", "slider drag, UI time per pointer event (median)",
                percentile(times, 0.5));
    std::printf("%-60s %9.3f ms   (target at most 4 ms)\n", "slider drag, UI time per pointer event (p99)",
                percentile(times, 0.99));
    std::printf("%-60s %9.3f ms   (reported only)\n", "  of which events that wrote the model (median)",
                percentile(writing, 0.5));
    std::printf("%-60s %9.3f ms   (reported only)\n", "  of which events that wrote the model (p99)",
                percentile(writing, 0.99));
    std::printf("%-60s %9.3f ms   (reported only)\n", "  of which the other events (p99)", percentile(plain, 0.99));
    std::printf("%-60s %9.1f /s   (target at most 60 /s)\n", "slider drag, model writes a second at 500 events/s",
                writes / (seconds / double(state.iterations())));
}
BENCHMARK(panelSliderDrag)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void panelPhotoSwitch(benchmark::State& state) {
    PanelOnModel on(2);
    std::vector<double> times;
    int next = 1;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            QElapsedTimer timer;
            timer.start();
            on.model->setSelectedID(on.photos[next].id);
            on.panel->refresh();
            // The frame that shows it: the layout of the rows that came and the repaint.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            on.panel->viewport()->repaint();
            times.push_back(timer.nsecsElapsed() / 1e6);
            next = 1 - next;
            on.settle();
        }
    }
    std::printf("%-60s %9.2f ms   (target at most 16 ms)\n", "photo switch, ten sections open, to the frame (median)",
                percentile(times, 0.5));
    std::printf("%-60s %9.2f ms   (target at most 16 ms)\n", "photo switch, ten sections open, to the frame (max)",
                percentile(times, 1.0));
}
BENCHMARK(panelPhotoSwitch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One frame's write of a drag, in its parts: the model's store, the panel's update, the repaint.
void panelWriteParts(benchmark::State& state) {
    PanelOnModel on(1);
    const RecipeKeyPath exposure = AdjustPanelRules::lightRows().first().path;
    std::vector<double> store, update, paint;
    double value = 0;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            value += 0.01;
            QElapsedTimer timer;
            timer.start();
            on.model->setRecipeValue(value, exposure);
            store.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            on.panel->refresh();
            update.push_back(timer.nsecsElapsed() / 1e6);
            timer.restart();
            on.panel->viewport()->repaint();
            paint.push_back(timer.nsecsElapsed() / 1e6);
            on.settle();
        }
    }
    std::printf("%-60s %9.3f ms   (reported only)\n", "one write: model store (median)", percentile(store, 0.5));
    std::printf("%-60s %9.3f ms   (reported only)\n", "one write: panel update (median)", percentile(update, 0.5));
    std::printf("%-60s %9.3f ms   (reported only)\n", "one write: whole panel repaint (median)", percentile(paint, 0.5));
}
BENCHMARK(panelWriteParts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One paint into an image at twice the point size, as on a high-density screen.
double paintTime(QWidget& w) {
    const qreal ratio = 2;
    QImage image(w.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        image.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        w.render(&image);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return percentile(times, 0.5);
}

void panelControlPaints(benchmark::State& state) {
    ensureApp();
    HistogramView histogram;
    // A busy photo's histogram: every bin filled, both ends clipped.
    HistogramBins bins;
    for (int i = 0; i < 256; ++i) {
        bins.red.append(float(0.5 + 0.45 * std::sin(i * 0.05)));
        bins.green.append(float(0.5 + 0.45 * std::sin(i * 0.07 + 1)));
        bins.blue.append(float(0.5 + 0.45 * std::cos(i * 0.03)));
    }
    histogram.setHistogram(bins);
    histogram.resize(268, histogram.sizeHint().height());
    CurveEditor curve;
    curve.setPoints({{0, 0}, {0.2, 0.15}, {0.45, 0.5}, {0.7, 0.78}, {1, 1}});
    curve.resize(268, 268);
    ColorWheel wheel(QStringLiteral("Midtones"), 78);
    wheel.setValues(30, 40);
    wheel.resize(wheel.sizeHint());
    double h = 0, c = 0, r = 0;
    for (auto _ : state) {
        h = paintTime(histogram);
        c = paintTime(curve);
        r = paintTime(wheel);
    }
    std::printf("%-60s %9.3f ms   (target at most 1 ms)\n", "one paint of the histogram (median)", h);
    std::printf("%-60s %9.3f ms   (target at most 1 ms)\n", "one paint of the curve editor (median)", c);
    std::printf("%-60s %9.3f ms   (target at most 1 ms)\n", "one paint of a colour wheel (median)", r);
}
BENCHMARK(panelControlPaints)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- The Masks and Info tabs -----------------------------------------------------------------------------

std::unique_ptr<AppModel> maskBenchModel(const QString& name) {
    ensureApp();
    return bench::makeScratchModel(name, nullptr);
}

void settleMasks(AppModel& model) {
    while (model.pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QCoreApplication::processEvents();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double elapsedMs(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// ---- Masks -------------------------------------------------------------------------------------------------

struct MaskScene {
    std::unique_ptr<AppModel> model;
    std::unique_ptr<EditSession> session;
    std::unique_ptr<MasksTab> tab;
    EditRecipe recipe;
};

MaskScene maskScene() {
    MaskScene scene;
    scene.model = maskBenchModel("masks");
    settleMasks(*scene.model);
    QList<Photo> photos{bench::libraryPhoto(0, "/bench/nowhere", 1)};
    scene.model->applyLoaded(photos, {});
    settleMasks(*scene.model);
    scene.model->setSelectedID(photos[0].id);
    const QStringList kinds{"radial", "brush", "sky", "color", "linear"};
    for (int i = 0; i < 40; ++i) {
        Mask mask(kinds[i % kinds.size()]);
        mask.name = QString("Mask %1").arg(i);
        mask.exposure = 0.1 * (i % 7);
        mask.plus = {Mask("brush"), Mask("radial")};
        mask.minus = {Mask("linear")};
        scene.recipe.masks.push_back(mask);
    }
    scene.model->setRecipe(scene.recipe, photos[0].id);
    scene.session = std::make_unique<EditSession>(*scene.model);
    scene.tab = std::make_unique<MasksTab>(*scene.model, *scene.session);
    scene.tab->resize(268, 4000);
    scene.tab->show();
    scene.tab->actions().selectMask(scene.recipe.masks[20].id);
    scene.tab->refresh();
    QCoreApplication::processEvents();
    return scene;
}

void maskSliderStep(benchmark::State& state) {
    MaskScene scene = maskScene();
    const QString id = scene.recipe.masks[20].id;
    const QString photo = *scene.model->selectedID();
    SliderRow* exposure = scene.tab->pane()->groups()->row("Exposure");
    std::vector<double> steps, stores;
    for (auto _ : state) {
        for (int k = 0; k < 200; ++k) {
            const double value = -2 + 0.01 * k;
            // The whole step on the UI thread: the binding's write (which stores the recipe) and the tab
            // showing the new value.
            steps.push_back(elapsedMs([&] {
                exposure->onChange(value);
                scene.tab->refresh();
            }));
            // The store alone, for the difference.
            EditRecipe next = scene.model->currentRecipe();
            next.updateMask(id, [&](Mask& m) { m.exposure = value + 0.005; });
            stores.push_back(elapsedMs([&] { scene.model->setRecipe(next, photo); }));
        }
    }
    const double step = median(steps), store = median(stores);
    std::printf("%-66s %8.3f ms\n", "mask slider step, 40 masks of 3 shapes, median", step);
    std::printf("%-66s %8.3f ms\n", "  of which setRecipe, median", store);
    std::printf("%-66s %8.3f ms (target at most 1 ms)\n", "  beyond setRecipe", step - store);
    state.counters["step_ms"] = step;
    state.counters["beyond_store_ms"] = step - store;
}
BENCHMARK(maskSliderStep)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void selectAnotherMask(benchmark::State& state) {
    MaskScene scene = maskScene();
    std::vector<double> times;
    for (auto _ : state) {
        for (int k = 0; k < 60; ++k) {
            const QString id = scene.recipe.masks[size_t(k % 40)].id;
            times.push_back(elapsedMs([&] {
                scene.tab->actions().selectMask(id);
                scene.tab->refresh();
            }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    std::printf("%-66s %8.3f ms (target at most 8 ms)\n", "select another mask (pane rebuilt), median", median(times));
    state.counters["median_ms"] = median(times);
}
BENCHMARK(selectAnotherMask)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- Info --------------------------------------------------------------------------------------------------

void infoAfterPhotoChange(benchmark::State& state) {
    auto model = maskBenchModel("info");
    settleMasks(*model);
    QList<Photo> photos;
    photos.reserve(50'000);
    for (int i = 0; i < 50'000; ++i) {
        Photo photo = bench::libraryPhoto(i, "/bench/nowhere", 50'000);
        // Three keywords a photo out of 5,000, some far more used than others.
        photo.keywords = QString("kw%1, kw%2, kw%3").arg(i % 5000).arg((i * 7) % 97).arg((i * 13) % 11);
        photos.append(photo);
    }
    model->applyLoaded(photos, {});
    settleMasks(*model);
    model->setSelectedID(photos[0].id);
    EditSession session(*model);
    // The photo changes, first without the tab (the model's own share), then with it: the tab shows at once
    // from the change's signal, its keyword counts from the cache.
    auto changes = [&](int offset) {
        std::vector<double> times;
        for (int k = 1; k <= 100; ++k) {
            times.push_back(elapsedMs([&] { model->setSelectedID(photos[(k * 397 + offset) % 50'000].id); }));
            QCoreApplication::processEvents();
        }
        return median(times);
    };
    const double alone = changes(0);
    InfoTab tab(*model, session, nullptr);
    tab.resize(268, 1200);
    tab.show();
    QCoreApplication::processEvents();
    double withTab = 0;
    for (auto _ : state) withTab = changes(1);
    model->saveKeywords({photos[0].id}, QStringLiteral("kw1, new keyword"));
    const double cold = elapsedMs([&] { (void)model->keywordCounts(); });
    std::printf("%-66s %8.3f ms\n", "photo change, 50,000 photos, no tab, median", alone);
    std::printf("%-66s %8.3f ms\n", "photo change with the Info tab shown, median", withTab);
    std::printf("%-66s %8.3f ms (target at most 2 ms)\n", "  the Info tab's share", withTab - alone);
    std::printf("%-66s %8.3f ms\n", "keyword counts rebuilt after a change of keywords", cold);
    state.counters["tab_ms"] = withTab - alone;
}
BENCHMARK(infoAfterPhotoChange)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- The History and Presets tabs, Level and Upright ------------------------------------------------------

std::unique_ptr<AppModel> makeModel() {
    ensureApp();
    static int n = 0;
    const QString folder = bench::workDir().path();
    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(folder + QString("/panel-settings-%1.ini").arg(n));
    env.volumeWatch = std::make_shared<bench::QuietWatch>();
    env.catalogPath = folder + QString("/panel-catalog-%1.sqlite").arg(n++);
    env.dailyBackup = false;
    auto model = std::make_unique<AppModel>(env);
    while (model->pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return model;
}

// A focused photo whose recipe is the heavy one.
Photo focusHeavy(AppModel& model, const QString& path = QStringLiteral("/nowhere/heavy.dng")) {
    Photo photo;
    photo.id = QStringLiteral("heavy");
    photo.path = path;
    photo.fileName = QStringLiteral("heavy.dng");
    photo.isRaw = true;
    photo.folder = QFileInfo(path).absolutePath();
    photo.modifiedAt = photo.addedAt = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC);
    // A row of its own, so that its saves are written as the app's are.
    model.catalog()->db().write([&](Database& db) { Catalog::insertPhoto(db, photo); });
    model.applyLoaded({photo}, {{photo.id, bench::heavyRecipe()}});
    model.setSelectedID(photo.id);
    return photo;
}

void step(AppModel& model, int i) {
    model.pushUndo(QStringLiteral("heavy"));
    EditRecipe r = model.currentRecipe();
    r.tone.exposure = 0.01 * i;
    model.setRecipe(r, QStringLiteral("heavy"));
}

void report(const char* what, double value, const char* unit, const char* target) {
    std::printf("%-66s %9.3f %s   (%s)\n", what, value, unit, target);
}

// A tab's refresh after each new step of the heavy edit, on the UI thread (mean). What the step set off (the
// tab's own deferred refresh, which then finds nothing to do, and the rows that went) runs after the measure.
double refreshAfterSteps(benchmark::State& state, AppModel& model, QWidget& tab, const std::function<void()>& refresh,
                         int steps) {
    tab.show();
    QCoreApplication::processEvents();
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        step(model, ++steps);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        refresh();
        times.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    return bench::mean(times);
}

void historyRebuild(benchmark::State& state) {
    auto model = makeModel();
    focusHeavy(*model);
    for (int i = 0; i < 200; ++i) step(*model, i);
    VersionsHistoryTab tab(*model);
    tab.resize(300, 2000);
    report("History tab rebuild after a new step, 200 undo states (mean)",
           refreshAfterSteps(state, *model, tab, [&] { tab.refresh(); }, 200), "ms", "target at most 8 ms");
}
BENCHMARK(historyRebuild)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void presetMarks(benchmark::State& state) {
    auto model = makeModel();
    focusHeavy(*model);
    QList<Preset> presets;
    for (int i = 0; i < 200; ++i) {
        Preset preset;
        preset.name = QString("Preset %1").arg(i, 3, 10, QChar('0'));
        preset.recipe = bench::heavyRecipe().presetCopy();
        preset.recipe.tone.exposure = i * 0.01;
        if (i % 2) preset.parts = RecipeParts{RecipePart::light, RecipePart::curve};
        presets.append(preset);
    }
    model->setPresets(presets);
    PresetsTab tab(*model);
    tab.resize(300, 8000);
    report("Presets tab marks after a recipe change, 200 user presets (mean)",
           refreshAfterSteps(state, *model, tab, [&] { tab.refresh(); }, 0), "ms", "target at most 1 ms");
}
BENCHMARK(presetMarks)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

// The delayed save of a heavy edit with 200 undo states (40 of them stored with it): the UI thread's share.
void heavySave(benchmark::State& state) {
    auto model = makeModel();
    focusHeavy(*model, QStringLiteral("/nowhere/save/heavy.dng"));
    for (int i = 0; i < 200; ++i) step(*model, i);
    std::vector<double> times;
    int i = 200;
    for (auto _ : state) {
        step(*model, ++i);
        QElapsedTimer timer;
        timer.start();
        model->saveNow(QStringLiteral("heavy"));
        times.push_back(timer.nsecsElapsed() / 1e6);
        model->flushUnsaved(); // the write itself, outside the measure
    }
    if (model->errorMessage()) return state.SkipWithError(qPrintable(*model->errorMessage()));
    report("Save of a heavy edit with 200 undo states, UI thread (mean)", bench::mean(times), "ms", "reported");
    report("Save of a heavy edit with 200 undo states, UI thread (worst)",
           *std::max_element(times.begin(), times.end()), "ms", "reported");
}
BENCHMARK(heavySave)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The 24 MP RAW under its own name (a hard link, no second copy).
QString rawPath() {
    const QString path = bench::workDir().filePath("panel-level.dng");
    if (!QFile::exists(path))
        if (::link(QFile::encodeName(bench::largeDngPath()).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::copy(bench::largeDngPath(), path);
    return path;
}

using bench::longestBusy;

template <class Start>
void measuringTool(benchmark::State& state, const char* what, Start start) {
    auto model = makeModel();
    const Photo photo = focusHeavy(*model, rawPath());
    EditSession session(*model);
    session.load(photo);
    while (!session.source() && !session.openFailed()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (!session.source()) return state.SkipWithError("the RAW did not open");
    CropActions actions(*model, session);
    std::vector<double> results, stalls, works;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        start(actions);
        const double call = timer.nsecsElapsed() / 1e6; // read before the wait, not after it
        double work = 0;
        const double stall = std::max(call, longestBusy([&] { return !actions.measuring(); }, &work));
        results.push_back(timer.nsecsElapsed() / 1e9);
        stalls.push_back(stall);
        works.push_back(std::max(call, work));
        actions.resetCrop();
    }
    std::printf("%s\n", what);
    report("  time to the result (mean)", bench::mean(results), "s", "reported");
    report("  longest UI-thread stall (worst)", *std::max_element(stalls.begin(), stalls.end()), "ms",
           "target under 8 ms");
    report("  of it UI-thread work in one go, thread CPU time (worst)", *std::max_element(works.begin(), works.end()),
           "ms", "load does not change it");
    for (size_t i = 0; i < stalls.size(); ++i)
        std::printf("    iteration %zu: %.1f ms to the result, longest stall %.2f ms, longest work %.2f ms\n", i + 1,
                    results[i] * 1e3, stalls[i], works[i]);
}

void level(benchmark::State& state) {
    measuringTool(state, "Level on a 24 MP RAW from the crop panel", [](CropActions& a) { a.level(); });
}
BENCHMARK(level)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void upright(benchmark::State& state) {
    measuringTool(state, "Upright on a 24 MP RAW from the crop panel", [](CropActions& a) { a.upright(); });
}
BENCHMARK(upright)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
