// The library grid at scale: the frame time of scrolling 100,000 photos (layout and paint of the
// offscreen grid per step, the visible thumbnails in memory) and the resident memory after scrolling
// through all of them. The first screen of a new folder is timed by drivers/first-screen, beside
// vipsthumbnail in compare-peers.
#include "app/MemoryTuning.h"
#include "browser/PhotoGrid.h"
#include "browser/ThumbnailLoader.h"
#include "common/LibraryPhoto.h"
#include "common/OffscreenApp.h"
#include "model/AppModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumivale;

namespace {

using bench::InstantThumbnails;
using bench::percentile;

std::unique_ptr<AppModel> makeModel(std::shared_ptr<ThumbnailSource> thumbnails, const QString& name) {
    keepLargeBuffersReturnable(); // as the app does
    bench::ensureOffscreenApp("bench_GridBench");
    return bench::makeScratchModel(name, std::move(thumbnails));
}

void settle(AppModel& model, const ThumbnailLoader* loader = nullptr) {
    while (model.pendingWork() > 0 || (loader && loader->inFlight() > 0))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QCoreApplication::processEvents();
}

double residentMB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QList<Photo> library(int count) {
    QList<Photo> photos;
    photos.reserve(count);
    for (int i = 0; i < count; ++i) photos.append(bench::libraryPhoto(i, "/bench/nowhere", count));
    return photos;
}

// ---- Scrolling ---------------------------------------------------------------------------------------------

void scrollFrames(benchmark::State& state) {
    auto model = makeModel(std::make_shared<InstantThumbnails>(), "scroll");
    settle(*model);
    model->applyLoaded(library(100'000), {});
    settle(*model);
    PhotoGrid grid(*model);
    grid.resize(1440 - 220, 900 - 120); // the grid's share of a 1440 by 900 window
    grid.refreshList();
    grid.show();
    settle(*model, &grid.loader());
    QScrollBar* bar = grid.verticalScrollBar();
    const int step = grid.viewport()->height() / 6; // a brisk wheel: six steps a screen
    std::vector<double> frames;
    for (auto _ : state) {
        // Three stretches of the list: the first visit loads the thumbnails, the timed second one finds them
        // in memory, as when scrolling back and forth.
        for (double at : {0.0, 0.5, 0.97}) {
            const int start = int(bar->maximum() * at);
            for (int pass = 0; pass < 2; ++pass) {
                for (int k = 0; k < 60; ++k) {
                    const int value = std::min(bar->maximum(), start + k * step);
                    QElapsedTimer clock;
                    clock.start();
                    bar->setValue(value);
                    grid.viewport()->repaint();
                    const double ms = clock.nsecsElapsed() / 1e6;
                    if (pass == 1) frames.push_back(ms);
                    settle(*model, &grid.loader());
                }
            }
        }
    }
    std::printf("%-64s %8.2f ms (target at most 8 ms on 8 cores, 16 on 2)\n", "scroll frame, 100,000 photos, median",
                percentile(frames, 0.5));
    std::printf("%-64s %8.2f ms\n", "scroll frame, 100,000 photos, 99th percentile", percentile(frames, 0.99));
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p99_ms"] = percentile(frames, 0.99);
}
BENCHMARK(scrollFrames)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- Memory ------------------------------------------------------------------------------------------------

void memoryAfterScrolling(benchmark::State& state) {
    auto model = makeModel(std::make_shared<InstantThumbnails>(), "memory");
    settle(*model);
    model->applyLoaded(library(100'000), {});
    settle(*model);
    PhotoGrid grid(*model);
    grid.resize(1440 - 220, 900 - 120);
    grid.refreshList();
    grid.show();
    settle(*model, &grid.loader());
    const double loaded = residentMB();
    QScrollBar* bar = grid.verticalScrollBar();
    for (auto _ : state) {
        // Every screen of the list in turn, each screen's thumbnails loaded before moving on.
        for (int value = 0; value <= bar->maximum(); value += grid.viewport()->height()) {
            bar->setValue(value);
            settle(*model, &grid.loader());
        }
    }
    const double mb = residentMB();
    std::printf("%-64s %8.0f MB\n", "resident memory with 100,000 photos loaded, first screen shown", loaded);
    std::printf("%-64s %8.0f MB (target at most 500 MB)\n", "resident memory after scrolling 100,000 photos", mb);
    state.counters["resident_MB"] = mb;
}
BENCHMARK(memoryAfterScrolling)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
