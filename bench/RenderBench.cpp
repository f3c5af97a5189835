// The whole render of a 24 MP RAW photo (a synthetic 6000 x 4000 DNG): previews fitted to a 2048-pixel
// long side for three recipe tiers, the re-render after one slider move on a warm source (with and
// without the preview cache), the first preview of a freshly opened photo, and a full-size render
// written as a JPEG. Run under `taskset -c 0,1` for the 2-core figures. The CPU column is the whole
// process's (all threads): on a busy machine the steadier figure.
// oneTBB first: Qt defines a macro `emit` that its headers use as a name.
#include <tbb/task_arena.h>

#include "fixtures/EverydayRecipes.h"
#include "imaging/Image.h"
#include "imaging/Warp.h"
#include "render/GeometryStage.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"
#include "render/Thumbnailer.h"
#include "render/VignetteGrain.h"
#include "common/LargeRaw.h"
#include "common/PreviewScene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace lumivale;

using bench::largeDngPath;
using bench::previewScale;
using bench::warmSource;
using bench::workDir;
using fixtures::typicalRecipe;

// The typical recipe with the spatial stages (noise reduction with clumps, strong highlights and
// shadows, dehaze, 20 healing spots) and the finishing steps (straighten, crop, vignette, grain).
EditRecipe heavyRecipe() {
    EditRecipe r = typicalRecipe();
    r.detail.denoise = 50;
    r.detail.denoiseClumps = true;
    r.tone.highlights = -60;
    r.tone.shadows = 50;
    r.effects.dehaze = 30;
    r.spots = fixtures::scatteredSpots(20);
    r.geometry.straighten = 2.5;
    r.geometry.crop = {0.05, 0.05, 0.9, 0.9};
    r.effects.vignette = -25;
    r.effects.grain = 20;
    return r;
}

EditRecipe tier(std::int64_t index) {
    if (index == 1) return typicalRecipe();
    if (index == 2) return heavyRecipe();
    return EditRecipe{};
}

const char* tierName(std::int64_t index) { return index == 1 ? "typical" : index == 2 ? "heavy" : "default"; }

void label(benchmark::State& state) {
    state.SetLabel(tierName(state.range(0)));
    state.counters["threads"] = double(tbb::this_task_arena::max_concurrency());
}

bool ready(benchmark::State& state) {
    if (warmSource()) return true;
    state.SkipWithError("the synthetic DNG could not be written or opened");
    return false;
}

