// Library storage speed: relocating a moved folder, and the daily backup of a large catalog while other
// catalog work goes on.
#include "catalog/Catalog.h"
#include "catalog/FolderPaths.h"
#include "support/Uuid.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

using namespace lumivale;

namespace {

// The first movingPhotos indexes are the ones under the moved folder, so this must stay the larger
// of the two.
constexpr int libraryPhotos = 100'000;
constexpr int movingPhotos = 10'000;

const QTemporaryDir& workDir() {
    // Holds the template, its copies, the photo files and the backups; the directory is deleted
    // when the static is destroyed at exit.
    static QTemporaryDir dir;
    return dir;
}

QString oldShoot() { return standardizedPath(workDir().filePath("Old/Shoot")); }
QString newShoot() { return standardizedPath(workDir().filePath("New/Shoot")); }

// All but the id follows from i. For i = 9 the name is IMG_000009.jpg, the size 24,000,009, the
// rating 3 and the keywords are set; for i = 10 the rating is 4 and there are none.
Photo benchPhoto(const QString& folder, int i) {
    Photo photo;
    photo.id = newUuid();
    photo.folder = folder;
    photo.fileName = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QChar('0'));
    photo.path = folder + '/' + photo.fileName;
    photo.fileSize = 24'000'000 + i;
    photo.modifiedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + qint64(i) * 1000, Qt::UTC);
    photo.captureDate = photo.modifiedAt;
    photo.camera = QStringLiteral("Bench Camera");
    photo.lens = QStringLiteral("Bench Lens 35mm");
    photo.pixelWidth = 6000;
    photo.pixelHeight = 4000;
    photo.isRaw = true;
    photo.rating = i % 6;
    photo.keywords = i % 3 ? QString() : QStringLiteral("travel, family");
    photo.addedAt = photo.modifiedAt;
    return photo;
}

// A catalog of 100,000 photos, 10,000 of them in Old/Shoot (in 50 day folders), a fifth edited, with a
// collection; made once, then copied for each run. The moved folder's files exist on disk under New/Shoot.
const QString& templateCatalog() {
    static const QString path = [] {
        const QString file = workDir().filePath("template.sqlite");
        {
            // The enclosing block destroys this catalog before the path is returned, so freshCopy
            // never copies the template while this object is still using it.
            Catalog catalog(file);
            EditRecipe recipe;
            recipe.tone.exposure = 0.4;
            recipe.tone.contrast = 12;
            recipe.color.vibrance = 15;
            const QByteArray recipeJSON = recipe.jsonData();
            const QString collection = catalog.createCollection(QStringLiteral("Best"));
            catalog.db().write([&](Database& db) {
                for (int i = 0; i < libraryPhotos; ++i) {
                    // Moving photos go 200 to a folder, so i = 9,999 lands in day-49. The rest go
                    // 500 to a folder, starting with i = 10,000 in /Volumes/Archive/20.
                    const QString folder = i < movingPhotos
                                               ? QStringLiteral("%1/day-%2").arg(oldShoot()).arg(i / 200, 2, 10, QChar('0'))
                                               : QStringLiteral("/Volumes/Archive/%1").arg(i / 500);
                    Photo photo = benchPhoto(folder, i);
                    if (i < movingPhotos) photo.fileSize = 1; // the one-byte stand-ins on disk
                    Catalog::insertPhoto(db, photo);
                    // Follows the photo's own insert, so the id it names already exists. Every
                    // fifth index gives 20,000 recipes, 2,000 of them on moving photos.
                    if (i % 5 == 0)
                        db.execute(QStringLiteral("INSERT INTO recipe (photoID, json, schemaVersion, updatedAt) "
                                                  "VALUES (?, ?, 1, ?)"),
                                   {photo.id, QString::fromUtf8(recipeJSON), photo.addedAt});
                    // Gives 2,000 members, 200 of them moving. A multiple of 50 is also one of 5,
                    // so each collected photo has a recipe too.
                    if (i % 50 == 0)
                        db.execute(QStringLiteral("INSERT INTO collectionPhoto (collectionID, photoID, addedAt) "
                                                  "VALUES (?, ?, ?)"),
                                   {collection, photo.id, photo.addedAt});
                }
            });
            catalog.addRoot(oldShoot());
            catalog.addRoot(QStringLiteral("/Volumes/Archive"));
        }
        for (int i = 0; i < movingPhotos; ++i) {
            // Folder and file name must use the same formulas as the catalog rows, with only the
            // root changed: i = 437 is day-02/IMG_000437.jpg under both. Otherwise the counts
            // checked by the benchmarks no longer hold.
            const QString folder = QStringLiteral("%1/day-%2").arg(newShoot()).arg(i / 200, 2, 10, QChar('0'));
            if (i % 200 == 0) QDir().mkpath(folder);
            QFile photo(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 6, 10, QChar('0')));
            if (photo.open(QIODevice::WriteOnly)) photo.write("x");
        }
        return file;
    }();
    return path;
}

