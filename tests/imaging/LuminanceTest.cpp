#include "imaging/Luminance.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

TEST(LuminancePlane, WeighsThePrimariesAndKeepsTheExtent) {
    // Red, green, blue and white pixels on a plane lying away from the origin.
    const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    const Image in = makeImage(4, 1, [&](int x, int, int c) { return c < 3 ? colours[x][c] : 0.5f; }, 4, -3, 7);
    const Image plane = imaging::luminancePlane(in);
    ASSERT_EQ(plane.channels(), 1);
    EXPECT_EQ(plane.extent(), in.extent());
    EXPECT_NEAR(plane.pixel(0, 0)[0], 0.2126f, 1e-6);
    EXPECT_NEAR(plane.pixel(1, 0)[0], 0.7152f, 1e-6);
    EXPECT_NEAR(plane.pixel(2, 0)[0], 0.0722f, 1e-6);
    EXPECT_NEAR(plane.pixel(3, 0)[0], 1.0f, 1e-6);

    const Image grey = asymmetricImage(5, 3, 1);
    EXPECT_TRUE(sameBytes(imaging::luminancePlane(grey), grey));
}

TEST(LocalLuminanceDifference, ShowsLuminanceEdgesOnly) {
    // A step in luminance at x = 20; on the right a change of colour that keeps the luminance.
    const Image in = makeImage(60, 20, [](int x, int, int c) {
        if (c == 3) return 1.0f;
        if (x < 20) return 0.2f;
        if (x < 40) return 0.6f;
        const float same[3] = {0.6f + 0.0722f * 0.5f, 0.6f, 0.6f - 0.2126f * 0.5f};  // luminance 0.6
        return same[c];
    });
    const Image diff = imaging::localLuminanceDifference(in, 2.0, 1.0);
    ASSERT_EQ(diff.channels(), 1);
    ASSERT_EQ(diff.extent(), in.extent());
    EXPECT_GT(diff.pixel(20, 10)[0], 0.05f);
    for (int x : {0, 5, 30, 45, 59}) EXPECT_LT(diff.pixel(x, 10)[0], 1e-4) << "x " << x;
    // Edges repeat outwards: no false edge along the border.
    EXPECT_LT(diff.pixel(5, 0)[0], 1e-4);
}

TEST(AddToColourChannels, KeepsColourDifferencesAndAlpha) {
    const Image in = asymmetricImage(9, 6);
    const Image out = imaging::addToColourChannels(in, [](int y) { return [y](int x) { return 0.01f * (x - y); }; });
    ASSERT_EQ(out.extent(), in.extent());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out.pixel(x, y)[c], in.pixel(x, y)[c] + 0.01f * (x - y));
            EXPECT_EQ(out.pixel(x, y)[3], in.pixel(x, y)[3]);
        }
}