// A contrast move between frames, as while dragging: every stage from the decode on runs again, except
// what the source itself keeps (its decode for unchanged decoder settings).
void BM_PreviewRender(benchmark::State& state) {
    if (!ready(state)) return;
    PhotoSource& source = *warmSource();
    const EditRecipe base = tier(state.range(0));
    EditRecipe recipe = base;
    benchmark::DoNotOptimize(Renderer::render(source, recipe, GeometryMode::final, std::nullopt, previewScale));
    int frame = 0;
    for (auto _ : state) {
        recipe.tone.contrast = base.tone.contrast + (++frame % 2);
        auto image = Renderer::render(source, recipe, GeometryMode::final, std::nullopt, previewScale);
        benchmark::DoNotOptimize(image);
    }
    label(state);
}
BENCHMARK(BM_PreviewRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(7)->ReportAggregatesOnly(true);

// The same with the preview cache: the slider moves after the first steps, so decode, lens corrections
// and noise reduction are not run again.
void BM_IncrementalRender(benchmark::State& state) {
    if (!ready(state)) return;
    PhotoSource& source = *warmSource();
    const EditRecipe base = tier(state.range(0));
    EditRecipe recipe = base;
    PreviewCache cache;
    benchmark::DoNotOptimize(Renderer::render(source, recipe, GeometryMode::final, std::nullopt, previewScale, cache));
    int frame = 0;
    for (auto _ : state) {
        recipe.tone.contrast = base.tone.contrast + (++frame % 2);
        auto image = Renderer::render(source, recipe, GeometryMode::final, std::nullopt, previewScale, cache);
        benchmark::DoNotOptimize(image);
    }
    label(state);
}
BENCHMARK(BM_IncrementalRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(9)->ReportAggregatesOnly(true);

// Dragging the exposure slider of a RAW photo: a decoder setting, so every frame decodes again (new
// gains on the kept demosaic) and runs the first steps.
void BM_ExposureDrag(benchmark::State& state) {
    if (!ready(state)) return;
    PhotoSource& source = *warmSource();
    EditRecipe recipe = tier(state.range(0));
    PreviewCache cache;
    int frame = 0;
    for (auto _ : state) {
        recipe.tone.exposure = 0.2 + 0.001 * (++frame);
        auto image = Renderer::render(source, recipe, GeometryMode::final, std::nullopt, previewScale, cache);
        benchmark::DoNotOptimize(image);
    }
    label(state);
}
BENCHMARK(BM_ExposureDrag)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The finishing steps on a 2048 x 1365 preview: straighten with crop, vignette with highlight
// protection, rough grain; all three (argument 0) and each alone (1, 2, 3).
void BM_Finishing(benchmark::State& state) {
    Image image(2048, 1365);
    float* p = image.mutableData();
    for (std::size_t i = 0; i < image.floatCount(); ++i) p[i] = (i % 4 == 3) ? 1.0f : float(i % 997) / 997.0f;
    EditRecipe r = heavyRecipe();
    r.effects.vignetteHighlights = 40;
    r.effects.grainRoughness = 70;
    const std::int64_t part = state.range(0);
    for (auto _ : state) {
        Image out = image;
        if (part == 0 || part == 1) out = Renderer::applyGeometry(out, r.geometry, GeometryMode::final);
        if (part == 0 || part == 2) out = Renderer::applyVignette(out, r.effects);
        if (part == 0 || part == 3) out = Renderer::applyGrain(out, r.effects, previewScale);
        benchmark::DoNotOptimize(out.data());
    }
    static const char* names[] = {"all", "geometry", "vignette", "grain"};
    state.SetLabel(names[part]);
    state.counters["threads"] = double(tbb::this_task_arena::max_concurrency());
}
BENCHMARK(BM_Finishing)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The edit screen at 100 % on a cropped photo: the visible part of a 1850 x 1100 view and a 25 % margin
// round it (2775 x 1650 pixels at full size) after a contrast move, the full-size first steps kept
// (argument 0); the same part cut from a whole render, as a cropped photo was served before (1); the
// region from a fresh cache, so the full-size decode and the whole-photo stages are timed too (2); and
// the region of a photo just opened and shown fitted, so its full-size demosaic is timed as well: the
// edit screen's zoom to 100 % (3).
void BM_ZoomedRegion(benchmark::State& state) {
    if (!ready(state)) return;
    PhotoSource& source = *warmSource();
    EditRecipe recipe = typicalRecipe();
    recipe.geometry.crop = {0.04, 0.03, 0.92, 0.94};
    const Extent region{1500, 1000, 2775, 1650};
    const std::int64_t way = state.range(0);
    PreviewCache warm;
    benchmark::DoNotOptimize(Renderer::renderRegion(source, recipe, GeometryMode::final, std::nullopt, 1.0, warm, region));
    int frame = 0;
    for (auto _ : state) {
        recipe.tone.contrast = typicalRecipe().tone.contrast + (++frame % 2);
        std::optional<Image> image;
        if (way == 3) {
            state.PauseTiming();
            const auto opened = PhotoSource::open(largeDngPath());
            PreviewCache fresh;
            benchmark::DoNotOptimize(
                Renderer::render(*opened, recipe, GeometryMode::final, std::nullopt, previewScale, fresh));
            state.ResumeTiming();
            image = Renderer::renderRegion(*opened, recipe, GeometryMode::final, std::nullopt, 1.0, fresh, region);
        } else if (way == 1) {
            image = Renderer::render(source, recipe, GeometryMode::final, std::nullopt, 1.0, warm);
            if (image) image = imaging::crop(*image, region);
        } else {
            PreviewCache fresh;
            image = Renderer::renderRegion(source, recipe, GeometryMode::final, std::nullopt, 1.0,
                                           way == 2 ? fresh : warm, region);
        }
        benchmark::DoNotOptimize(image);
    }
    static const char* names[] = {"region", "whole render, cut", "region, cold cache", "region, photo just opened"};
    state.SetLabel(names[way]);
    state.counters["threads"] = double(tbb::this_task_arena::max_concurrency());
}
BENCHMARK(BM_ZoomedRegion)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(4);

// Opening the photo and its first preview: reading and demosaicing the sensor data included.
void BM_OpenAndFirstPreview(benchmark::State& state) {
    if (!ready(state)) return;
    const EditRecipe recipe = typicalRecipe();
    for (auto _ : state) {
        const auto source = PhotoSource::open(largeDngPath());
        auto image = Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, previewScale);
        benchmark::DoNotOptimize(image);
    }
    state.counters["threads"] = double(tbb::this_task_arena::max_concurrency());
}
BENCHMARK(BM_OpenAndFirstPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

// Export path: the typical recipe at full size (24 MP) and the JPEG written.
void BM_FullSizeJPEG(benchmark::State& state) {
    if (!ready(state)) return;
    PhotoSource& source = *warmSource();
    const EditRecipe recipe = typicalRecipe();
    const QString out = workDir().filePath(QStringLiteral("export.jpg"));
    for (auto _ : state) {
        const auto image = Renderer::render(source, recipe, GeometryMode::final, std::nullopt, 1.0);
        if (!image || !Thumbnailer::writeJPEG(*image, out, 0.9)) {
            state.SkipWithError("the full-size render or its JPEG failed");
            return;
        }
    }
    state.counters["threads"] = double(tbb::this_task_arena::max_concurrency());
}
BENCHMARK(BM_FullSizeJPEG)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

} // namespace
