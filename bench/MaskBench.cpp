// Local adjustments at preview size (2048 x 1365, a 24 MP photo's preview at render scale 2048 / 6000):
// three masks (a linear gradient, a brush mask with edge following, a refined colour range), each with two
// local sliders. "Preview" is the whole preview render of a warm 24 MP DNG (everyday global settings plus
// the masks) after one local slider move; "SliderChange" is the mask stage alone after one; "ShapesChange"
// moves every mask's shape per frame, as drawing does; the rest break the cost down.
#include "fixtures/EverydayRecipes.h"
#include "fixtures/FixtureImages.h"
#include "imaging/ColorSpace.h"
#include "render/GuidedFilter.h"
#include "render/LocalAdjustments.h"
#include "render/MaskImages.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"
#include "common/LargeRaw.h"
#include "common/PreviewScene.h"
#include "common/Statistics.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace lumivale;

using bench::fastest;
using bench::previewImage;
using bench::previewScale;
using bench::warmSource;

// Runs straight down the middle, from the top edge to 45% of the height; positions are fractions
// of the picture.
Mask gradient() {
    Mask m(QStringLiteral("linear"));
    m.x0 = 0.5;
    m.y0 = 0.0;
    m.x1 = 0.5;
    m.y1 = 0.45;
    m.exposure = -0.4;
    m.highlights = -30;
    return m;
}

Mask brush() {
    Mask m(QStringLiteral("brush"));
    m.autoEdge = true;
    // Six strokes of 41 points, stored as one flat list of x, y, x, y. The x values go from 0.2 to
    // 0.68. The strokes lie 0.05 apart and waver by up to 0.02 with a period of seven points: the
    // first stroke starts at y = 0.55 - 0.02 = 0.53.
    for (int s = 0; s < 6; ++s) {
        BrushStroke stroke;
        stroke.size = 0.04;
        for (int i = 0; i <= 40; ++i) {
            stroke.points.push_back(0.2 + 0.012 * i);
            stroke.points.push_back(0.55 + 0.05 * s + 0.02 * ((i % 7) - 3) / 3.0);
        }
        m.strokes.push_back(stroke);
    }
    m.exposure = 0.3;
    m.clarity = 25;
    return m;
}

Mask colourRange() {
    Mask m(QStringLiteral("color"));
    m.refine = true;
    // Used as it is by the mask-only benchmarks; everydayRecipe() replaces it with a colour of the
    // scene.
    m.sample = {0.55, 0.45, 0.35};
    m.colorRange = 35;
    m.saturation = 20;
    m.hue = 10;
    return m;
}

// The order matters: benchmark arguments 0, 1 and 2 pick from this list, and other code changes
// the brush as number 1 and the colour range as number 2.
std::vector<Mask> threeMasks() { return {gradient(), brush(), colourRange()}; }

EditRecipe everydayRecipe() {
    EditRecipe r = fixtures::everydaySliders();
    r.grade.shadowHue = 210;
    r.grade.shadowAmount = 15;
    r.masks = threeMasks();
    // The colour range picks the photo's red corner, so it selects a real part of this scene.
    const auto red = fixtures::sceneColor(fixtures::topLeftU, fixtures::topV);
    // The scene's colour is encoded to sRGB first, one channel at a time, as the sample is stored
    // encoded.
    r.masks[2].sample = {imaging::srgbEncodeExact(red[0]), imaging::srgbEncodeExact(red[1]), imaging::srgbEncodeExact(red[2])};
    return r;
}

