// Catalog speed: folder scans, loading a large library, and saving one photo's edit.
// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/task_arena.h>

#include "catalog/Catalog.h"
#include "catalog/FolderPaths.h"
#include "catalog/PhotoOrder.h"
#include "catalog/PhotoRows.h"
#include "common/LibraryPhoto.h"
#include "common/ProcessCost.h"
#include "common/Statistics.h"
#include "db/DbDate.h"
#include "fixtures/FixtureImages.h"
#include "support/Uuid.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include <malloc.h>

using namespace lumivale;

namespace {

using bench::ProcessCost;

// The app's allocator setting (app/MemoryTuning), so that large reads cost here what they cost there.
[[maybe_unused]] const bool appAllocatorSetting = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;

// Also bounds the dates in scanTree: the day is 1 + i / 1000, so 10,000 files use July 1 to 10,
// and more than 31,000 would run past the end of the month.
constexpr int scanFiles = 10'000;
constexpr int photoScanFiles = 2'000;
constexpr int libraryPhotos = 100'000;
// Must divide libraryPhotos: largeLibrary gives a recipe to every (100,000 / 20,000) = 5th photo,
// and loadWholeLibrary checks both counts exactly.
constexpr int libraryRecipes = 20'000;

// 10,000 small JPEGs with EXIF (date, camera, lens, GPS) in 100 folders, made once per run.
const QString& scanTree() {
    // Static and declared before root, whose initializer writes into it. A plain local would
    // delete the folder on return and leave root naming files that are gone.
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString path = standardizedPath(dir.filePath("photos"));
        for (int i = 0; i < scanFiles; ++i) {
            // File 1234 becomes day-012/IMG_01234.jpg. The folder is made only when i is a
            // multiple of 100, before the first file that goes into it.
            const QString folder = QString("%1/day-%2").arg(path).arg(i / 100, 3, 10, QChar('0'));
            if (i % 100 == 0) QDir().mkpath(folder);
            fixtures::ExifFields exif;
            // File 1234 is dated 2023:07:02 20:34:00. Each day holds 1,000 files one minute apart,
            // fewer than the 1,440 minutes of a day, so no two files share a date even where the
            // hour wraps past 23.
            exif.dateTimeOriginal = QString("2023:07:%1 %2:%3:00").arg(1 + i / 1000, 2, 10, QChar('0'))
                                        .arg(i / 60 % 24, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'));
            exif.model = "Bench Camera";
            exif.lens = "Bench Lens 35mm";
            exif.latitude = 47.0 + i * 1e-4;
            exif.longitude = 8.0;
            // Runs through all eight EXIF orientations, 1 to 8, so none of them is left out of the
            // scan.
            exif.orientation = 1 + i % 8;
            fixtures::writeJPEG(QString("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QChar('0')), 24, 16, exif);
        }
        return path;
    }();
    return root;
}

// The index varies only exposure (-1.00 to 0.99) and temperature (5 to 24): 250 gives -0.50 and
// 15. The values repeat after 200 indexes, but neighbouring indexes differ, so consecutive saves
// in saveRecipeAndHistory don't store the same edit twice.
EditRecipe typicalRecipe(int i) {
    EditRecipe recipe;
    recipe.tone.exposure = 0.01 * (i % 200) - 1.0;
    recipe.tone.contrast = 12;
    recipe.tone.highlights = -35;
    recipe.tone.shadows = 28;
    recipe.whiteBalance.temperature = 5 + i % 20;
    recipe.color.vibrance = 15;
    recipe.detail.sharpen = 40;
    recipe.effects.vignette = -10;
    return recipe;
}

// 2,000 JPEGs of 1600 x 1067 as a camera folder holds them (200 distinct pictures with grain, the rest
// copies of them), made once per run.
const QString& photoFolder() {
    static QTemporaryDir dir;
    static const QString root = [] {
        const QString path = standardizedPath(dir.filePath("photos"));
        QDir().mkpath(path);
        constexpr int distinct = 200;
        for (int i = 0; i < photoScanFiles; ++i) {
            const QString file = QString("%1/IMG_%2.JPG").arg(path).arg(i, 5, 10, QChar('0'));
            // The first 200 files are written before any copy needs them: file 450 is a copy of
            // IMG_00050.JPG, EXIF date included. Copying spares the encoding of 1,800 pictures
            // while each file still has its own name and full size.
            if (i >= distinct) {
                QFile::copy(QString("%1/IMG_%2.JPG").arg(path).arg(i % distinct, 5, 10, QChar('0')), file);
                continue;
            }
            fixtures::ExifFields exif;
            // Reached only for the first 200 files, so the minute stays between 0 and 3: file 199
            // is dated 08:03:19.
            exif.dateTimeOriginal = QString("2024:05:01 08:%1:%2").arg(i / 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'));
            fixtures::writeJPEG(file, 1600, 1067, exif, {}, 90, 0.02);
        }
        return path;
    }();
    return root;
}

// A scan of a folder the catalog never saw, with its page faults and CPU time per file beside its time.
void scanFirstTime(benchmark::State& state, const QString& root, int files) {
    std::vector<double> faults, cpu;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh folder and catalog for each pass. With a catalog kept from the pass before, the
        // second pass would measure a rescan, as rescanUnchanged does.
        QTemporaryDir dir;
        Catalog catalog(dir.filePath("catalog.sqlite"));
        // Taken after the catalog is open and before the clock resumes, so the cost of creating
        // the catalog counts neither in the faults and CPU time nor in the measured time.
        const ProcessCost before = ProcessCost::now();
        state.ResumeTiming();
        const PhotosAndRecipes result = catalog.scanFolder(root);
        benchmark::DoNotOptimize(result.photos.size());
        state.PauseTiming();
        const ProcessCost cost = ProcessCost::now() - before;
        faults.push_back(cost.faults / files);
        cpu.push_back(cost.cpuMs / files);
        if (result.photos.size() != files) state.SkipWithError("the scan missed files");
        state.ResumeTiming();
    }
    // kIsRate divides the total by the elapsed time: 10,000 files in 3 passes that take 6 s
    // together give 5,000 files per second.
    state.counters["files_per_s"] = benchmark::Counter(double(files) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["faults_per_file"] = bench::mean(faults);
    state.counters["cpu_ms_per_file"] = bench::mean(cpu);
    state.counters["cores"] = tbb::this_task_arena::max_concurrency();
}

void firstScan(benchmark::State& state) {
    scanFirstTime(state, scanTree(), scanFiles);
    // Targets are only printed beside the results; missing one does not fail the run.
    state.counters["target_files_per_s"] = 5000;
}
// With a fixed count the function runs once, instead of being called again with growing counts to
// find a suitable one. Real time is wall-clock time, so work done on other threads is judged by
// how long the caller waits.
BENCHMARK(firstScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The scan part of a first screen: photo-sized files, whose headers must be found without reading them.
void firstScanOfPhotos(benchmark::State& state) {
    scanFirstTime(state, photoFolder(), photoScanFiles);
    state.counters["target_ms"] = 600;
    state.counters["target_faults_per_file"] = 16;
}
BENCHMARK(firstScanOfPhotos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void rescanUnchanged(benchmark::State& state) {
    const QString root = scanTree();
    QTemporaryDir dir;
    Catalog catalog(dir.filePath("catalog.sqlite"));
    // Fills the catalog before the loop, so that every timed scan finds the files already known
    // and unchanged.
    catalog.scanFolder(root);
    for (auto _ : state) benchmark::DoNotOptimize(catalog.scanFolder(root).photos.size());
    state.counters["files_per_s"] = benchmark::Counter(double(scanFiles) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["cores"] = tbb::this_task_arena::max_concurrency();
}
BENCHMARK(rescanUnchanged)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A catalog of 100,000 photos in 500 folders with 20,000 stored recipes, made once per run.
const QString& largeLibrary() {
    static QTemporaryDir dir;
    // The catalog object lives only inside the initializer; callers get the path and open the file
    // themselves, which lets openLargeCatalog time the opening alone.
    static const QString path = [] {
        const QString file = dir.filePath("catalog.sqlite");
        Catalog catalog(file);
        std::vector<QString> ids;
        catalog.db().write([&](Database& db) {
            for (int i = 0; i < libraryPhotos; ++i) {
                // 20 divides 500, so each shoot number falls under one year only and there are 500
                // folders of 200 photos, not more: photo 523 goes to 2003/shoot-23.
                const Photo photo = bench::libraryPhoto(
                    i, QString("/Volumes/Photos/%1/shoot-%2").arg(2000 + i % 20).arg(i % 500), libraryPhotos);
                Catalog::insertPhoto(db, photo);
                ids.push_back(photo.id);
            }
        });
        // Runs after the photos are written because it takes its photo ids from the list filled
        // there. Recipe 3 belongs to photo 15 and the last, 19,999, to photo 99,995, which spreads
        // the edits over the whole library.
        catalog.db().write([&](Database& db) {
            for (int i = 0; i < libraryRecipes; ++i) {
                const EditRecipe recipe = typicalRecipe(i);
                db.execute("INSERT INTO recipe (photoID, json, schemaVersion, updatedAt) VALUES (?, ?, ?, ?)",
                           {ids[size_t(i) * (libraryPhotos / libraryRecipes)], QString::fromUtf8(recipe.jsonData()),
                            recipe.schemaVersion, QDateTime::currentDateTimeUtc()});
            }
        });
        return file;
    }();
    return path;
}

double msSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Whole-library load against its 0.25 s target (the fastest and the mean), with where the time goes, each
// piece timed on its own (the fastest of the repetitions): stepping the rows in SQLite and reading each
// value once (the part that cannot be shared between threads), fetching the photo records (stepping, with
// the records built on worker threads meanwhile), parsing their three dates on one core (part of
// building), decoding the recipe JSON on one core, and the sort.
void loadWholeLibrary(benchmark::State& state) {
    Catalog catalog(largeLibrary());
    std::vector<double> total, cpu, faults, stepping, building, dates, recipes, sorting;
    for (auto _ : state) {
        QElapsedTimer timer;
        const ProcessCost before = ProcessCost::now();
        timer.start();
        // The load itself. The counters use this separate timer, read as soon as the call returns;
        // the benchmark's own time also takes in the size check and freeing the lists at the end
        // of the pass.
        const PhotosAndRecipes loaded = catalog.loadPhotos();
        total.push_back(msSince(timer));
        const ProcessCost after = ProcessCost::now();
        cpu.push_back(after.cpuMs - before.cpuMs);
        faults.push_back(after.faults - before.faults);
        if (loaded.photos.size() != libraryPhotos || loaded.recipes.size() != libraryRecipes)
            state.SkipWithError("wrong library size");

        state.PauseTiming();
        // Declared outside the read block because the texts are collected inside it and parsed
        // after it, where no database work mixes into the parsing times.
        QList<QByteArray> dateTexts, recipeTexts;
        catalog.db().read([&](Database& db) {
            timer.restart();
            // Adding up every value, or its length for text and blobs, gives each read a visible
            // result, so the compiler cannot drop the reads. The total itself means nothing.
            qint64 bytes = 0;
            db.forEachRow(QStringLiteral("SELECT * FROM photo"), {}, [&](const Row& row) {
                for (int c = 0; c < row.columnCount(); ++c) {
                    switch (row.type(c)) {
                    case Row::Type::null: break;
                    case Row::Type::integer: bytes += row.uncheckedInteger(c); break;
                    case Row::Type::real: bytes += qint64(row.uncheckedReal(c)); break;
                    default: bytes += row.utf8(c).size();
                    }
                }
            });
            stepping.push_back(msSince(timer));
            benchmark::DoNotOptimize(bytes);

            timer.restart();
            // Steps through the rows again, so rows_ms contains stepping as well as building; the
            // pieces overlap and do not add up to load_ms. Fetching anew in each pass also gives
            // the sort below unsorted records, since it works in place.
            QList<Photo> photos =
                PhotoRows::fetch(db, QStringLiteral("SELECT * FROM photo"), {}, libraryPhotos);
            building.push_back(msSince(timer));
            timer.restart();
            PhotoOrder::sortByDateAndName(photos);
            sorting.push_back(msSince(timer));

            const QString dateColumns = QStringLiteral("SELECT modifiedAt, captureDate, addedAt FROM photo");
            db.forEachRow(dateColumns, {}, [&](const Row& row) {
                // Null dates are skipped, so there are at most 300,000 texts. Each is copied, as
                // it is needed after its row has been passed.
                for (int c = 0; c < 3; ++c)
                    if (!row.isNull(c)) dateTexts.append(row.utf8(c).toByteArray());
            });
            db.forEachRow(QStringLiteral("SELECT json FROM recipe"), {},
                          [&](const Row& row) { recipeTexts.append(row.utf8(0).toByteArray()); });
        });
        timer.restart();
        qint64 sum = 0;
        // as_const keeps the loop from detaching the list, which could add a copy to the measured
        // time.
        for (const QByteArray& text : std::as_const(dateTexts))
            sum += DbDate::parse(QByteArrayView(text))->toMSecsSinceEpoch();
        dates.push_back(msSince(timer));
        benchmark::DoNotOptimize(sum);
        timer.restart();
        for (const QByteArray& text : std::as_const(recipeTexts))
            benchmark::DoNotOptimize(EditRecipe::fromJSON(text));
        recipes.push_back(msSince(timer));
        state.ResumeTiming();
    }
    state.counters["load_ms"] = bench::fastest(total);
    state.counters["load_mean_ms"] = bench::mean(total);
    state.counters["target_ms"] = 250; // mean of the runs, 8 cores (450 on 2)
    state.counters["load_cpu_ms"] = bench::mean(cpu); // all threads, mean
    state.counters["load_page_faults"] = bench::mean(faults);
    state.counters["sql_step_ms"] = bench::fastest(stepping);
    state.counters["rows_ms"] = bench::fastest(building);
    state.counters["dates_ms"] = bench::fastest(dates);
    state.counters["recipes_1core_ms"] = bench::fastest(recipes);
    state.counters["sort_ms"] = bench::fastest(sorting);
    state.counters["cores"] = tbb::this_task_arena::max_concurrency();
}
BENCHMARK(loadWholeLibrary)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

// Each pass times opening and closing together, as the catalog is destroyed at the end of the loop
// body. Building the library happens before the loop.
void openLargeCatalog(benchmark::State& state) {
    const QString path = largeLibrary();
    for (auto _ : state) {
        Catalog catalog(path);
        benchmark::DoNotOptimize(&catalog);
    }
}
BENCHMARK(openLargeCatalog)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Writes to the library file that the other benchmarks share. The chosen photo may gain a recipe
// it did not have, which would upset the exact count in loadWholeLibrary, so this one stays
// registered after it.
void saveRecipeAndHistory(benchmark::State& state) {
    Catalog catalog(largeLibrary());
    const QString id = catalog.db().read([](Database& db) { return *db.fetchOneText("SELECT id FROM photo LIMIT 1"); });
    std::vector<EditRecipe> history;
    for (int i = 0; i < 40; ++i) history.push_back(typicalRecipe(i));
    std::vector<double> times;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The two saves are timed as one, as a single edit needs both. The recipe changes with
        // each pass while the same 40 history steps are written again.
        catalog.saveRecipe(typicalRecipe(++i), id);
        catalog.saveHistory(history, id, 40);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Puts only the middle value in its place, without a full sort: of 200 times, index 100 holds
    // the 101st smallest. The median keeps a few slow disk writes from distorting the figure.
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["target_ms"] = 2;
}
BENCHMARK(saveRecipeAndHistory)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

} // namespace
