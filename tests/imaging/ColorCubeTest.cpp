/*
 * Tests colour lookup cubes from the single lookup up to the whole-image pass. ColorCube::make()
 * validates the cells, lookup() interpolates one colour in place, and apply() and applyCube() must
 * agree on the result for a pixel, including the conversion to and from the cube's own colour
 * space. Cells are RGBA floats with red running fastest, then green, then blue, and the hand-built
 * cubes below depend on that order.
 */
#include "imaging/ColorCube.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

TEST(ColorCube, IdentityCubeIsIdentityInRange) {
    // Steps of 1/15 fall mostly between the 32 nodes of an axis, so the colours are really
    // interpolated and not just read from cells.
    const Image in = makeImage(16, 16, [](int x, int y, int c) { return c == 3 ? 1.0f : (c == 0 ? x / 15.0f : c == 1 ? y / 15.0f : 0.37f); });
    EXPECT_LT(maxAbsDiff(imaging::applyCube(in, ColorCube::identity(32)), in), 1e-6);
    // Display P3 encoded: in-gamut sRGB colours come back through the conversions.
    EXPECT_LT(maxAbsDiff(imaging::applyCube(in, ColorCube::identity(32, ColorSpace::displayP3)), in), 2e-4);
}

TEST(ColorCube, InterpolatesTrilinearlyAndClampsInputs) {
    // out = (1 - r, g * b, 0.5): linear in each axis, so trilinear interpolation is exact at any point.
    const int n = 3;
    std::vector<float> cells;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                cells.insert(cells.end(), {1 - r / 2.0f, (g / 2.0f) * (b / 2.0f), 0.5f, 1.0f});
    const auto cube = ColorCube::make(n, cells);
    ASSERT_TRUE(cube);
    // Nodes lie at 0, 0.5 and 1, so g = 0.6 is a fifth of the way and b = 0.9 four fifths of the
    // way from node 1 to node 2. The four g * b corners 0.25, 0.5, 0.5 and 1 weigh 0.16, 0.04,
    // 0.64 and 0.16, which sums to 0.54.
    float r = 0.3f, g = 0.6f, b = 0.9f;
    cube->lookup(r, g, b);
    EXPECT_NEAR(r, 0.7f, 1e-6);
    EXPECT_NEAR(g, 0.6f * 0.9f, 1e-6);
    EXPECT_NEAR(b, 0.5f, 1e-6);
    r = -2.0f, g = 5.0f, b = 5.0f;  // clamped to (0, 1, 1)
    cube->lookup(r, g, b);
    EXPECT_NEAR(r, 1.0f, 1e-6);
    EXPECT_NEAR(g, 1.0f, 1e-6);
}

TEST(ColorCube, RefusesMalformedData) {
    EXPECT_FALSE(ColorCube::make(32, std::vector<float>(100)));
    // Four floats are the right number for 1 * 1 * 1 cells, so it is the size itself that is
    // refused: one node leaves nothing to interpolate between.
    EXPECT_FALSE(ColorCube::make(1, std::vector<float>(4)));
    EXPECT_FALSE(ColorCube::make(1000, {}));
    // The count is right, so make() accepts the cube, but its NaN cells must read as 0 and not
    // reach the picture.
    std::vector<float> cells(2 * 2 * 2 * 4, std::numeric_limits<float>::quiet_NaN());
    const auto cube = ColorCube::make(2, cells);
    ASSERT_TRUE(cube);
    float r = 0.5f, g = 0.5f, b = 0.5f;
    cube->lookup(r, g, b);
    EXPECT_EQ(r, 0.0f);
}

TEST(ColorCube, KeepsAlphaAndGivesTheSameBytesForAnyThreadCount) {
    const Image in = asymmetricImage(200, 90);
    const ColorCube cube = ColorCube::identity(17, ColorSpace::displayP3);
    const Image one = withThreads(1, [&] { return imaging::applyCube(in, cube); });
    const Image many = withThreads(8, [&] { return imaging::applyCube(in, cube); });
    EXPECT_TRUE(sameBytes(one, many));
    EXPECT_EQ(one.pixel(3, 4)[3], in.pixel(3, 4)[3]);
}

TEST(ColorCube, WholeImagePassEqualsThePerPixelLookup) {
    const Image in = asymmetricImage(45, 6);
    std::vector<float> cells;
    // Each output depends on other inputs than its own channel, so swapped axes or channels change
    // the result.
    for (int b = 0; b < 5; ++b)
        for (int g = 0; g < 5; ++g)
            for (int r = 0; r < 5; ++r) cells.insert(cells.end(), {r * g / 16.0f, b / 4.0f, 1 - g / 4.0f, 1});
    const auto cube = ColorCube::make(5, cells, ColorSpace::displayP3);
    ASSERT_TRUE(cube);
    // 45 pixels do not divide by 4 or 8, so a pass working in such blocks has a remainder to
    // handle, and it too must match apply() exactly.
    const Image out = imaging::applyCube(in, *cube);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 45; ++x) {
            float r = in.pixel(x, y)[0], g = in.pixel(x, y)[1], b = in.pixel(x, y)[2];
            cube->apply(r, g, b);
            ASSERT_EQ(out.pixel(x, y)[0], r);
            ASSERT_EQ(out.pixel(x, y)[1], g);
            ASSERT_EQ(out.pixel(x, y)[2], b);
        }
}
