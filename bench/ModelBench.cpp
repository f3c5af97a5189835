// App model speed at library sizes: the visible list, putting a loaded list in place, the sidebar,
// start-up to the first scope, and the editing road (a slider drag, paste, sync and the flush of 1,000
// photos). Each prints its figure beside its target.
#include "catalog/Catalog.h"
#include "common/HeavyRecipe.h"
#include "common/LibraryCatalog.h"
#include "common/LibraryPhoto.h"
#include "common/Statistics.h"
#include "model/AppModel.h"
#include "model/SaveScheduler.h"
#include "model/Settings.h"
#include "model/SidebarRows.h"
#include "model/ThumbnailSource.h"
#include "model/VolumeWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace lumivale;

namespace {

// The sizes are also written out as text in the report labels further down, so a change here has
// to be carried into those strings by hand.
constexpr int listPhotos = 50'000;
constexpr int libraryPhotos = 100'000;
constexpr int libraryFolders = 5'000;
constexpr int libraryRoots = 10;

// Makes the application object on the first call and returns early after that. argc, name and argv
// are static because QCoreApplication keeps referring to them for as long as it lives, and it is
// not deleted here.
void ensureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "bench_ModelBench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Takes the place of the platform's volume watch in the models built here; install() registers
// nothing.
struct QuietWatch : VolumeWatch {
    void install() override {}
};

// One temporary folder for the whole process, made on first use and removed with its contents when
// the static is destroyed. The settings files and catalogs of all the benchmarks here share it, so
// their file names must not clash.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// The library size and root count passed on are the full library's even when a caller builds a
// shorter list; the folder count is what varies.
Photo benchPhoto(int i, int folders) { return bench::libraryPhotoInFolders(i, libraryPhotos, folders, libraryRoots); }

QList<Photo> benchList(int count, int folders) {
    QList<Photo> photos;
    photos.reserve(count);
    for (int i = 0; i < count; ++i) photos.append(benchPhoto(i, folders));
    return photos;
}

// A catalog of 100,000 photos in 5,000 folders under 10 roots, made once per run.
const QString& libraryCatalog() {
    // The static is filled on the first call, which writes the whole catalog. Callers fetch the
    // path before their timed loop so that this work stays out of the figures.
    static const QString path = [] {
        const QString file = scratch().filePath("library.sqlite");
        bench::writeLibraryCatalog(file, libraryPhotos, libraryFolders, libraryRoots);
        return file;
    }();
    return path;
}

// Builds a model on the given catalog with a settings file of its own: the counter gives
// settings-0.ini, settings-1.ini and so on, so no model sees another's stored values. The scope
// and sort key are stored before the model is constructed. The model comes back unsettled; callers
// run settle() or their own event loop.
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

// Runs the event loop until the model reports no pending work, in slices of at most 5 ms, then
// makes one more pass for events queued by the last piece of work. It has no time limit, so it
// returns only if pendingWork() reaches zero.
void settle(AppModel& model) {
    while (model.pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// Prints the figure beside its target without comparing them; a missed target does not fail the
// run.
void report(const char* what, double ms, double target) {
    std::printf("%-60s %9.2f ms   (target at most %.0f ms)\n", what, ms, target);
}

// ---- The visible list ------------------------------------------------------------------------------------

void visibleWithTextAndStacks(benchmark::State& state) {
    auto model = makeModel(scratch().filePath("empty-1.sqlite"), "all");
    settle(*model);
    const QList<Photo> photos = benchList(listPhotos, 500);
    // The list goes straight into the model, so the photos do not have to be in the catalog file.
    model->applyLoaded(photos, {});
    settle(*model);
    // Stacks of three: every third photo leads the next two.
    QHash<QString, QString> leader;
    QHash<QString, qint64> size;
    // The bound i + 2 keeps the last group whole. With 50,000 photos the last leader is at 49,995,
    // which makes 16,666 stacks and leaves the photos at 49,998 and 49,999 outside any stack. A
    // leader is entered as its own leader too (k = 0).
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
        // Started after the toggle, so the cold figure holds the first read alone. The second read
        // follows with no change in between and gives the warm figure.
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
    // With 30 sorted samples the index is 15, the upper of the two middle values.
    report("visiblePhotos, 50,000 photos, two words, stacks on (median)", cold[cold.size() / 2], 5);
    report("visiblePhotos, same inputs read again (median)", warm[warm.size() / 2], 5);
}
// A fixed iteration count keeps the library from calling the function repeatedly to find one, so
// the costly setup above the loop is not repeated for that and the sample count is known.
BENCHMARK(visibleWithTextAndStacks)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// ---- Putting a loaded list in place -------------------------------------------------------------------------

void applyLoadedBy(benchmark::State& state, SortKey key, const char* label) {
    // The key's number plus 2 gives each sort order its own catalog file and, for keys numbered
    // from 0, stays clear of empty-1.sqlite used above.
    auto model = makeModel(scratch().filePath(QString("empty-%1.sqlite").arg(int(key) + 2)), "all", key);
    settle(*model);
    const QList<Photo> photos = benchList(listPhotos, 500);
    std::vector<double> times;
    // The first round fills an empty model and the later ones replace a list of the same photos.
    // The median of five is therefore not simply the first-load time.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        model->applyLoaded(photos, {});
        // Read as soon as applyLoaded returns, so this is the time the calling thread is held.
        // Work it leaves pending is drained by settle() below, outside both this timer and the
        // library's.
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
    // Roots and folder counts are read once, before the loop. The first figure is thus the row
    // building alone, on data already in memory.
    Catalog catalog(path);
    const QStringList roots = catalog.roots();
    const QList<FolderCount> counts = catalog.folderCounts();
    std::vector<double> rows, whole;
    auto model = makeModel(path, "none");
    settle(*model);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The vector carries one flag per root, all set; its size has to follow roots. Building it
        // is part of the measured time.
        benchmark::DoNotOptimize(SidebarRows::build(roots, counts, std::vector<bool>(size_t(roots.size()), true)));
        rows.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        model->refreshSidebar();
        // Settling belongs to this measure: refreshSidebar may return before its work is done, and
        // the time runs until the model has nothing pending.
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
    // Fetched before the timer so that a first call, which writes the 100,000 photos, does not
    // count as start-up.
    const QString path = libraryCatalog();
    ensureApp();
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The measure starts with the settings file and the model's construction and ends when the
        // photo list has reached its full length. The wait below relies on the catalog holding at
        // least libraryPhotos photos, since it has no other way out.
        auto model = makeModel(path, "all");
        while (model->photos().size() < libraryPhotos) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // The model is settled before it is destroyed, and both happen with the library's timing
        // paused, so neither counts towards start-up.
        settle(*model);
        model.reset();
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    report("start-up to all photos shown, 100,000-photo catalog (median)", times[times.size() / 2], 1000);
}
BENCHMARK(startUpToAllPhotos)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// ---- The editing road ------------------------------------------------------------------------------------------

constexpr int editedPhotos = 1'000;
// Used twice in editedLibrary: as the number of states built for a photo and as the last argument
// of saveHistory. The two must agree for the labels that promise 40 states to hold.
constexpr int storedStates = 40;

// Waits that never end: the benchmark flushes when it chooses.
struct NoWaits : SaveScheduler {
    // The handler is dropped, so no delayed save can fire in the middle of a measure. Edits wait
    // until the benchmark calls flushUnsaved.
    void setHandler(Handler) override {}
    void start(const QString&) override {}
    void cancel(const QString&) override {}
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Renders nothing: the thumbnails' own cost is measured elsewhere.
struct NoThumbnails : ThumbnailSource {
    std::optional<QImage> render(const Photo&, const EditRecipe&) override { return std::nullopt; }
    std::optional<QImage> stored(const Photo&) override { return std::nullopt; }
    bool hasEdited(const Photo&) override { return false; }
};

std::unique_ptr<AppModel> makeEditingModel(const QString& catalogPath) {
    ensureApp();
    static int n = 0;
    auto settings = std::make_shared<Settings>(scratch().filePath(QString("editing-%1.ini").arg(n++)));
    settings->setValue("lastScope", "none");
    AppModel::Environment env;
    env.settings = settings;
    env.volumeWatch = std::make_shared<QuietWatch>();
    env.thumbnailSource = std::make_shared<NoThumbnails>();
    env.saveScheduler = std::make_shared<NoWaits>();
    env.catalogPath = catalogPath;
    env.dailyBackup = false;
    auto model = std::make_unique<AppModel>(env);
    settle(*model);
    return model;
}

// Takes its own copy, so sorting leaves the caller's order alone. For 5,000 samples, 0.5 picks
// index 2,500 and 0.99 picks 4,950; the clamp makes 1.0 the largest value. The list must not be
// empty, because size() - 1 would wrap around.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void sliderDrag(benchmark::State& state) {
    auto model = makeEditingModel(scratch().filePath("drag.sqlite"));
    const Photo photo = benchPhoto(0, 1);
    EditRecipe recipe = bench::heavyRecipe();
    for (int v = 1; v <= 5; ++v) recipe.snapshots.push_back(Snapshot(QString("Version %1").arg(v), recipe));
    model->applyLoaded({photo}, {{photo.id, recipe}});
    settle(*model);
    model->setSelectedID(photo.id);
    // One undo entry is pushed before all the steps, so the cost of pushing undo is not in the
    // step times.
    model->pushUndo(photo.id);
    std::vector<double> times;
    double exposure = 0;
    for (auto _ : state) {
        for (int step = 0; step < 1000; ++step) {
            QElapsedTimer timer;
            timer.start();
            // Copying the heavy recipe out of the model is part of the step, as is handing the
            // changed one back.
            EditRecipe changed = model->currentRecipe();
            // Every fourth step repeats the value, as a drag over the same pixel does.
            if (step % 4) exposure += 0.01;
            // Of 1,000 steps 750 raise the value, by about 7.5 in all. It carries on across
            // iterations instead of starting over, so later rounds do not replay earlier values.
            changed.tone.exposure = exposure;
            model->setCurrentRecipe(changed);
            // Divided by 1e3, so these samples are microseconds, unlike the milliseconds
            // elsewhere; report() prints milliseconds and is not used for them.
            times.push_back(timer.nsecsElapsed() / 1e3);
        }
    }
    std::printf("%-60s %9.1f us   (target at most 50 us)\n", "slider step, heavy recipe with 5 versions (median)",
                percentile(times, 0.5));
    std::printf("%-60s %9.1f us   (target at most 200 us)\n", "slider step, heavy recipe with 5 versions (p99)",
                percentile(times, 0.99));
}
BENCHMARK(sliderDrag)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// 1,000 photos, each with 40 stored history states, in a catalog made once per run.
struct EditedLibrary {
    QString path;
    QList<Photo> photos;
};

const EditedLibrary& editedLibrary() {
    static const EditedLibrary library = [] {
        EditedLibrary made;
        made.path = scratch().filePath("edited.sqlite");
        for (int i = 0; i < editedPhotos; ++i) made.photos.append(benchPhoto(i, 20));
        // This catalog object is local to the lambda, so it is gone before the first model opens
        // the file.
        Catalog catalog(made.path);
        // The photos are inserted together in a single write, before any history is saved for
        // them.
        catalog.db().write([&](Database& db) {
            for (const Photo& photo : made.photos) Catalog::insertPhoto(db, photo);
        });
        for (const Photo& photo : made.photos) {
            std::vector<EditRecipe> states;
            for (int k = 0; k < storedStates; ++k) {
                EditRecipe state;
                // The values step with k so that neighbouring states differ: the last one, k = 39,
                // has exposure 1.95, contrast 4 and temperature 5390.
                state.tone.exposure = 0.05 * k;
                state.tone.contrast = k % 7;
                state.whiteBalance.temperature = 5000 + 10 * k;
                states.push_back(state);
            }
            catalog.saveHistory(states, photo.id, storedStates);
        }
        return made;
    }();
    return library;
}

EditRecipe pastedSettings() {
    EditRecipe source;
    source.tone.exposure = 0.7;
    source.tone.shadows = 25;
    source.color.vibrance = 15;
    source.detail.sharpen = 30;
    source.effects.vignette = -10;
    return source;
}

// Runs two passes per iteration, each on a new model so that histories held in memory do not carry
// over. The first times a paste with no histories loaded beforehand, then the flush; the second
// times reading the histories, the same paste after that, and a sync. Both flush into the one
// catalog file, which is not restored in between.
void pasteAndFlush(benchmark::State& state) {
    const EditedLibrary& library = editedLibrary();
    std::vector<double> paste, histories, pasteAfter, flush, sync;
    for (auto _ : state) {
        for (bool historiesFirst : {false, true}) {
            auto model = makeEditingModel(library.path);
            model->applyLoaded(library.photos, {});
            settle(*model);
            QSet<QString> all;
            for (const Photo& photo : library.photos) all.insert(photo.id);
            model->setSelection(all);
            QElapsedTimer timer;
            timer.start();
            if (historiesFirst) {
                // The same paste with the histories read beforehand: the difference is their share.
                for (const Photo& photo : library.photos) model->loadHistory(photo.id);
                histories.push_back(timer.nsecsElapsed() / 1e6);
                timer.restart();
                model->applyPartToSelection(model->targetPhotos(), std::nullopt, pastedSettings());
                pasteAfter.push_back(timer.nsecsElapsed() / 1e6);
                settle(*model);
                // Sync four parts from the first photo to the other 999 (histories now in memory).
                model->setSelectedID(library.photos.first().id);
                // The focused photo is given values that differ from the pasted ones, exposure
                // -0.3 against 0.7, so that the sync has something to carry over. This edit comes
                // before the restart and is not timed.
                EditRecipe focused = model->currentRecipe();
                focused.tone.exposure = -0.3;
                focused.whiteBalance.temperature = 4500;
                model->setCurrentRecipe(focused);
                timer.restart();
                model->syncSettings({RecipePart::light, RecipePart::whiteBalance, RecipePart::color, RecipePart::effects});
                sync.push_back(timer.nsecsElapsed() / 1e6);
                settle(*model);
                model->flushUnsaved();
                settle(*model); // the model must not go while its work's answers are still on the way
                // Skips the timed paste and flush below, which belong to the other pass; the flush
                // above is not measured.
                continue;
            }
            model->applyPartToSelection(model->targetPhotos(), std::nullopt, pastedSettings());
            paste.push_back(timer.nsecsElapsed() / 1e6);
            // Settled before the timer restarts, so that work the paste left pending is not
            // charged to the flush.
            settle(*model);
            timer.restart();
            model->flushUnsaved();
            flush.push_back(timer.nsecsElapsed() / 1e6);
            settle(*model);
        }
    }
    const double pasteMs = bench::fastest(paste);
    report("paste to 1,000 photos, 40 stored states each (UI thread)", pasteMs, 300);
    // The histories' share is the paste without preloading minus the paste with it: 200 ms against
    // 150 ms would print 50 ms and 25%. The two come from separate runs, so noise can move a small
    // difference either way.
    const double rest = bench::fastest(pasteAfter);
    std::printf("%-60s %9.2f ms   (%.0f%% of the paste)\n", "  of which reading the 1,000 histories",
                pasteMs - rest, 100 * (pasteMs - rest) / pasteMs);
    std::printf("%-60s %9.2f ms\n", "  the 1,000 histories read one by one (for comparison)", bench::fastest(histories));
    report("flushUnsaved of those 1,000 photos", bench::fastest(flush), 1000);
    std::printf("%-60s %9.2f ms\n", "sync of four parts to 999 photos (UI thread)", bench::fastest(sync));
}
BENCHMARK(pasteAndFlush)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