QString freshCopy(int run) {
    const QString copy = workDir().filePath(QStringLiteral("run-%1.sqlite").arg(run));
    // QFile::copy refuses to overwrite, so a copy left under the same run number has to go first.
    QFile::remove(copy);
    QFile::copy(templateCatalog(), copy);
    return copy;
}

void relocateTenThousandPhotos(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Relocating changes the catalog, so each iteration needs its own copy. The pause also
        // hides the building of the template, which the first freshCopy triggers.
        auto catalog = std::make_unique<Catalog>(freshCopy(run++));
        state.ResumeTiming();
        const RelocateResult result = catalog->relocate(oldShoot(), newShoot());
        state.PauseTiming();
        if (result.moved != movingPhotos || result.notFound != 0) state.SkipWithError("not every photo moved");
        // Destroyed while the clock is stopped, so closing the catalog isn't counted as
        // relocation.
        catalog.reset();
        state.ResumeTiming();
    }
    state.counters["photos"] = movingPhotos;
    state.counters["library"] = libraryPhotos;
}
BENCHMARK(relocateTenThousandPhotos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void relocationPreview(benchmark::State& state) {
    // One copy serves all iterations, each of which must find the full 10,000 files. Number 100
    // stays clear of the relocation runs, which count up from 0.
    Catalog catalog(freshCopy(100));
    for (auto _ : state) {
        const RelocationMatch match = catalog.relocationMatch(oldShoot(), newShoot());
        if (match.found != movingPhotos) state.SkipWithError("the preview missed files");
    }
}
BENCHMARK(relocationPreview)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The daily backup while another thread keeps asking the catalog for small reads, as the app does; the
// longest any of those waited shows how long the backup holds the queue at a time.
void dailyBackupOfALargeCatalog(benchmark::State& state) {
    Catalog catalog(freshCopy(200));
    int run = 0;
    double longestWaitMs = 0;
    qint64 reads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder each time, so no iteration meets the backups of an earlier one.
        const QString folder = workDir().filePath(QStringLiteral("Backups-%1").arg(run++));
        std::atomic<bool> done = false;
        // The reader alone touches longestWaitMs and reads while it runs, and the main thread
        // looks at them only after join, so they can be plain variables. The flag is used by both
        // threads at once and must be atomic.
        std::thread reader([&] {
            QElapsedTimer timer;
            while (!done) {
                // Restarted for each read, so the wait covers the read but not the sleep after it.
                timer.start();
                catalog.db().read([](Database& db) { return db.fetchOneInteger(QStringLiteral("SELECT 1")); });
                longestWaitMs = std::max(longestWaitMs, timer.nsecsElapsed() / 1e6);
                ++reads;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        state.ResumeTiming();
        const auto written = catalog.backup(folder, 7, QDateTime::currentDateTime());
        state.PauseTiming();
        // The flag must be set before join, or the reader would never leave its loop. Both must
        // come before the iteration ends, because destroying a thread that is still joinable
        // terminates the program.
        done = true;
        reader.join();
        if (!written) state.SkipWithError("no backup written");
        else state.counters["backup_MB"] = QFileInfo(*written).size() / 1e6;
        state.ResumeTiming();
    }
    state.counters["longest_wait_ms"] = longestWaitMs;
    // An average per backup, whereas the longest wait is the worst over all iterations.
    state.counters["reads_during"] = double(reads) / state.iterations();
}
BENCHMARK(dailyBackupOfALargeCatalog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
