// Export sheet speed: the longest stall of the UI thread while the sheet opens on 1 and on 10,000
// photos, and 50 photos through the sheet's run against the same jobs handed to ExportBatch alone.
// Run it once on every core and once under `taskset -c 2,3`; the load average is printed beside it.
#include "common/LibraryPhoto.h"
#include "common/UIStall.h"
#include "common/WorkDir.h"
#include "fixtures/FixtureImages.h"
#include "model/Settings.h"
#include "sheets/ExportSheetView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace lumivale;

namespace {

// Three benchmarks share one settings store and a scratch directory, and the two export ones also
// share 50 JPEG sources. Each calls ensureApp first, because widgets need an application. The
// opening benchmark times construction, the event loop and closing apart and keeps the longest
// stretch. The export ones write to a new folder on each pass and report time per photo, so the
// sheet's cost shows as the difference between them.
constexpr int runPhotos = 50;

// The existing application is reused, so each benchmark can call this. QApplication keeps
// references to argc and argv, which is why they are static; the object itself is never deleted.
void ensureApp() {
    if (QCoreApplication::instance()) return;
    // The platform is read when QApplication is constructed, so this has to come first. A value
    // already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_ExportSheetBench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QString loadAverage() {
    QFile file("/proc/loadavg");
    if (!file.open(QIODevice::ReadOnly)) return "?";
    // Keeps the first three fields: "0.52 0.58 0.59 1/467 12345" becomes "0.52 0.58 0.59".
    return QString::fromLatin1(file.readAll()).section(' ', 0, 2);
}

Settings& settings() {
    static Settings store(bench::workDir().filePath("settings.ini"));
    return store;
}

// Answers the folder question at once, so a run waits for no dialog. The benchmark keeps a shared
// pointer to it and changes the folder before each pass.
struct FixedFolder : ExportPanels {
    QString folder;
    std::optional<QString> chooseFolder(const FolderPanel&) override { return folder; }
};

using bench::longestBusy;

void BM_OpenSheet(benchmark::State& state) {
    ensureApp();
    QList<Photo> photos;
    for (int i = 0; i < state.range(0); ++i) photos.append(bench::libraryPhoto(i, "/Volumes/Card/DCIM/100NIKON", 10'000));
    QHash<QString, EditRecipe> recipes;
    for (const Photo& photo : photos) recipes.insert(photo.id, EditRecipe());
    ExportSheet::Services services;
    services.settings = &settings();
    // The first window of the process loads fonts and the style; that is the app's start, not the sheet's.
    delete new ExportSheetView({}, {}, services);
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* view = new ExportSheetView(photos, recipes, services);
        view->open();
        double stall = timer.nsecsElapsed() / 1e6;
        // The capture days come back from the pool; every pass of the loop until then counts.
        QElapsedTimer settle;
        settle.start();
        // The predicate keeps the loop running for just over 100 ms. Stalls are compared, not
        // added: 3 ms to open and a 5 ms gap count as 5.
        stall = std::max(stall, longestBusy([&] { return settle.elapsed() > 100; }));
        // Restarted so that closing and deleting count as a stall of their own, without the
        // settling time.
        timer.start();
        view->close();
        delete view;
        stall = std::max(stall, timer.nsecsElapsed() / 1e6);
        worst = std::max(worst, stall);
    }
    state.counters["longest_stall_ms"] = worst;
    std::printf("open on %lld photos: longest UI-thread stall %.2f ms (target < 8 ms), load %s\n",
                static_cast<long long>(state.range(0)), worst, qPrintable(loadAverage()));
}
BENCHMARK(BM_OpenSheet)->Arg(1)->Arg(10'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The files are written on the first call only. Both export benchmarks call this ahead of their
// timed loops, so encoding the sources is not measured.
const QList<Photo>& runSources() {
    static const QList<Photo> photos = [] {
        QList<Photo> list;
        const QString folder = bench::workDir().filePath("sources");
        QDir().mkpath(folder);
        for (int i = 0; i < runPhotos; ++i) {
            Photo photo = bench::libraryPhoto(i, folder, runPhotos);
            // Padded to four digits: photo 7 becomes IMG_0007.jpg. The path is rebuilt from this
            // name and must match the file written below.
            photo.fileName = QString("IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
            photo.path = folder + "/" + photo.fileName;
            photo.pixelWidth = 2400;
            photo.pixelHeight = 1600;
            fixtures::writeJPEG(photo.path, 2400, 1600, {}, {}, 92, 0.02);
            list.append(photo);
        }
        return list;
    }();
    return photos;
}

// The counter is shared by both export benchmarks, so no two passes in a process get the same
// folder and meet each other's output names.
QString freshFolder() {
    static int n = 0;
    const QString folder = bench::workDir().filePath(QString("out-%1").arg(++n));
    QDir().mkpath(folder);
    return folder;
}

void BM_SheetRun(benchmark::State& state) {
    ensureApp();
    const QList<Photo>& photos = runSources();
    auto panels = std::make_shared<FixedFolder>();
    ExportSheet::Services services;
    services.settings = &settings();
    services.panels = panels;
    double longest = 0;
    for (auto _ : state) {
        panels->folder = freshFolder();
        ExportSheet sheet(photos, {}, services);
        sheet.setDestination(ExportSheet::Destination::ask);
        sheet.setNamePattern("{name}-edit");
        sheet.runExport();
        longest = std::max(longest, longestBusy([&] { return !sheet.working(); }));
        // A photo that fails may cost less than one that is written, so a pass with fewer than 50
        // done, or with a failure, is reported as an error instead of a speed.
        if (sheet.done() != runPhotos || !sheet.failures().isEmpty()) state.SkipWithError("photos failed");
    }
    // Lets tasks left in the global pool end outside the timed loop, so they don't take cores from
    // the benchmark that follows.
    QThreadPool::globalInstance()->waitForDone();
    // The rate is photos over elapsed time, and inverting it gives time per photo. Three passes
    // count as 150 photos.
    state.counters["per_photo_ms"] = benchmark::Counter(runPhotos * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["longest_stall_ms"] = longest;
    std::printf("sheet run, %d photos: longest UI-thread stall %.2f ms, load %s\n", runPhotos, longest,
                qPrintable(loadAverage()));
}
// Wall time, since CPU time of the calling thread would miss work done on other threads.
BENCHMARK(BM_SheetRun)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchAlone(benchmark::State& state) {
    ensureApp();
    const QList<Photo>& photos = runSources();
    for (auto _ : state) {
        const QString folder = freshFolder();
        std::vector<ExportJob> jobs;
        for (const Photo& photo : photos) {
            ExportJob job;
            job.source = photo.url();
            // The counterpart of the sheet's "{name}-edit" pattern: IMG_0007.jpg gives
            // IMG_0007-edit.
            job.name = QFileInfo(photo.fileName).completeBaseName() + "-edit";
            job.folder = folder;
            job.pixelCount = photo.pixelWidth * photo.pixelHeight;
            jobs.push_back(job);
        }
        // The jobs are moved away, so the vector is built anew on each pass, inside the timing.
        ExportBatch batch(std::move(jobs), {});
        batch.start();
        batch.wait();
    }
    state.counters["per_photo_ms"] = benchmark::Counter(runPhotos * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::printf("ExportBatch alone, %d photos, load %s\n", runPhotos, qPrintable(loadAverage()));
}
BENCHMARK(BM_BatchAlone)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
