// The measuring tools and automatic settings on a 24 MP RAW photo (a synthetic 6000 x 4000 DNG) and its
// 2048-pixel preview: the histogram of every preview update, Auto on a warm and on a freshly opened photo
// (with its render count) and its face search, the noise meter with and without its full-size decode, Upright with 800-pixel
// renders, the white-balance solve with a 512-pixel render and the horizon at 1024 pixels. Run under
// `taskset -c 0,1` for the 2-core figures.
// oneTBB first: Qt defines a macro `emit` that its headers use as a name.
#include <tbb/task_arena.h>

#include "analysis/AutoSettings.h"
#include "analysis/Histogram.h"
#include "analysis/HorizonFinder.h"
#include "analysis/NoiseMeter.h"
#include "analysis/UprightSolver.h"
#include "analysis/WhiteBalanceSolver.h"
#include "imageio/JpegCodec.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"
#include "common/LargeRaw.h"
#include "common/PreviewScene.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

using namespace lumivale;

using bench::largeDngPath;
using bench::warmSource;

void threads(benchmark::State& state) { state.counters["threads"] = double(tbb::this_task_arena::max_concurrency()); }

bool ready(benchmark::State& state) {
    if (warmSource()) return true;
    state.SkipWithError("the synthetic DNG could not be written or opened");
    return false;
}

double scaleFor(const PhotoSource& source, double longSide) {
    const PixelSize size = source.orientedSize();
    return std::min(1.0, longSide / std::max(size.width, size.height));
}

void BM_HistogramOfPreview(benchmark::State& state) {
    const Image& preview = bench::previewImage();
    for (auto _ : state) benchmark::DoNotOptimize(Histogram::measure(preview));
    threads(state);
}
BENCHMARK(BM_HistogramOfPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_AutoWarm(benchmark::State& state) {
    if (!ready(state)) return;
    PhotoSource& source = *warmSource();
    int renders = 0;
    const AutoSettings::RenderFunction render = [&](const EditRecipe& r, double scale) {
        ++renders;
        return Renderer::render(source, r, GeometryMode::final, std::nullopt, scale);
    };
    AutoSettings::autoAdjust(EditRecipe{}, source.orientedSize(), render); // warms the source's decode
    for (auto _ : state) {
        renders = 0;
        benchmark::DoNotOptimize(AutoSettings::autoAdjust(EditRecipe{}, source.orientedSize(), render));
    }
    state.counters["renders"] = renders;
    threads(state);
}
BENCHMARK(BM_AutoWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The face search of one Auto run: a 512-pixel render, searched at double size.
void BM_FaceSearch512(benchmark::State& state) {
    if (!ready(state)) return;
    static const std::optional<Image> picture =
        Renderer::render(*warmSource(), EditRecipe{}, GeometryMode::final, std::nullopt, scaleFor(*warmSource(), 512));
    if (!picture) {
        state.SkipWithError("no render");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(AutoSettings::detectFaces(*picture));
    threads(state);
}
BENCHMARK(BM_FaceSearch512)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AutoCold(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        const auto source = PhotoSource::open(largeDngPath());
        benchmark::DoNotOptimize(AutoSettings::autoAdjust(EditRecipe{}, *source));
    }
    threads(state);
}
BENCHMARK(BM_AutoCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_NoiseMeterWithDecode(benchmark::State& state) {
    if (!ready(state)) return;
    for (auto _ : state) {
        const auto source = PhotoSource::open(largeDngPath());
        benchmark::DoNotOptimize(NoiseMeter::measure(*source, EditRecipe{}));
    }
    threads(state);
}
BENCHMARK(BM_NoiseMeterWithDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The measuring alone, on the full-size decode made once.
void BM_NoiseMeterMeasuring(benchmark::State& state) {
    if (!ready(state)) return;
    EditRecipe decode;
    decode.detail.denoise = 1;
    static const std::optional<Image> full = warmSource()->image(decode, 1, 0);
    if (!full) {
        state.SkipWithError("no full-size decode");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(NoiseMeter::measureDecoded(*full, 1));
    threads(state);
}
BENCHMARK(BM_NoiseMeterMeasuring)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// A 3000 x 2000 photo of a wall with dark verticals leaning in towards the top, as a building shot from
// below, written as a JPEG once.
PhotoSource* leaningWallPhoto() {
    static const std::shared_ptr<PhotoSource> source = [] {
        const int w = 3000, h = 2000;
        Image wall(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double v = (y + 0.5) / h; // 0 at the top
                double ink = 0;
                for (double bottom : {0.12, 0.27, 0.42, 0.58, 0.73, 0.88}) {
                    const double lx = (0.5 + (bottom - 0.5) * (0.75 + 0.25 * v)) * w;
                    ink = std::max(ink, std::clamp(4.0 - std::fabs(x + 0.5 - lx), 0.0, 1.0));
                }
                float* px = wall.mutablePixel(x, y);
                px[0] = px[1] = px[2] = float(0.6 - 0.55 * ink);
                px[3] = 1;
            }
        const QString path = bench::workDir().filePath(QStringLiteral("leaning-wall.jpg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(JpegCodec::encode(wall, 0.9)) <= 0) return std::shared_ptr<PhotoSource>();
        file.close();
        return PhotoSource::open(path);
    }();
    return source.get();
}

void BM_Upright800(benchmark::State& state) {
    PhotoSource* photo = leaningWallPhoto();
    if (!photo) {
        state.SkipWithError("the leaning wall photo could not be written or opened");
        return;
    }
    PhotoSource& source = *photo;
    const double scale = scaleFor(source, 800);
    int renders = 0;
    const UprightSolver::RenderFunction render = [&](const Geometry& g) {
        ++renders;
        EditRecipe r;
        r.geometry = g;
        return Renderer::render(source, r, GeometryMode::cropFrame, std::nullopt, scale);
    };
    for (auto _ : state) {
        renders = 0;
        benchmark::DoNotOptimize(UprightSolver::solve(Geometry{}, render));
    }
    state.counters["renders"] = renders;
    threads(state);
}
BENCHMARK(BM_Upright800)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WhiteBalance512(benchmark::State& state) {
    if (!ready(state)) return;
    PhotoSource& source = *warmSource();
    const double scale = scaleFor(source, 512);
    const WhiteBalanceSolver::SampleOperation sample = [&](double temperature, double tint) -> std::optional<SampledColor> {
        EditRecipe r;
        r.whiteBalance.temperature = temperature;
        r.whiteBalance.tint = tint;
        const auto image = Renderer::render(source, r, GeometryMode::final, std::nullopt, scale);
        if (!image) return std::nullopt;
        return WhiteBalanceSolver::averageColor(*image, 0.5, 0.5);
    };
    for (auto _ : state) benchmark::DoNotOptimize(WhiteBalanceSolver::solve(sample));
    threads(state);
}
BENCHMARK(BM_WhiteBalance512)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Horizon1024(benchmark::State& state) {
    if (!ready(state)) return;
    static const std::optional<Image> picture =
        Renderer::render(*warmSource(), EditRecipe{}, GeometryMode::final, std::nullopt, scaleFor(*warmSource(), 1024));
    if (!picture) {
        state.SkipWithError("no render");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(HorizonFinder::angle(*picture));
    threads(state);
}
BENCHMARK(BM_Horizon1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace
