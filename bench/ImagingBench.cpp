// Speed of the image engine's primitives on preview- and export-sized images (all cores).
#include "imaging/Blend.h"
#include "imaging/ColorCube.h"
#include "imaging/ColorCurves.h"
#include "imaging/GaussianBlur.h"
#include "imaging/Resample.h"
#include "imaging/Sharpen.h"
#include "imaging/Warp.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace lumivale;

namespace {

// Times single image operations on a synthetic picture, so no image file is needed and each run
// sees the same pixels. The picture mixes a smooth wave, a fine pattern and a repeating ramp, with
// opaque alpha and colours between 0 and 1. Most benchmarks share one preview-sized copy. Results
// go through DoNotOptimize, so the compiler can't drop the work.
Image texture(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        float* row = image.mutableRow(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = 0.5f + 0.5f * std::sin(0.013f * x + 0.002f * y);
            row[4 * x + 1] = float((x ^ y) & 255) / 255.0f;
            // Climbs to 0.998 at row 499 and falls back to 0 at row 500, which leaves a hard
            // horizontal edge.
            row[4 * x + 2] = 0.002f * float(y % 500);
            row[4 * x + 3] = 1.0f;
        }
    }
    return image;
}

// Built on first use and then handed out by reference, so the benchmarks share one copy and must
// only read it.
const Image& preview() {
    static const Image image = texture(2048, 1365);
    return image;
}

void gaussianBlur(benchmark::State& state) {
    const double sigma = double(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(imaging::gaussianBlur(preview(), sigma).data());
}
BENCHMARK(gaussianBlur)->Arg(2)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void lanczosDownscale(benchmark::State& state) {
    static const Image full = texture(6000, 4000);
    // The factor is about 0.341, which brings 4000 rows to about 1365, the height of the preview.
    for (auto _ : state) benchmark::DoNotOptimize(imaging::lanczosScale(full, 2048.0 / 6000.0).data());
}
BENCHMARK(lanczosDownscale)->Unit(benchmark::kMillisecond)->UseRealTime();

void colorCube(benchmark::State& state) {
    // Argument 1 picks Display P3 and 0 linear sRGB. The cube is otherwise the same, so a
    // difference in time comes from the colour space.
    const ColorCube cube = ColorCube::identity(32, state.range(0) ? ColorSpace::displayP3 : ColorSpace::linearSRGB);
    for (auto _ : state) benchmark::DoNotOptimize(imaging::applyCube(preview(), cube).data());
}
BENCHMARK(colorCube)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void colorCurves(benchmark::State& state) {
    std::vector<float> table;
    // Each value goes in three times, one per channel, making 1536 floats that run from 0 to 1.
    for (int i = 0; i < 512; ++i) table.insert(table.end(), 3, std::sqrt(i / 511.0f));
    const ColorCurves curves(table, ColorSpace::displayP3);
    for (auto _ : state) benchmark::DoNotOptimize(imaging::applyCurves(preview(), curves).data());
}
BENCHMARK(colorCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

void unsharpMask(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(imaging::unsharpMask(preview(), 16.0, 0.5).data());
}
BENCHMARK(unsharpMask)->Unit(benchmark::kMillisecond)->UseRealTime();

void rotateBilinear(benchmark::State& state) {
    const Image& in = preview();
    // Moves the centre to the origin, turns, and moves back. In another order the picture would
    // turn about a corner.
    const AffineTransform t = AffineTransform::translation(-1024, -682)
                                  .then(AffineTransform::rotation(0.05))
                                  .then(AffineTransform::translation(1024, 682));
    for (auto _ : state)
        benchmark::DoNotOptimize(imaging::affineWarp(in, t, in.extent(), imaging::EdgeMode::clamp).data());
}
BENCHMARK(rotateBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

void blendWithMask(benchmark::State& state) {
    const Image& in = preview();
    // One channel, the same size as the preview. Being static, it is blurred once, outside the
    // timed loop.
    static const Image mask = imaging::gaussianBlur(Image(2048, 1365, 1), 1.0);
    for (auto _ : state) benchmark::DoNotOptimize(imaging::blendWithMask(in, in, mask).data());
}
BENCHMARK(blendWithMask)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