void BM_Preview_SliderChange(benchmark::State& state) {
    PhotoSource* source = warmSource();
    if (!source) {
        state.SkipWithError("the synthetic DNG could not be written or opened");
        return;
    }
    EditRecipe recipe = everydayRecipe();
    PreviewCache cache;
    // An untimed first render fills the cache, so the loop measures a slider move and not the
    // first opening.
    benchmark::DoNotOptimize(Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, previewScale, cache));
    int frame = 0;
    for (auto _ : state) {
        // The masks take turns, and since 3 is odd, the sign flips each time a mask comes round
        // again: mask 0 goes down in frame 0 and up in frame 3. Every frame changes something, yet
        // no exposure drifts more than 0.01 from its start.
        Mask& m = recipe.masks[std::size_t(frame % 3)];
        m.exposure += (frame % 2 ? 0.01 : -0.01);
        ++frame;
        benchmark::DoNotOptimize(Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, previewScale, cache));
    }
}
// Nine repetitions are run and only their summary is printed, with the "min" statistic added to
// the usual ones.
BENCHMARK(BM_Preview_SliderChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

// The same preview without masks, for the masks' share.
void BM_Preview_NoMasks(benchmark::State& state) {
    PhotoSource* source = warmSource();
    if (!source) {
        state.SkipWithError("the synthetic DNG could not be written or opened");
        return;
    }
    EditRecipe recipe = everydayRecipe();
    recipe.masks.clear();
    PreviewCache cache;
    benchmark::DoNotOptimize(Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, previewScale, cache));
    int frame = 0;
    for (auto _ : state) {
        // Switches between 16 and 15, so two frames in a row never have the same recipe.
        recipe.tone.contrast = 15 + (++frame % 2);
        benchmark::DoNotOptimize(Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, previewScale, cache));
    }
}
BENCHMARK(BM_Preview_NoMasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_MaskStage_SliderChange(benchmark::State& state) {
    const Image& image = previewImage();
    std::vector<Mask> masks = threeMasks();
    // Run once before timing. After that only local sliders change, while the mask shapes stay the
    // same.
    benchmark::DoNotOptimize(Renderer::applyMasks(image, masks, std::nullopt, nullptr, previewScale));
    int frame = 0;
    for (auto _ : state) {
        Mask& m = masks[std::size_t(frame % 3)];
        m.exposure += (frame % 2 ? 0.01 : -0.01);
        ++frame;
        benchmark::DoNotOptimize(Renderer::applyMasks(image, masks, std::nullopt, nullptr, previewScale));
    }
}
BENCHMARK(BM_MaskStage_SliderChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_MaskStage_ShapesChange(benchmark::State& state) {
    const Image& image = previewImage();
    std::vector<Mask> masks = threeMasks();
    static int frame = 0;  // kept across the benchmark's runs, so no shape ever comes back from the cache
    for (auto _ : state) {
        // Large enough to make a new shape every frame, small enough to keep the work the same:
        // after 1,000 frames the shift is just 0.001.
        const double nudge = 1e-6 * ++frame;
        masks[0].y1 = 0.45 + nudge;
        // Moves the y value of the last point of the last stroke, as if the brush were still being
        // drawn.
        masks[1].strokes.back().points.back() = 0.8 + nudge;
        masks[2].colorRange = 35 + 20 * nudge;
        benchmark::DoNotOptimize(Renderer::applyMasks(image, masks, std::nullopt, nullptr, previewScale));
    }
}
BENCHMARK(BM_MaskStage_ShapesChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_MaskImage(benchmark::State& state) {
    const Image& image = previewImage();
    // 0 is the gradient, 1 the brush and 2 the colour range. Only the mask's image is built here;
    // no sliders are applied.
    const Mask m = threeMasks()[std::size_t(state.range(0))];
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::combineMasks(m, image, nullptr, image.extent()));
}
BENCHMARK(BM_MaskImage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_LocalSlidersThroughMask(benchmark::State& state) {
    const Image& image = previewImage();
    const Mask m = threeMasks()[std::size_t(state.range(0))];
    // A single mask that doesn't change between frames, taken through the whole mask stage with
    // its two sliders.
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::applyMasks(image, {m}, std::nullopt, nullptr, previewScale));
}
BENCHMARK(BM_LocalSlidersThroughMask)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

void BM_GuidedFilter(benchmark::State& state) {
    const Image& image = previewImage();
    // The filter's input is a hard vertical edge, 1 in the left half and 0 in the right, guided by
    // the green channel of the preview. Both are filled before the loop, so only the filter is
    // timed.
    Image plane(image.extent(), 1);
    Image guide(image.extent(), 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            plane.mutablePixel(x, y)[0] = x < image.width() / 2 ? 1.0f : 0.0f;
            guide.mutablePixel(x, y)[0] = image.pixel(x, y)[1];
        }
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::guidedFilter(plane, guide, 20.48, 0.0015));
}
BENCHMARK(BM_GuidedFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);

} // namespace
