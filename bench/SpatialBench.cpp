// The spatial stages at preview size (2048 x 1365, a 24 MP photo's preview: render scale 2048 / 6000)
// and the noise reduction at full size. Run with --benchmark_filter=FullSize under /usr/bin/time -v for
// the full-size peak memory.
#include "fixtures/EverydayRecipes.h"
#include "fixtures/NoisyScene.h"
#include "render/Dehaze.h"
#include "render/HealingSpots.h"
#include "render/HighlightsShadows.h"
#include "render/NoiseReduction.h"
#include "common/PreviewScene.h"
#include "common/Statistics.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace lumivale;

using bench::fastest;
using bench::gainDecoder;
using bench::previewScale;

// Noisier than the everyday preview, so the noise reduction has work to do.
const Image& previewImage() {
    // Built on the first call and then shared, so the preview benchmarks all measure the same
    // pixels. Each calls this before its loop, which keeps the build out of the timings, and a run
    // filtered down to BM_DenoiseFullSize never makes this image at all.
    static const Image image = bench::noisyPreview(0.015, 42);
    return image;
}

// The spots with feathers of 30 to 60 in turn.
std::vector<Spot> spots(int count) {
    std::vector<Spot> list = fixtures::scatteredSpots(count);
    // The feather follows the index, so a given count gets the same feathers on each run: index 3
    // gives 60, index 4 is back at 30 and index 6 gives 50.
    for (std::size_t i = 0; i < list.size(); ++i) list[i].feather = 30 + 10 * (i % 4);
    return list;
}

// Differs from BM_Denoise50 only in the flag passed as true here, so the gap between the two
// figures is what that flag costs.
void BM_Denoise50Clumps(benchmark::State& state) {
    const Image& image = previewImage();
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::denoise(image, true, 50, previewScale, 50, 50, 1));
}
// Real time is reported because CPU time by default covers only the main thread and would miss
// work done on others. Only aggregates over the seven repetitions are shown, with "min" added to
// the library's own.
BENCHMARK(BM_Denoise50Clumps)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_Denoise50(benchmark::State& state) {
    const Image& image = previewImage();
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::denoise(image, false, 50, previewScale, 50, 50, 1));
}
BENCHMARK(BM_Denoise50)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_HighlightsMinus60Shadows50(benchmark::State& state) {
    const Image& image = previewImage();
    // The decoder and the recipe are made before the loop, so only the recovery itself is timed.
    const auto decoder = gainDecoder(image);
    const EditRecipe recipe;
    for (auto _ : state)
        benchmark::DoNotOptimize(Renderer::recoverHighlightsShadows(image, decoder, recipe, {}, -60, 50));
}
BENCHMARK(BM_HighlightsMinus60Shadows50)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_Dehaze30(benchmark::State& state) {
    const Image& image = previewImage();
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::dehaze(image, 30));
}
BENCHMARK(BM_Dehaze30)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_HealingSpots(benchmark::State& state) {
    const Image& image = previewImage();
    // The benchmark argument is the number of spots; the list is ready before timing starts, so 1,
    // 20 and 50 can be compared for how the healing cost grows.
    const std::vector<Spot> list = spots(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::healSpots(image, list));
}
BENCHMARK(BM_HealingSpots)->Arg(1)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

// The whole set in chain order: denoise, highlights and shadows, spots, dehaze.
void BM_SpatialSet(benchmark::State& state) {
    const Image& image = previewImage();
    const auto decoder = gainDecoder(image);
    const EditRecipe recipe;
    const std::vector<Spot> list = spots(20);
    for (auto _ : state) {
        // Each stage takes the image the previous one returned, while the shared preview stays
        // const, so every iteration starts from the same pixels. The decoder is still the one made
        // from the preview, not from the denoised image.
        Image out = Renderer::denoise(image, true, 50, previewScale, 50, 50, 1);
        out = Renderer::recoverHighlightsShadows(out, decoder, recipe, {}, -60, 50);
        out = Renderer::healSpots(out, list);
        out = Renderer::dehaze(out, 30);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SpatialSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_DenoiseFullSize(benchmark::State& state) {
    // Made outside the timed loop, but its memory still counts towards the process peak.
    static const Image image = fixtures::withGaussianNoise(fixtures::noiseFreeScene(6000, 4000), 0.015, 43);
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::denoise(image, true, 50, 1.0, 50, 50, 1));
}
// The count is fixed at three, so the library doesn't search for one.
BENCHMARK(BM_DenoiseFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
