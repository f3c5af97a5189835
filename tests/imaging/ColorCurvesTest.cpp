/*
 * Tests per-channel curves stored as a table of RGB entries spread evenly over 0 to 1. lookup()
 * reads one channel's column with linear interpolation, and applyCurves() runs whole images
 * through it, going by way of the table's colour space. The tables are built with a different
 * curve in each column, so reading the wrong column shows up.
 */
#include "imaging/ColorCurves.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumivale;
using namespace lumivale::testing;

namespace {
// Puts f in the red column, the identity in green and the inverse in blue. n must be at least 2,
// since the position divides by n - 1.
std::vector<float> ramp(int n, float (*f)(float)) {
    std::vector<float> rgb;
    for (int i = 0; i < n; ++i) {
        const float x = float(i) / float(n - 1);
        rgb.insert(rgb.end(), {f(x), x, 1 - x});
    }
    return rgb;
}
} // namespace

TEST(ColorCurves, InterpolatesEachChannelInItsOwnColumn) {
    // Red squares, green is the identity, blue inverts; 5 entries.
    const ColorCurves curves(ramp(5, [](float x) { return x * x; }));
    // With 5 entries, 0.5 falls right on entry 2, so the square comes out exactly as 0.25.
    EXPECT_FLOAT_EQ(curves.lookup(0.5f, 0), 0.25f);
    EXPECT_FLOAT_EQ(curves.lookup(0.125f, 0), 0.5f * 0.0625f);  // halfway between entries 0 and 1
    EXPECT_FLOAT_EQ(curves.lookup(0.3f, 1), 0.3f);
    EXPECT_FLOAT_EQ(curves.lookup(0.3f, 2), 0.7f);
}

TEST(ColorCurves, InputsOutsideTheDomainTakeTheEndEntries) {
    const ColorCurves curves(ramp(4, [](float x) { return 0.2f + 0.5f * x; }));
    EXPECT_FLOAT_EQ(curves.lookup(-3.0f, 0), 0.2f);
    EXPECT_FLOAT_EQ(curves.lookup(7.0f, 0), 0.7f);
    // NaN has no place in the domain and takes the first entry, as a value below 0 does.
    EXPECT_FLOAT_EQ(curves.lookup(std::numeric_limits<float>::quiet_NaN(), 0), 0.2f);
    EXPECT_FLOAT_EQ(curves.lookup(std::numeric_limits<float>::infinity(), 0), 0.7f);
}

TEST(ColorCurves, AnIdentityTableInDisplayP3LeavesColoursInRange) {
    const ColorCurves curves = ColorCurves::grey({0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, ColorSpace::displayP3);
    // The largest value is 0.05 + 0.7 + 0.14 = 0.89, so no colour reaches the ends of the table,
    // where clamping would change it.
    const Image in = makeImage(8, 8, [](int x, int y, int c) { return c == 3 ? 1.0f : 0.05f + 0.1f * x + 0.01f * y * c; });
    EXPECT_LT(maxAbsDiff(imaging::applyCurves(in, curves), in), 2e-4);
}

TEST(ColorCurves, BrokenTablesBecomeSafe) {
    // Three floats make a single entry, too few to interpolate, so an identity table of two
    // entries takes its place.
    const ColorCurves tooShort({0.5f, 0.5f, 0.5f});
    EXPECT_EQ(tooShort.count(), 2);
    EXPECT_FLOAT_EQ(tooShort.lookup(0.3f, 1), 0.3f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Looking up 0 reads the first entry alone: NaN has become 0, and the infinities the largest
    // finite half-float values, 65504 and -65504.
    const ColorCurves poisoned({nan, inf, -inf, 1, 1, 1});
    EXPECT_FLOAT_EQ(poisoned.lookup(0.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ(poisoned.lookup(0.0f, 1), 65504.0f);
    EXPECT_FLOAT_EQ(poisoned.lookup(0.0f, 2), -65504.0f);
}

TEST(ColorCurves, PlanesUseTheRedColumnAndAlphaIsKept) {
    const ColorCurves curves(ramp(3, [](float x) { return 1 - x; }));
    const Image plane = makeImage(3, 1, [](int x, int, int) { return 0.5f * x; }, 1);
    const Image out = imaging::applyCurves(plane, curves);
    // The plane holds 1 here; red's 1 - x gives 0, whereas the green column would give 1.
    EXPECT_FLOAT_EQ(out.pixel(2, 0)[0], 0.0f);
    EXPECT_FLOAT_EQ(out.pixel(1, 0)[0], 0.5f);
    const Image rgba = imaging::applyCurves(constantImage(1, 1, 0, 0, 0, 0.3f), curves);
    EXPECT_FLOAT_EQ(rgba.pixel(0, 0)[3], 0.3f);
}
