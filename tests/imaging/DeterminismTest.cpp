/*
 * Runs one table of image operations through two checks that share it. Each entry wraps an imaging
 * call with fixed settings behind the same Image-to-Image signature, so a new row is covered by
 * both tests at once. The first test compares bytes between one and eight threads; the second
 * feeds in values that ordinary arithmetic cannot handle and asks only for a non-empty result.
 */
#include "imaging/Blend.h"
#include "imaging/ColorCurves.h"
#include "imaging/ColorFilters.h"
#include "imaging/Morphology.h"
#include "imaging/NoiseReduction.h"
#include "imaging/Resample.h"
#include "imaging/Sharpen.h"
#include "imaging/Warp.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

struct Primitive {
    const char* name;
    std::function<Image(const Image&)> run;
};

const Primitive primitives[] = {
    {"affineWarp",
     [](const Image& i) {
         return imaging::affineWarp(i, AffineTransform::rotation(0.3).then(AffineTransform::translation(7.3, -2.1)),
                                    imaging::EdgeMode::clamp);
     }},
    {"perspective",
     [](const Image& i) {
         return imaging::perspectiveTransform(i, {PointF{10, 0}, PointF{150, 3}, PointF{0, 70}, PointF{160, 60}});
     }},
    {"unsharpMask", [](const Image& i) { return imaging::unsharpMask(i, 6.0, 0.7); }},
    {"sharpenLuminance", [](const Image& i) { return imaging::sharpenLuminance(i, 1.2, 1.0); }},
    {"morphologyMaximum", [](const Image& i) { return imaging::morphologyMaximum(i, 2.5); }},
    {"median", [](const Image& i) { return imaging::median3x3(i); }},
    {"blendWithMask", [](const Image& i) { return imaging::blendWithMask(imaging::exposureAdjust(i, 1), i, i); }},
    {"curves",
     [](const Image& i) { return imaging::applyCurves(i, ColorCurves::grey({0, 0.3f, 0.9f, 1}, ColorSpace::displayP3)); }},
    {"noiseReduction", [](const Image& i) { return imaging::noiseReduction(i, 0.05, 0.4); }},
    {"lanczosResize", [](const Image& i) { return imaging::lanczosResize(i, 97, 33); }},
    {"hueAdjust", [](const Image& i) { return imaging::hueAdjust(i, 0.8); }},
};

} // namespace

TEST(Determinism, EveryPrimitiveGivesTheSameBytesOnOneAndEightThreads) {
    const Image in = asymmetricImage(160, 70);
    for (const Primitive& p : primitives) {
        const Image one = withThreads(1, [&] { return p.run(in); });
        const Image many = withThreads(8, [&] { return p.run(in); });
        // Two empty images could compare as equal, so an empty result has to fail here before the
        // byte comparison means anything.
        ASSERT_FALSE(one.isEmpty()) << p.name;
        EXPECT_TRUE(sameBytes(one, many)) << p.name;
    }
}

TEST(Robustness, PrimitivesSurviveNonFiniteAndHugePixelValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Image in = makeImage(40, 30, [&](int x, int y, int c) {
        // Stepping x adds 7, which is 2 modulo 5, so any five neighbours in a row give each
        // channel all five cases. At (0, 0) the four channels get NaN, inf, -inf and 3e38.
        const int k = (x * 7 + y * 3 + c) % 5;
        return k == 0 ? nan : k == 1 ? inf : k == 2 ? -inf : k == 3 ? 3e38f : 0.5f;
    });
    for (const Primitive& p : primitives) {
        const Image out = p.run(in);
        EXPECT_FALSE(out.isEmpty()) << p.name;  // defined output, no crash or hang
    }
}
