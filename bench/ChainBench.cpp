// The adjustment chain at preview size (2048 x 1365, the preview of a 24 MP photo: render scale
// 2048 / 6000) for a typical recipe after one slider change, and its parts.
#include "fixtures/EverydayRecipes.h"
#include "render/AdjustmentChain.h"
#include "render/ColorAdjustStage.h"
#include "render/ColorGrading.h"
#include "render/ColorMixer.h"
#include "render/ColorTablesStep.h"
#include "render/PixelPass.h"
#include "render/PointColorStage.h"
#include "render/Sharpening.h"
#include "render/ToneCurveStage.h"
#include "common/PreviewScene.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <memory>

namespace {

using namespace lumivale;

using bench::gainDecoder;
using bench::previewImage;
using bench::previewScale;
using fixtures::typicalRecipe;

// Benchmarks take the number of threads as their argument (0: all cores); one thread gives the
// per-pixel cost free of the scheduler and of other load on the machine.
std::unique_ptr<tbb::global_control> threadLimit(const benchmark::State& state) {
    if (state.range(0) <= 0) return nullptr;
    return std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, state.range(0));
}

void runChain(benchmark::State& state, const EditRecipe& base, bool raw) {
    const auto limit = threadLimit(state);
    const Image& image = previewImage();
    const Renderer::ExposureDecoder decoder = raw ? gainDecoder(image) : Renderer::ExposureDecoder{};
    EditRecipe recipe = base;
    int frame = 0;
    for (auto _ : state) {
        // A slider moves between frames, as while dragging; the mixer cube stays cached.
        recipe.tone.contrast = base.tone.contrast + (++frame % 2);
        benchmark::DoNotOptimize(Renderer::applyAdjustments(image, recipe, raw, decoder, Renderer::ToneFunction{},
                                                            previewScale, std::nullopt, nullptr)
                                     .data());
    }
}

void BM_TypicalChainRaw(benchmark::State& state) { runChain(state, typicalRecipe(), true); }
BENCHMARK(BM_TypicalChainRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

void BM_TypicalChainBitmap(benchmark::State& state) { runChain(state, typicalRecipe(), false); }
BENCHMARK(BM_TypicalChainBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// The same without highlights and shadows: the chain's own stages only.
void BM_TypicalChainOwnStages(benchmark::State& state) {
    EditRecipe r = typicalRecipe();
    r.tone.highlights = 0;
    r.tone.shadows = 0;
    runChain(state, r, false);
}
BENCHMARK(BM_TypicalChainOwnStages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// Everything the chain itself owns at once, point colours, texture, clarity and the sharpening extras too.
void BM_BusyChainOwnStages(benchmark::State& state) {
    EditRecipe r = typicalRecipe();
    r.tone.highlights = 0;
    r.tone.shadows = 0;
    r.whiteBalance.temperature = 12;
    PointColor point({0.8, 0.55, 0.4});
    point.hue = 10;
    point.saturation = -15;
    r.points = {point, point};
    r.color.saturation = 5;
    r.grade.midAmount = 10;
    r.grade.globalAmount = 5;
    r.effects.texture = 20;
    r.effects.clarity = 25;
    r.detail.sharpenDetail = 10;
    r.detail.sharpenMasking = 30;
    runChain(state, r, false);
}
BENCHMARK(BM_BusyChainOwnStages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The fused colour pass of the typical recipe alone (curve, mixer, vibrance, grading).
void BM_TypicalColourPass(benchmark::State& state) {
    const EditRecipe r = typicalRecipe();
    const auto limit = threadLimit(state);
    Renderer::PixelPass pass;
    pass.add(Renderer::colorTablesStep(Renderer::toneCurve(r), Renderer::colorMixerCube(r.hsl)));
    pass.add(Renderer::colorAdjustStep(r.color));
    pass.add(Renderer::colorGradeStep(r.grade));
    for (auto _ : state) benchmark::DoNotOptimize(pass.run(previewImage()).data());
}
BENCHMARK(BM_TypicalColourPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TypicalSharpening(benchmark::State& state) {
    const auto limit = threadLimit(state);
    const Detail d = typicalRecipe().detail;
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::applySharpening(previewImage(), d, previewScale).data());
}
BENCHMARK(BM_TypicalSharpening)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PointColours(benchmark::State& state) {
    const auto limit = threadLimit(state);
    PointColor point({0.8, 0.55, 0.4});
    point.hue = 10;
    point.luminance = 20;
    const std::vector<PointColor> points{point};
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::applyPointColors(previewImage(), points).data());
}
BENCHMARK(BM_PointColours)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// A new mixer setting: the cube is built again.
void BM_MixerCubeBuild(benchmark::State& state) {
    double v = 0;
    for (auto _ : state) {
        v += 1;
        benchmark::DoNotOptimize(Renderer::hslCubeData({v, 0, 0, 0, 0, 0, 0, 0}, {}, {}).constData());
    }
}
BENCHMARK(BM_MixerCubeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
