/*
 * Compares the row-wise colour kernels with per-value reference functions from the imaging code,
 * or with results worked out by hand. Short float arrays go through encode, decode, table lookup,
 * colour cube, Lab and colour difference, and the results must agree within small tolerances.
 * Inputs outside 0..1 are included, and NaN for the table lookups, so edge handling is pinned as
 * well as the curves.
 */
#include "render/RowKernels.h"

#include "imaging/ColorCube.h"
#include "imaging/ColorFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace lumivale;
using namespace lumivale::Renderer;

namespace {
// Includes both joins of the sRGB curve, 0.0031308 for encoding and 0.04045 for decoding, where
// the straight piece meets the power piece.
const std::vector<float> samples = {0.0f, 1e-6f, 0.001f, 0.0031308f, 0.004f, 0.02f, 0.04045f, 0.1f,
                                    0.18f, 0.3333f, 0.5f, 0.77f, 0.999f, 1.0f};
} // namespace

TEST(RowKernels, EncodeTableFollowsTheSRGBCurve) {
    std::vector<float> out(samples.size());
    rows::lookupEncoded(rows::encodeTable().data(), samples.data(), out.data(), int(samples.size()));
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(out[i], imaging::srgbEncodeExact(samples[i]), 3e-5) << samples[i];
    // Held to 0..1: below reads 0, above reads 1, not a number reads 0.
    std::vector<float> odd = {-0.3f, 1.7f, NAN, INFINITY};
    // Source and destination are the same array here, so the lookup must also work in place.
    rows::lookupEncoded(rows::encodeTable().data(), odd.data(), odd.data(), 4);
    EXPECT_FLOAT_EQ(odd[0], 0.0f);
    EXPECT_FLOAT_EQ(odd[1], 1.0f);
    EXPECT_FLOAT_EQ(odd[2], 0.0f);
    EXPECT_FLOAT_EQ(odd[3], 1.0f);
}

TEST(RowKernels, DecodeIsTheInverseCurveEverywhere) {
    std::vector<float> v = samples;
    rows::decode(v.data(), int(v.size()));
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(v[i], imaging::srgbDecodeExact(samples[i]), 2e-6);
    // Decoding is not compared with a clamped result: values outside 0..1 must match the exact
    // function to float precision.
    std::vector<float> wide = {0.5f, -0.5f, 1.25f, 3.0f};
    rows::decode(wide.data(), 4);
    EXPECT_NEAR(wide[0], imaging::srgbDecodeExact(0.5), 2e-6);
    EXPECT_FLOAT_EQ(wide[1], float(imaging::srgbDecodeExact(-0.5)));
    EXPECT_FLOAT_EQ(wide[2], float(imaging::srgbDecodeExact(1.25)));
    EXPECT_FLOAT_EQ(wide[3], float(imaging::srgbDecodeExact(3.0)));
}

TEST(RowKernels, LookupInterpolatesAndHoldsItsEnds) {
    const float table[3] = {0, 10, 30};
    std::vector<float> in = {0.25f, 0.75f, -1.0f, 5.0f, NAN, 1.0f};
    std::vector<float> out(in.size());
    // The scale 2 turns an input into a table position: 0.25 gives 0.5, halfway from 0 to 10, so
    // 5; 0.75 gives 1.5, so 20. Input 1.0 lands exactly on the last entry, which has no upper
    // neighbour.
    rows::lookup(table, 3, 2.0f, in.data(), out.data(), int(in.size()));
    EXPECT_FLOAT_EQ(out[0], 5.0f);
    EXPECT_FLOAT_EQ(out[1], 20.0f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 30.0f);
    EXPECT_FLOAT_EQ(out[4], 0.0f);
    EXPECT_FLOAT_EQ(out[5], 30.0f);
}

TEST(RowKernels, CubeMatchesTheImagingCube) {
    std::vector<float> cells(8 * 8 * 8 * 4);
    for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = float(std::fmod(i * 0.37, 1.0));
    const auto reference = ColorCube::make(8, cells);
    ASSERT_TRUE(reference);
    std::vector<float> r = {0.0f, 0.13f, 0.5f, 0.99f, 1.0f, 1.4f, -0.2f}, g = r, b = r;
    // Reversing g and rotating b gives the channels different values at each index, so swapped
    // axes show up.
    std::reverse(g.begin(), g.end());
    std::rotate(b.begin(), b.begin() + 2, b.end());
    // The kernel overwrites r, g and b, so the reference needs its own copies of the inputs.
    std::vector<float> er = r, eg = g, eb = b;
    rows::cube(cells.data(), 8, r.data(), g.data(), b.data(), int(r.size()));
    for (std::size_t i = 0; i < r.size(); ++i) {
        reference->lookup(er[i], eg[i], eb[i]);
        EXPECT_NEAR(r[i], er[i], 1e-6);
        EXPECT_NEAR(g[i], eg[i], 1e-6);
        EXPECT_NEAR(b[i], eb[i], 1e-6);
    }
}

TEST(RowKernels, LabAndDeltaEMatchTheReferenceFormulas) {
    const std::vector<std::array<float, 3>> colours = {
        {0, 0, 0}, {1, 1, 1}, {0.18f, 0.18f, 0.18f}, {0.8f, 0.3f, 0.05f}, {0.001f, 0.002f, 0.0005f},
        {0.05f, 0.1f, 0.6f}, {4.0f, 2.0f, 1.0f}, {0.0f, 0.5f, 0.0f}};
    const std::array<float, 3> reference = imaging::linearSRGBToLab(0.4f, 0.3f, 0.2f);
    for (const auto& c : colours) {
        float l, a, bb, d;
        rows::lab(&c[0], &c[1], &c[2], &l, &a, &bb, 1);
        const auto expected = imaging::linearSRGBToLab(c[0], c[1], c[2]);
        EXPECT_NEAR(l, expected[0], 2e-3) << c[0];
        EXPECT_NEAR(a, expected[1], 2e-3) << c[0];
        EXPECT_NEAR(bb, expected[2], 2e-3) << c[0];
        // The kernel's difference is a hundredth of the reference formula's: 10 there is 0.1 here.
        // CIE94 is not symmetric, so the reference colour stays second in both calls.
        rows::deltaE94(&l, &a, &bb, reference.data(), &d, 1);
        EXPECT_NEAR(d, imaging::deltaE94(expected, reference) / 100, 1e-4) << c[0];
    }
}
