// The edit session on a 24 MP RAW: the UI thread's heartbeat while every background tool runs at once, the
// automatic tools on a warm source, and stepping through a shoot with neighbours opened in advance. Each
// prints its figure beside its target.
#include "analysis/RenderServices.h"
#include "common/LargeRaw.h"
#include "common/Statistics.h"
#include "model/AppModel.h"
#include "model/EditController.h"
#include "model/EditSession.h"
#include "model/PreviewRenderer.h"
#include "model/Settings.h"
#include "model/VolumeWatch.h"
#include "recipe/Mask.h"
#include "render/RenderContext.h"
#include "render/Renderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <unistd.h>

using namespace lumivale;

namespace {

void ensureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench_EditSessionBench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    RenderServices::install(); // the real mask detector, as the app has
}

struct QuietWatch : VolumeWatch {
    void install() override {}
};

// Runs the UI thread's events, sleeping until one comes as an application's event loop does: a loop that
// never sleeps would compete with the workers for the cores and be preempted like any busy thread. A
// timer wakes it every few milliseconds to look at its condition again.
void runEvents() {
    static QTimer* wake = [] {
        auto* timer = new QTimer;
        timer->setInterval(2);
        timer->start();
        return timer;
    }();
    (void)wake;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

std::unique_ptr<AppModel> makeModel() {
    ensureApp();
    static int n = 0;
    const QString folder = bench::workDir().path();
    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(folder + QString("/settings-%1.ini").arg(n));
    env.volumeWatch = std::make_shared<QuietWatch>();
    env.catalogPath = folder + QString("/catalog-%1.sqlite").arg(n++);
    env.dailyBackup = false;
    auto model = std::make_unique<AppModel>(env);
    while (model->pendingWork() > 0) runEvents();
    return model;
}

// The 24 MP RAW under another name (a hard link: its own path, no second copy of the data), as a photo.
Photo rawPhoto(const QString& name) {
    const QString path = bench::workDir().filePath(name);
    if (!QFile::exists(path)) {
        if (::link(QFile::encodeName(bench::largeDngPath()).constData(), QFile::encodeName(path).constData()) != 0)
            QFile::copy(bench::largeDngPath(), path);
    }
    Photo photo;
    photo.id = name;
    photo.path = path;
    photo.fileName = name;
    photo.isRaw = true;
    return photo;
}

void report(const char* what, double value, const char* unit, const char* target) {
    std::printf("%-66s %9.2f %s   (%s)\n", what, value, unit, target);
}

template <class T>
std::optional<T> wait(QFuture<std::optional<T>> future) {
    while (!future.isFinished()) runEvents();
    return future.resultCount() ? future.result() : std::nullopt;
}

bool waitForSource(EditSession& session) {
    while (!session.source() && !session.openFailed()) runEvents();
    return session.source() != nullptr;
}

// Ticks every millisecond on the UI thread and keeps the longest gap between two ticks.
struct Heartbeat {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestNs = 0;
    Heartbeat() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longestNs = std::max(longestNs, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

EditRecipe skyRecipe() {
    EditRecipe recipe;
    Mask sky;
    sky.id = "S";
    sky.kind = "sky";
    recipe.masks.push_back(sky);
    return recipe;
}

// ---- The UI thread never waits ------------------------------------------------------------------------

void uiThreadHeartbeat(benchmark::State& state) {
    if (bench::largeDngPath().isEmpty()) return state.SkipWithError("the RAW could not be written");
    auto model = makeModel();
    const Photo shown = rawPhoto("beat-0.dng");
    const QList<Photo> neighbours = {rawPhoto("beat-1.dng"), rawPhoto("beat-2.dng"), rawPhoto("beat-3.dng")};
    for (auto _ : state) {
        EditSession session(*model);
        Heartbeat beat;
        QElapsedTimer total;
        total.start();
        session.load(shown, neighbours);
        if (!waitForSource(session)) return state.SkipWithError("the RAW did not open");
        const EditRecipe recipe = skyRecipe();
        auto balance = session.solveWhiteBalance(std::nullopt, std::nullopt, recipe);
        auto level = session.autoLevel(recipe);
        auto upright = session.autoUpright(recipe);
        auto noise = session.measureNoise(recipe);
        session.findMasks(recipe);
        wait(balance);
        wait(level);
        wait(upright);
        wait(noise);
        while (session.findingMasks() || model->pendingWork() > 0)
            runEvents();
        const double seconds = total.nsecsElapsed() / 1e9;
        report("longest UI-thread gap: load, 3 neighbours, WB, Level, Upright, noise, masks",
               beat.longestNs / 1e6, "ms", "target at most 8 ms");
        report("  all of it done after", seconds, "s", "for scale");
        state.counters["gap_ms"] = beat.longestNs / 1e6;
    }
}
BENCHMARK(uiThreadHeartbeat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- The automatic tools on a warm source -------------------------------------------------------------

// A session showing the 24 MP RAW, its decode warmed by one call of each tool.
struct WarmSession {
    std::unique_ptr<AppModel> model = makeModel();
    std::unique_ptr<EditSession> session;
    WarmSession() {
        session = std::make_unique<EditSession>(*model);
        session->load(rawPhoto("warm.dng"));
        waitForSource(*session);
    }
};

WarmSession& warm() {
    static WarmSession instance;
    return instance;
}

template <class Call>
void timeTool(benchmark::State& state, const char* what, const char* target, Call call) {
    EditSession& session = *warm().session;
    if (!session.source()) return state.SkipWithError("the RAW did not open");
    call(session); // warm
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(call(session));
        times.push_back(timer.nsecsElapsed() / 1e9);
    }
    report(what, bench::fastest(times), "s", target);
}

void whiteBalanceWholePhoto(benchmark::State& state) {
    timeTool(state, "white balance of the whole photo, 33 renders at 640 px (fastest)", "target at most 0.3 s",
             [](EditSession& s) { return wait(s.solveWhiteBalance(std::nullopt, std::nullopt, EditRecipe())); });
}
BENCHMARK(whiteBalanceWholePhoto)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void level(benchmark::State& state) {
    timeTool(state, "Level, 1024 px proxy (fastest)", "target at most 0.15 s",
             [](EditSession& s) { return wait(s.autoLevel(EditRecipe())); });
}
BENCHMARK(level)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void upright(benchmark::State& state) {
    timeTool(state, "Upright, 800 px proxy (fastest)", "target at most 0.5 s",
             [](EditSession& s) { return wait(s.autoUpright(EditRecipe())); });
}
BENCHMARK(upright)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// ---- Stepping through a shoot ---------------------------------------------------------------------------

void steppingThroughAShoot(benchmark::State& state) {
    if (bench::largeDngPath().isEmpty()) return state.SkipWithError("the RAW could not be written");
    auto model = makeModel();
    QList<Photo> shoot;
    for (int i = 0; i < 20; ++i) shoot.append(rawPhoto(QString("shoot-%1.dng").arg(i, 2, 10, QChar('0'))));
    for (auto _ : state) {
        // The real opener, counting the opens of each file: a photo opened twice was opened cold again.
        struct Opens {
            std::mutex lock;
            QHash<QString, int> count;
        };
        auto opens = std::make_shared<Opens>();
        EditSession::Services services = EditSession::Services::real();
        services.open = [opens, open = services.open](const QString& path) {
            {
                std::lock_guard locked(opens->lock);
                ++opens->count[path];
            }
            return open(path);
        };
        EditSession session(*model, services);
        // The edit screen, asking for a frame whenever the photo's original comes, as its canvas does when
        // it paints: the neighbours wait for that first frame.
        EditController screen(*model, session);
        QObject::connect(&session, &EditSession::sourceChanged, &screen, [&] { screen.requestFrame(); },
                         Qt::QueuedConnection);
        int found = 0, waited = 0;
        double coldOpen = 0;
        for (int i = 0; i < shoot.size(); ++i) {
            QElapsedTimer step;
            step.start();
            const bool wasOpen = std::any_of(session.opened.begin(), session.opened.end(),
                                             [&](const auto& entry) { return entry.id == shoot[i].id; });
            if (i > 0 && wasOpen) ++found;
            QList<Photo> neighbours;
            for (int offset : {1, -1, 2})
                if (i + offset >= 0 && i + offset < shoot.size()) neighbours.append(shoot[i + offset]);
            session.load(shoot[i], neighbours);
            if (i > 0 && !session.source()) ++waited;
            waitForSource(session);
            if (i == 0) coldOpen = step.nsecsElapsed() / 1e9;
            // One step a second.
            while (step.elapsed() < 1000) runEvents();
        }
        while (model->pendingWork() > 0) runEvents();
        int twice = 0;
        for (int count : std::as_const(opens->count)) twice += count > 1;
        report("cold open of the first photo", coldOpen, "s", "for scale");
        report("steps 2..20 that found the photo already open", found, "of 19", "target 19");
        report("steps 2..20 that waited for the photo's open", waited, "of 19", "for scale");
        report("photos opened more than once", twice, "of 20", "for scale");
        state.counters["found"] = found;
    }
}
BENCHMARK(steppingThroughAShoot)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The first preview render of a freshly opened photo (fitted on a 1600-px canvas: scale 0.25), alone and
// with three neighbours asked for at the same time. Through the edit screen's controller, as the app
// renders it, the neighbours wait for that frame; rendered by hand beside them, it shows what an open
// running beside a render costs it. Both render on the user-initiated pool and time the render itself.
double firstRender(AppModel& model, EditSession& session, EditController* screen) {
    std::optional<double> seconds;
    if (screen) {
        QObject::connect(&screen->renderer(), &PreviewRenderer::frameReady, &session,
                         [&](const PreviewRenderer::Frame& frame) { seconds = frame.renderMs / 1000; });
        screen->requestFrame();
    } else {
        model.runForUser(
            [source = session.source(), cache = session.previewCache()] {
                QElapsedTimer timer;
                timer.start();
                benchmark::DoNotOptimize(
                    Renderer::render(*source, EditRecipe(), GeometryMode::final, std::nullopt, 0.25, *cache));
                return timer.nsecsElapsed() / 1e9;
            },
            [&](Outcome<double> outcome) { seconds = outcome.ok() ? *outcome.value : 0; });
    }
    while (!seconds) runEvents();
    return *seconds;
}

void prefetchBesideFirstRender(benchmark::State& state) {
    if (bench::largeDngPath().isEmpty()) return state.SkipWithError("the RAW could not be written");
    auto model = makeModel();
    int n = 0;
    std::vector<double> alone[2], beside[2];
    bool prefetchFirst = false;
    int round = 0;
    for (auto _ : state) {
        // The first round warms the pools and the renderer up and counts on neither side; after it, which
        // comes first alternates.
        const bool warmUp = round++ == 0;
        prefetchFirst = !prefetchFirst;
        for (bool throughScreen : {true, false}) {
            for (bool withPrefetch : {prefetchFirst, !prefetchFirst}) {
                EditSession session(*model);
                session.previewScale = 0.25;
                std::optional<EditController> screen;
                if (throughScreen) screen.emplace(*model, session);
                const Photo photo = rawPhoto(QString("first-%1.dng").arg(n++));
                session.load(photo);
                waitForSource(session);
                QList<Photo> neighbours;
                for (int k = 0; k < 3; ++k) neighbours.append(rawPhoto(QString("first-%1.dng").arg(n++)));
                if (withPrefetch) session.prefetch(neighbours);
                const double seconds = firstRender(*model, session, screen ? &*screen : nullptr);
                if (!warmUp) (withPrefetch ? beside : alone)[throughScreen].push_back(seconds);
                while (model->pendingWork() > 0) runEvents();
            }
        }
    }
    for (bool throughScreen : {true, false}) {
        const double a = bench::mean(alone[throughScreen]), b = bench::mean(beside[throughScreen]);
        const char* how = throughScreen ? "edit screen" : "by hand, opens running beside it";
        std::printf("%s:\n", how);
        report("  first preview render, alone (mean)", a, "s", "for scale");
        report("  first preview render, three neighbours asked for meanwhile (mean)", b, "s", "for scale");
        report("  slowdown by the prefetch", (b / a - 1) * 100, "%",
               throughScreen ? "target at most 10 %" : "for scale");
    }
}
BENCHMARK(prefetchBesideFirstRender)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

} // namespace
