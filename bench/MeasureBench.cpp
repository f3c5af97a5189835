// The measuring tools and automatic settings on a 24 MP RAW photo (a synthetic 6000 x 4000 DNG) and its
// 2048-pixel preview: the histogram of every preview update, Auto on a warm and on a freshly opened photo
// (with its render count), the noise meter with and without its full-size decode, Upright with 800-pixel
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
#include "imaging/Resample.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"
#include "common/LargeRaw.h"
#include "common/PreviewScene.h"

#include <benchmark/benchmark.h>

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

void BM_Upright800(benchmark::State& state) {
    if (!ready(state)) return;
    PhotoSource& source = *warmSource();
    const double scale = scaleFor(source, 800);
    int renders = 0;
    const UprightSolver::RenderFunction render = [&](const Geometry& g) {
        ++renders;
        EditRecipe r;
        r.geometry = g;
        return Renderer::render(source, r, GeometryMode::cropFrame, std::nullopt, scale);
    };
    Geometry keystoned;
    keystoned.vertical = 30; // the synthetic scene's edges, leaning
    for (auto _ : state) {
        renders = 0;
        benchmark::DoNotOptimize(UprightSolver::solve(keystoned, render));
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
