// App model speed at library sizes: the visible list, putting a loaded list in place, the sidebar, and
// start-up to the first scope. Each prints its figure beside its target.
#include "catalog/Catalog.h"
#include "common/LibraryCatalog.h"
#include "model/AppModel.h"
#include "model/Settings.h"
#include "model/SidebarRows.h"
#include "model/VolumeWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace lumivale;

namespace {

constexpr int listPhotos = 50'000;
constexpr int libraryPhotos = 100'000;
constexpr int libraryFolders = 5'000;
constexpr int libraryRoots = 10;

void ensureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench_ModelBench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

struct QuietWatch : VolumeWatch {
    void install() override {}
};

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

Photo benchPhoto(int i, int folders) { return bench::libraryPhotoInFolders(i, libraryPhotos, folders, libraryRoots); }

QList<Photo> benchList(int count, int folders) {
    QList<Photo> photos;
    photos.reserve(count);
    for (int i = 0; i < count; ++i) photos.append(benchPhoto(i, folders));
    return photos;
}

// A catalog of 100,000 photos in 5,000 folders under 10 roots, made once per run.
const QString& libraryCatalog() {
    static const QString path = [] {
        const QString file = scratch().filePath("library.sqlite");
        bench::writeLibraryCatalog(file, libraryPhotos, libraryFolders, libraryRoots);
        return file;
    }();
    return path;
}

std::unique_ptr<AppModel> makeModel(const QString& catalogPath, const QString& lastScope, SortKey key = SortKey::captured) {
    ensureApp();
    static int n = 0;
    auto settings = std::make_shared<Settings>(scratch().filePath(QString("settings-%1.ini").arg(n++)));
    settings->setValue("lastScope", lastScope);
    settings->setValue("sortKey", rawValue(key));
    AppModel::Environment env;
    env.settings = settings;
    env.volumeWatch = std::make_shared<QuietWatch>();
    env.catalogPath = catalogPath;
    env.dailyBackup = false;
    return std::make_unique<AppModel>(env);
}

void settle(AppModel& model) {
    while (model.pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

void report(const char* what, double ms, double target) {
    std::printf("%-60s %9.2f ms   (target at most %.0f ms)\n", what, ms, target);
}

// ---- The visible list ------------------------------------------------------------------------------------

void visibleWithTextAndStacks(benchmark::State& state) {
    auto model = makeModel(scratch().filePath("empty-1.sqlite"), "all");
    settle(*model);
    const QList<Photo> photos = benchList(listPhotos, 500);
    model->applyLoaded(photos, {});
    settle(*model);
    // Stacks of three: every third photo leads the next two.
    QHash<QString, QString> leader;
    QHash<QString, qint64> size;
    for (int i = 0; i + 2 < photos.size(); i += 3) {
        for (int k = 0; k < 3; ++k) leader.insert(photos[i + k].id, photos[i].id);
        size.insert(photos[i].id, 3);
    }
    model->setStacks(leader, size);
    model->setStacksOn(true);
    PhotoFilter filter;
    filter.text = "family beach";
    model->setFilter(filter);
    std::vector<double> cold, warm;
    qsizetype shown = 0;
    for (auto _ : state) {
        model->toggleStack(QStringLiteral("no such leader")); // any input change: the list is read afresh
        QElapsedTimer timer;
        timer.start();
        shown = model->visiblePhotos().size();
        cold.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        benchmark::DoNotOptimize(model->visiblePhotos().size());
        warm.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(cold.begin(), cold.end());
    std::sort(warm.begin(), warm.end());
    state.counters["shown"] = double(shown);
    report("visiblePhotos, 50,000 photos, two words, stacks on (median)", cold[cold.size() / 2], 5);
    report("visiblePhotos, same inputs read again (median)", warm[warm.size() / 2], 5);
}
BENCHMARK(visibleWithTextAndStacks)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// ---- Putting a loaded list in place -------------------------------------------------------------------------

void applyLoadedBy(benchmark::State& state, SortKey key, const char* label) {
    auto model = makeModel(scratch().filePath(QString("empty-%1.sqlite").arg(int(key) + 2)), "all", key);
    settle(*model);
    const QList<Photo> photos = benchList(listPhotos, 500);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        model->applyLoaded(photos, {});
        times.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        settle(*model);
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    report(label, times[times.size() / 2], 50);
}

void applyLoadedByCaptureTime(benchmark::State& state) {
    applyLoadedBy(state, SortKey::captured, "applyLoaded, 50,000 photos by capture time (UI thread, median)");
}
BENCHMARK(applyLoadedByCaptureTime)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void applyLoadedByName(benchmark::State& state) {
    applyLoadedBy(state, SortKey::name, "applyLoaded, 50,000 photos by file name (UI thread, median)");
}
BENCHMARK(applyLoadedByName)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// ---- The sidebar ---------------------------------------------------------------------------------------------

void sidebar(benchmark::State& state) {
    const QString path = libraryCatalog();
    Catalog catalog(path);
    const QStringList roots = catalog.roots();
    const QList<FolderCount> counts = catalog.folderCounts();
    std::vector<double> rows, whole;
    auto model = makeModel(path, "none");
    settle(*model);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(SidebarRows::build(roots, counts, std::vector<bool>(size_t(roots.size()), true)));
        rows.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        model->refreshSidebar();
        settle(*model);
        whole.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(rows.begin(), rows.end());
    std::sort(whole.begin(), whole.end());
    state.counters["rows"] = double(model->folderRows().size());
    report("sidebar rows, 5,000 folders under 10 roots (median)", rows[rows.size() / 2], 30);
    report("refreshSidebar with its catalog reads, 100,000 photos (median)", whole[whole.size() / 2], 30);
}
BENCHMARK(sidebar)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// ---- Start-up ------------------------------------------------------------------------------------------------

void startUpToAllPhotos(benchmark::State& state) {
    const QString path = libraryCatalog();
    ensureApp();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto model = makeModel(path, "all");
        while (model->photos().size() < libraryPhotos) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        settle(*model);
        model.reset();
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    report("start-up to all photos shown, 100,000-photo catalog (median)", times[times.size() / 2], 1000);
}
BENCHMARK(startUpToAllPhotos)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
