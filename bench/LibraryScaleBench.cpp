// The library at the sizes photographers keep: one folder of 1,000, 10,000 and 100,000 photos on the real
// library screen (offscreen, 1440 by 900) and a filmstrip, driven as the screens drive the model. For each
// change to every photo (rate, flag, label, keywords, collections, rotate, paste, sync, undo, reset) and
// for a virtual copy of every tenth photo, the event loop's longest gap from the command until its saves
// are written; opening the folder until the place look-up, the analysis and the first screen's thumbnails
// are done; one Exposure step of the edit screen.
// Each figure is printed beside its target, with the growth exponent between the two largest sizes. A size
// is skipped for a figure that the smaller size already put far over its budget.
#include "browser/LibraryScreen.h"
#include "browser/PhotoGrid.h"
#include "browser/ThumbnailLoader.h"
#include "common/LibraryCatalog.h"
#include "common/OffscreenApp.h"
#include "common/UIStall.h"
#include "edit/Filmstrip.h"
#include "model/AppModel.h"
#include "model/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <ctime>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace lumivale;

namespace {

constexpr int sizes[] = {1'000, 10'000, 100'000};
constexpr double changeBudgetMs = 300;  // a change to every photo at 100,000
constexpr double gapBudgetMs = 50;      // after opening a folder
constexpr double stepBudgetMs = 1;      // one Exposure step
constexpr double exponentBudget = 1.15; // growth between 10,000 and 100,000
constexpr double hopeless = 20;         // a figure this many budgets over (scaled linearly) skips the next size

// Small thumbnails, made at once: the figures are the model's and the views' own.
struct TinyThumbnails : ThumbnailSource {
    std::optional<QImage> render(const Photo& photo, const EditRecipe&) override { return stored(photo); }
    std::optional<QImage> stored(const Photo& photo) override {
        QImage image(48, 32, QImage::Format_RGB888);
        image.fill(QColor::fromHsv(int(qHash(photo.id) % 360), 90, 160));
        return image;
    }
    bool hasEdited(const Photo&) override { return false; }
};

// Photo i of one folder of `count`, as a first open finds it: unanalysed, its place not looked up. The
// folder is there (so it is not offline); the files are not, and nothing reads them.
QList<Photo> folderPhotos(int count) {
    const QString folder = bench::scratch().filePath(QString("shoot-%1").arg(count));
    QDir().mkpath(folder);
    QList<Photo> photos;
    photos.reserve(count);
    for (int i = 0; i < count; ++i) {
        Photo photo = bench::libraryPhoto(i, folder, count);
        photo.gpsChecked = false;
        photos.append(photo);
    }
    return photos;
}

void writeCatalog(const QString& path, const QList<Photo>& photos) {
    Catalog catalog(path);
    catalog.db().write([&](Database& db) {
        for (const Photo& photo : photos) Catalog::insertPhoto(db, photo);
    });
}

// An analysis that reads nothing: a sharpness from the id, no faces, no feature print.
std::optional<PhotoAnalysis> quickAnalysis(const QString& path) {
    PhotoAnalysis analysis;
    analysis.sharpness = 0.2 + double(qHash(path) % 1000) / 1250.0;
    return analysis;
}

struct Library {
    std::unique_ptr<AppModel> model;
    std::unique_ptr<LibraryScreen> screen;
    std::unique_ptr<Filmstrip> strip;
};

Library openLibrary(int count, const QList<Photo>& photos) {
    const QString name = QString("scale-%1").arg(count);
    writeCatalog(bench::scratch().filePath(name + ".sqlite"), photos);
    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(bench::scratch().filePath(name + ".ini"));
    env.settings->setValue("lastScope", "none");
    env.volumeWatch = std::make_shared<bench::QuietWatch>();
    env.catalogPath = bench::scratch().filePath(name + ".sqlite");
    env.thumbnailSource = std::make_shared<TinyThumbnails>();
    env.analyzePhoto = quickAnalysis;
    env.dailyBackup = false;
    Library library;
    library.model = std::make_unique<AppModel>(env);
    while (library.model->pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    library.screen = std::make_unique<LibraryScreen>(*library.model, nullptr);
    library.screen->resize(1440, 900);
    library.screen->show();
    library.strip = std::make_unique<Filmstrip>(*library.model, nullptr);
    QCoreApplication::processEvents();
    return library;
}

// For a profile's time window (SCALE_STAMPS=1): the clock perf stamps its samples with.
double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

bool quiet(AppModel& model) { return model.pendingWork() == 0 && model.unsaved().isEmpty(); }

// The longest gap of the event loop from the command until the model is quiet again (its saves written).
// The command's own call is printed beside it, and the most thread CPU time of one pass of the loop (a
// figure a loaded machine does not stretch).
double gapAround(AppModel& model, const std::function<void()>& command) {
    bool ran = false;
    double callMs = 0;
    QTimer::singleShot(0, [&] {
        QElapsedTimer timer;
        timer.start();
        if (qEnvironmentVariableIsSet("SCALE_STAMPS")) std::printf("    call starts at %.6f\n", monotonicSeconds());
        command();
        if (qEnvironmentVariableIsSet("SCALE_STAMPS")) std::printf("    call ends at %.6f\n", monotonicSeconds());
        callMs = timer.nsecsElapsed() / 1e6;
        ran = true;
    });
    double work = 0;
    const double gap = bench::longestBusy([&] { return ran && quiet(model); }, &work);
    std::printf("    (the call %.1f ms; most CPU in one pass of the loop %.1f ms)\n", callMs, work);
    return gap;
}

struct Figure {
    std::string name;
    double budget;
    std::map<int, double> ms; // by size; absent when skipped
};

std::vector<Figure>& figures() {
    static std::vector<Figure> all;
    return all;
}

Figure& figure(const std::string& name, double budget) {
    for (Figure& f : figures())
        if (f.name == name) return f;
    figures().push_back({name, budget, {}});
    return figures().back();
}

// Whether the figure is worth measuring at count: not when the next smaller size, scaled up linearly, is
// hopeless.
bool worth(const Figure& f, int count) {
    const auto smaller = f.ms.lower_bound(count);
    if (smaller == f.ms.begin()) return true;
    const auto& [size, ms] = *std::prev(smaller);
    return ms * double(count) / double(size) <= hopeless * f.budget;
}

// SCALE_ONLY=rate,paste measures those figures alone (for a profile); SCALE_SIZES=100000 those sizes alone.
bool chosen(const std::string& name) {
    const QStringList only = qEnvironmentVariable("SCALE_ONLY").split(u',', Qt::SkipEmptyParts);
    return only.isEmpty() || only.contains(QString::fromStdString(name));
}

void record(const std::string& name, double budget, int count, const std::function<double()> measure) {
    Figure& f = figure(name, budget);
    if (!chosen(name) || !worth(f, count)) return;
    f.ms[count] = measure();
    std::printf("  %-16s %7d photos %10.2f ms\n", name.c_str(), count, f.ms[count]);
    std::fflush(stdout);
}

EditRecipe pasted() {
    EditRecipe source;
    source.tone.exposure = 0.7;
    source.tone.shadows = 25;
    source.color.vibrance = 15;
    source.effects.vignette = -10;
    return source;
}

void runSize(int count) {
    const QList<Photo> photos = folderPhotos(count);
    Library library = openLibrary(count, photos);
    AppModel& m = *library.model;
    PhotoGrid& grid = library.screen->grid();

    // Opening: the list in place, then the place look-up, the analysis and the first screen's thumbnails.
    bool opened = false;
    record("open", gapBudgetMs, count, [&] {
        opened = true;
        auto firstScreen = [&] {
            if (grid.photoCount() == 0) return false;
            const auto [first, end] = grid.layout().cellsIn(0, grid.viewport()->height());
            for (int i = first; i < end; ++i)
                if (!grid.loader().image(grid.photoAt(i).id)) return false;
            return end > first;
        };
        auto placesDone = [&] {
            for (const Photo& photo : m.photos())
                if (!photo.gpsChecked) return false;
            return true;
        };
        // The first screen: the list in place and the screen's refresh, before the gaps are counted.
        QElapsedTimer clock;
        clock.start();
        m.applyLoaded(photos, {});
        QCoreApplication::processEvents();
        const double placed = clock.nsecsElapsed() / 1e6;
        // Bounded, so that the bench ends: a run that does not finish says so.
        constexpr qint64 longestWaitMs = 120'000;
        double work = 0;
        bool done = false;
        const double gap = bench::longestBusy(
            [&] {
                done = m.analysisTotal() > 0 && m.analysisDone() == m.analysisTotal() && m.pendingWork() == 0 &&
                       firstScreen() && placesDone();
                return done || clock.elapsed() > longestWaitMs;
            },
            &work);
        if (!done)
            std::printf("    (NOT DONE after %lld s: analysis %lld of %lld)\n", longestWaitMs / 1000,
                        qlonglong(m.analysisDone()), qlonglong(m.analysisTotal()));
        std::printf("    (list in place in %.0f ms, all done after %.0f ms; most CPU in one pass of the loop %.1f ms)\n",
                    placed, clock.nsecsElapsed() / 1e6, work);
        return gap;
    });
    if (opened && m.pendingWork() > 0) {
        // The open's background work is still running: every later figure would wait for it.
        std::printf("  the rest of %d photos skipped: the open's work did not finish\n", count);
        return;
    }
    if (!opened) {
        // The library's own load at start, with its analysis, is done before the figures that follow.
        QElapsedTimer waited;
        waited.start();
        while (!quiet(m) && waited.elapsed() < 120'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // The open was skipped: the rest needs the folder's photos in place all the same.
        m.applyLoaded(photos, {});
        while (!quiet(m)) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }

    const auto all = [&] {
        m.selectAll();
        QCoreApplication::processEvents();
    };
    all();
    const auto change = [&](const std::string& name, const std::function<void()>& command) {
        record(name, changeBudgetMs, count, [&] { return gapAround(m, command); });
    };
    change("rate", [&] { m.setRating(4); });
    change("flag", [&] { m.setFlag(1); });
    change("label", [&] { m.setColorLabel(QString("red")); });
    change("keywordAdd", [&] { m.saveKeywords("travel, family, harbour"); });
    change("keywordRemove", [&] { m.saveKeywords("travel, family"); });
    change("collectionAdd", [&] {
        // As the sidebar's New Collection does: the targets' ids in their order.
        QStringList ids;
        for (const QList<Photo> targets = m.targetPhotos(); const Photo& photo : targets) ids.append(photo.id);
        m.createCollection("Harbour", ids);
    });
    change("rotate", [&] {
        m.editPhotos(m.targetPhotos(), [](const EditRecipe& old) {
            EditRecipe turned = old;
            turned.geometry.quarterTurns = (turned.geometry.quarterTurns + 1) % 4;
            return turned;
        });
    });
    change("paste", [&] { m.applyPartToSelection(m.targetPhotos(), std::nullopt, pasted()); });
    change("undo", [&] { m.undoEdit(); });
    change("redo", [&] { m.redoEdit(); });
    // The focused photo gets a light of its own first, so that the sync has something to carry.
    EditRecipe focused = m.currentRecipe();
    focused.tone.exposure = -0.3;
    m.setCurrentRecipe(focused);
    change("sync", [&] {
        m.syncSettings({RecipePart::light, RecipePart::whiteBalance, RecipePart::color, RecipePart::effects});
    });
    change("reset", [&] {
        m.editPhotos(m.targetPhotos(), [](const EditRecipe& old) {
            EditRecipe reset;
            reset.snapshots = old.snapshots;
            return reset;
        });
    });
    // A virtual copy of every tenth photo, edited ones among them; the copies go again afterwards.
    if (chosen("virtualCopy@10")) {
        QSet<QString> tenth;
        for (qsizetype i = 0; i < m.photos().size(); i += 10) tenth.insert(m.photos()[i].id);
        m.setSelection(tenth);
        m.editPhotos(m.targetPhotos(), [](const EditRecipe& old) { return old.applyingAdjustments(pasted()); });
        while (!quiet(m)) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        change("virtualCopy@10", [&] {
            m.setSelection(tenth);
            m.makeVirtualCopy();
        });
        QSet<QString> copies;
        for (const Photo& photo : m.photos())
            if (photo.isVirtualCopy()) copies.insert(photo.id);
        m.setSelection(copies);
        m.deleteVirtualCopy();
        while (!quiet(m)) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        all();
    }

    // One Exposure step on the edit screen, with the filmstrip listening: the model's work and what it sets
    // off on the UI thread, until the loop is idle again (the save's wait is not part of a step).
    record("exposureStep", stepBudgetMs, count, [&] {
        // The edit screen takes the library screen's place, as the window's pages do.
        library.screen->hide();
        library.strip->resize(1440, int(Filmstrip::stripHeight));
        library.strip->show();
        m.openInEditor(m.photos().first());
        QCoreApplication::processEvents();
        const RecipeKeyPath exposure{[](const EditRecipe& r) { return r.tone.exposure; },
                                     [](EditRecipe& r, double v) { r.tone.exposure = v; }};
        m.beginGesture();
        std::vector<double> steps;
        for (int step = 1; step <= 60; ++step) {
            QElapsedTimer timer;
            timer.start();
            m.setRecipeValue(0.01 * step, exposure);
            QCoreApplication::processEvents();
            steps.push_back(timer.nsecsElapsed() / 1e6);
        }
        m.setMode(AppModel::Mode::library);
        library.strip->hide();
        library.screen->show();
        while (!quiet(m)) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        return bench::percentile(steps, 0.5);
    });

    // Out of the collection made above, every photo at once, in the collection's own scope.
    record("collectionRemove", changeBudgetMs, count, [&] {
        for (const PhotoCollection& collection : m.collections())
            if (collection.name == "Harbour") m.loadScope(LibraryScope::collection(collection.id));
        while (!quiet(m) || m.photos().size() != count) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        all();
        const double gap = gapAround(m, [&] { m.removeFromCollection(); });
        // Every photo left the collection, on the screen and in the catalog.
        qint64 left = -1;
        for (const PhotoCollection& collection : m.collections())
            if (collection.name == "Harbour") left = collection.count;
        if (!m.photos().isEmpty() || left != 0)
            std::printf("    (NOT REMOVED: %lld photos still shown, %lld in the collection)\n", qlonglong(m.photos().size()),
                        qlonglong(left));
        return gap;
    });
    library.strip.reset();
    library.screen.reset();
    while (!quiet(m)) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

void printTable() {
    const int small = sizes[1], large = sizes[2];
    std::printf("\n%-16s %12s %12s %12s %10s   %s\n", "figure", "1,000", "10,000", "100,000", "exponent", "target");
    for (const Figure& f : figures()) {
        std::printf("%-16s", f.name.c_str());
        for (int size : sizes) {
            const auto at = f.ms.find(size);
            if (at == f.ms.end()) std::printf(" %12s", "skipped");
            else std::printf(" %9.2f ms", at->second);
        }
        const auto a = f.ms.find(small), b = f.ms.find(large);
        if (a != f.ms.end() && b != f.ms.end() && a->second > 0)
            std::printf(" %10.2f", std::log(b->second / a->second) / std::log(double(large) / small));
        else std::printf(" %10s", "-");
        // The budget at 100,000, and for the changes to every photo the growth between 10,000 and 100,000.
        const bool growth = f.name != "open" && f.name != "exposureStep";
        const char* what = f.name == "open" ? "longest gap" : f.name == "exposureStep" ? "median step" : "longest gap";
        std::printf("   %s at most %.0f ms at 100,000%s", what, f.budget,
                    growth ? QString(", exponent at most %1").arg(exponentBudget).toLatin1().constData() : "");
        if (b != f.ms.end()) {
            const bool met = b->second <= f.budget &&
                             (!growth || (a != f.ms.end() && a->second > 0 &&
                                          std::log(b->second / a->second) / std::log(double(large) / small) <= exponentBudget));
            std::printf(": %s", met ? "met" : "missed");
        }
        std::printf("\n");
    }
    std::printf("(skipped: the smaller size, scaled linearly, was over %.0f times its budget)\n", hopeless);
}

void libraryAtScale(benchmark::State& state) {
    bench::ensureOffscreenApp("bench_LibraryScaleBench");
    for (auto _ : state) {
        const QStringList chosenSizes = qEnvironmentVariable("SCALE_SIZES").split(u',', Qt::SkipEmptyParts);
        for (int count : sizes) {
            if (!chosenSizes.isEmpty() && !chosenSizes.contains(QString::number(count))) continue;
            std::printf("%d photos in one folder\n", count);
            std::fflush(stdout);
            runSize(count);
        }
    }
    printTable();
}
BENCHMARK(libraryAtScale)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
