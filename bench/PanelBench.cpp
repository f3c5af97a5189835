// The side panel's other tabs: rebuilding the History tab of a heavy edit with 200 undo states, moving the
// Presets tab's marks among 200 user presets after a recipe change, and Level and Upright from the crop
// panel on a 24 MP RAW (time to the result and the longest stall of the UI thread meanwhile). Each prints
// its figure beside its target; run it on every core and under `taskset -c 0,1`.
#include "common/HeavyRecipe.h"
#include "common/LargeRaw.h"
#include "common/Statistics.h"
#include "common/WorkDir.h"
#include "model/AppModel.h"
#include "model/CropActions.h"
#include "model/EditSession.h"
#include "model/Settings.h"
#include "model/VolumeWatch.h"
#include "panel/PresetsTab.h"
#include "panel/VersionsHistoryTab.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

using namespace lumivale;

namespace {

void ensureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_PanelBench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

struct QuietWatch : VolumeWatch {
    void install() override {}
};

std::unique_ptr<AppModel> makeModel() {
    ensureApp();
    static int n = 0;
    const QString folder = bench::workDir().path();
    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(folder + QString("/panel-settings-%1.ini").arg(n));
    env.volumeWatch = std::make_shared<QuietWatch>();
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

void historyRebuild(benchmark::State& state) {
    auto model = makeModel();
    focusHeavy(*model);
    for (int i = 0; i < 200; ++i) step(*model, i);
    VersionsHistoryTab tab(*model);
    tab.resize(300, 2000);
    tab.show();
    QCoreApplication::processEvents();
    std::vector<double> times;
    int i = 200;
    for (auto _ : state) {
        state.PauseTiming();
        step(*model, ++i);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        tab.refresh();
        times.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        QCoreApplication::processEvents(); // the old rows go
        state.ResumeTiming();
    }
    report("History tab rebuild after a new step, 200 undo states (mean)", bench::mean(times), "ms",
           "target at most 8 ms");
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
    tab.show();
    QCoreApplication::processEvents();
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        step(*model, ++i);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        tab.refresh();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    report("Presets tab marks after a recipe change, 200 user presets (mean)", bench::mean(times), "ms",
           "target at most 1 ms");
}
BENCHMARK(presetMarks)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

// The 24 MP RAW under its own name (a hard link, no second copy).
QString rawPath() {
    const QString path = bench::workDir().filePath("panel-level.dng");
    if (!QFile::exists(path))
        if (::link(QFile::encodeName(bench::largeDngPath()).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::copy(bench::largeDngPath(), path);
    return path;
}

// Runs the event loop until done() holds; the longest stretch, in ms, the UI thread worked between waits.
template <class Done>
double longestBusy(Done done) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer busy;
    busy.start();
    double longest = 0;
    const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { busy.start(); });
    const auto asleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                         [&] { longest = std::max(longest, busy.nsecsElapsed() / 1e6); });
    QTimer tick;
    tick.start(2);
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(awake);
    QObject::disconnect(asleep);
    return longest;
}

template <class Start>
void measuringTool(benchmark::State& state, const char* what, Start start) {
    auto model = makeModel();
    const Photo photo = focusHeavy(*model, rawPath());
    EditSession session(*model);
    session.load(photo);
    while (!session.source() && !session.openFailed()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (!session.source()) return state.SkipWithError("the RAW did not open");
    CropActions actions(*model, session);
    std::vector<double> results, stalls;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        start(actions);
        const double stall = std::max(timer.nsecsElapsed() / 1e6, longestBusy([&] { return !actions.measuring(); }));
        results.push_back(timer.nsecsElapsed() / 1e9);
        stalls.push_back(stall);
        actions.resetCrop();
    }
    std::printf("%s\n", what);
    report("  time to the result (mean)", bench::mean(results), "s", "reported");
    report("  longest UI-thread stall (worst)", *std::max_element(stalls.begin(), stalls.end()), "ms",
           "target under 8 ms");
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
