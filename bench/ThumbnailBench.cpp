// The thumbnail cache on photos of camera size: edited thumbnails of 24 MP DNGs (open, find AI masks,
// render at 960 pixels, reduce to 480, write) and plain thumbnails of 20 MP JPEGs (decoded from the
// original, the cache files removed before every round), with vipsthumbnail on the same JPEGs beside them.
// Figures are photos per second ("items_per_second"), one photo at a time as the app makes them.
#include "fixtures/EverydayRecipes.h"
#include "fixtures/FixtureImages.h"
#include "fixtures/SyntheticDng.h"
#include "render/Thumbnailer.h"
#include "common/WorkDir.h"
#include "thumbnails/ThumbnailCache.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

using namespace lumivale;

using bench::workDir;

// Both photo sets have this size, so one pass over a set is six items in the photos-per-second
// figures.
constexpr int photoCount = 6;

Photo photoAt(const QString& path, const QString& kind, int index) {
    Photo p;
    p.id = QStringLiteral("BENCH-%1-%2").arg(kind).arg(index);
    p.path = path;
    // A fixed moment instead of the file's own time keeps the Photo equal from run to run.
    p.modifiedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    return p;
}

// Copies of one file under different names: each photo is opened and decoded on its own.
std::vector<Photo> copies(const QString& original, const QString& extension) {
    std::vector<Photo> photos;
    // An empty path is how dngs() and jpegs() pass on a failed write; the empty set then tells the
    // benchmark to skip.
    if (original.isEmpty()) return photos;
    for (int i = 0; i < photoCount; ++i) {
        const QString path = workDir().filePath(QStringLiteral("photo-%1.%2").arg(i).arg(extension));
        // QFile::copy does not overwrite, so a copy already there is reused. One failed copy drops
        // the whole set: the result holds either photoCount photos or none.
        if (!QFile::exists(path) && !QFile::copy(original, path)) return {};
        photos.push_back(photoAt(path, extension, i));
    }
    return photos;
}

// Built on the first call and kept for the process, so a repetition does not write the files
// again. A failure is kept too, as an empty set.
const std::vector<Photo>& dngs() {
    static const std::vector<Photo> photos = [] {
        const QString file = workDir().filePath(QStringLiteral("camera-24mp.dng"));
        fixtures::DngOptions options;
        options.width = 6000;
        options.height = 4000;
        options.noise = 0.004;
        options.previewLongSide = 1024;
        return copies(fixtures::writeDNG(file, options) ? file : QString(), QStringLiteral("dng"));
    }();
    return photos;
}

// Shared by the plain, cached and vipsthumbnail benchmarks, which therefore work on the same
// files. The extension in the name keeps these copies apart from the DNG ones in the same folder.
const std::vector<Photo>& jpegs() {
    static const std::vector<Photo> photos = [] {
        const QString file = workDir().filePath(QStringLiteral("camera-20mp.jpg"));
        return copies(fixtures::writeJPEG(file, 5472, 3648, {}, {}, 90) ? file : QString(), QStringLiteral("jpg"));
    }();
    return photos;
}

// Each benchmark that uses Thumbnailer calls this first, because a filter can run any one of them
// alone; the static makes later calls free.
void useCacheFolder() {
    static const bool once = [] {
        const QString folder = workDir().filePath(QStringLiteral("thumbs"));
        QDir().mkpath(folder);
        Thumbnailer::setFolder(folder);
        return true;
    }();
    (void)once;
}

EditRecipe everydayEdit() {
    EditRecipe r = fixtures::everydaySliders();
    Mask sky(QStringLiteral("linear"));
    sky.y0 = 0;
    sky.y1 = 0.4;
    sky.exposure = -0.5;
    // Assigning replaces the whole list, so this one linear mask is the recipe's only mask.
    r.masks = {sky};
    return r;
}

void BM_EditedThumbnails24MPDNG(benchmark::State& state) {
    useCacheFolder();
    const std::vector<Photo>& photos = dngs();
    if (photos.empty()) {
        state.SkipWithError("the DNG could not be written");
        return;
    }
    // Built ahead of the loop, so that only makeThumbnail is timed.
    const EditRecipe recipe = everydayEdit();
    for (auto _ : state)
        for (const Photo& p : photos)
            if (!Thumbnailer::makeThumbnail(p, recipe)) {
                state.SkipWithError("a thumbnail failed");
                return;
            }
    // With 2 iterations over 6 photos a repetition counts 12 items.
    state.SetItemsProcessed(state.iterations() * std::int64_t(photos.size()));
    state.counters["threads"] = double(std::thread::hardware_concurrency());
}
// Real time matters for the rate: by default it would be divided by the CPU time of the
// benchmark's own thread, which misses work done on others.
BENCHMARK(BM_EditedThumbnails24MPDNG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_PlainThumbnails20MPJPEG(benchmark::State& state) {
    useCacheFolder();
    const std::vector<Photo>& photos = jpegs();
    if (photos.empty()) {
        state.SkipWithError("the JPEG could not be written");
        return;
    }
    for (auto _ : state) {
        // Deleting the files is kept off the clock. Without the deletion, rounds after the first
        // could be answered from the cache files instead of decoding the JPEGs.
        state.PauseTiming();
        for (const Photo& p : photos) QFile::remove(Thumbnailer::fileURL(p, false));
        state.ResumeTiming();
        for (const Photo& p : photos)
            if (!Thumbnailer::cachedThumbnail(p)) {
                state.SkipWithError("a thumbnail failed");
                return;
            }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(photos.size()));
    state.counters["threads"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_PlainThumbnails20MPJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

// Reading thumbnails back from the cache files, as the grid does.
void BM_CachedThumbnailRead(benchmark::State& state) {
    useCacheFolder();
    const std::vector<Photo>& photos = jpegs();
    // An untimed pass fills the cache, whether or not the benchmark above has run, so the loop
    // finds the thumbnails already made.
    for (const Photo& p : photos) Thumbnailer::cachedThumbnail(p);
    for (auto _ : state)
        for (const Photo& p : photos) benchmark::DoNotOptimize(Thumbnailer::cachedThumbnail(p));
    state.SetItemsProcessed(state.iterations() * std::int64_t(photos.size()));
}
// No fixed iteration count here: the library repeats the short reads until the time is long enough
// to measure.
BENCHMARK(BM_CachedThumbnailRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

// The peer: vipsthumbnail on the same JPEGs, 480 pixels, one process for all of them.
void BM_Vipsthumbnail20MPJPEG(benchmark::State& state) {
    const std::vector<Photo>& photos = jpegs();
    const QString out = workDir().filePath(QStringLiteral("vips"));
    QDir().mkpath(out);
    // vipsthumbnail puts the input's base name in place of %s, so photo-0.jpg becomes
    // vips/photo-0.jpg and the originals stay untouched.
    QStringList args{QStringLiteral("-s"), QStringLiteral("480"), QStringLiteral("-o"), out + QStringLiteral("/%s.jpg")};
    for (const Photo& p : photos) args << p.path;
    for (auto _ : state) {
        // Starting the process is inside the timing, its cost spread over the six photos.
        QProcess vips;
        vips.start(QStringLiteral("vipsthumbnail"), args);
        // The wait fails when the program cannot start or runs past two minutes; the other two
        // tests catch a crash and an error exit.
        if (!vips.waitForFinished(120000) || vips.exitStatus() != QProcess::NormalExit || vips.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail is missing or failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(photos.size()));
}
// The work happens in a child process, so only real time can show it.
BENCHMARK(BM_Vipsthumbnail20MPJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
