/*
 * Checks the disc-shaped maximum and minimum filters and the 3 x 3 median on small images whose
 * results can be counted or sorted by hand. Single odd pixels show how far a filter reaches, and
 * border pixels show that the edge is repeated.
 */
#include "imaging/Morphology.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace lumivale;
using namespace lumivale::testing;

namespace {
Image spike(int size, float value) {
    Image plane(size, size, 1);
    plane.mutablePixel(size / 2, size / 2)[0] = value;
    return plane;
}
// Counts samples rather than pixels, which is the same thing for the one-channel planes used here.
int countAbove(const Image& plane, float level) {
    int n = 0;
    for (std::size_t i = 0; i < plane.floatCount(); ++i) n += plane.data()[i] > level;
    return n;
}
} // namespace

TEST(Morphology, MaximumGrowsAPointIntoTheDiscOfItsRadius) {
    const Image in = spike(11, 1.0f);
    EXPECT_EQ(countAbove(imaging::morphologyMaximum(in, 0.0), 0.5f), 1);
    EXPECT_EQ(countAbove(imaging::morphologyMaximum(in, 0.3), 0.5f), 1);
    EXPECT_EQ(countAbove(imaging::morphologyMaximum(in, 0.6), 0.5f), 5);   // plus shape
    EXPECT_EQ(countAbove(imaging::morphologyMaximum(in, 1.0), 0.5f), 9);   // 3 x 3
    EXPECT_EQ(countAbove(imaging::morphologyMaximum(in, 2.0), 0.5f), 21);  // 5 x 5 less corners
}

TEST(Morphology, MinimumShrinksAndEdgesRepeat) {
    Image in = constantImage(8, 8, 1, 1, 1);
    in.mutablePixel(0, 0)[0] = -2.0f;  // a dark corner pixel
    const Image out = imaging::morphologyMinimum(in, 1.0);
    EXPECT_EQ(out.pixel(1, 1)[0], -2.0f);
    EXPECT_EQ(out.pixel(2, 2)[0], 1.0f);
    EXPECT_EQ(out.pixel(7, 7)[3], 1.0f);  // no dark border from outside the image
}

TEST(Morphology, SurvivesAbsurdRadii) {
    const Image in = asymmetricImage(9, 5);
    for (double r : {-1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(sameBytes(imaging::morphologyMinimum(in, r), in));
    // The radius dwarfs the 9 x 5 image; the call has to finish and keep the extent.
    const Image big = imaging::morphologyMaximum(in, 1e9);
    EXPECT_EQ(big.extent(), in.extent());
}

TEST(Median, RemovesAnIsolatedSpikeAndKeepsEdges) {
    Image in = makeImage(7, 7, [](int x, int, int c) { return c == 3 ? 1.0f : (x < 3 ? 0.0f : 1.0f); });
    in.mutablePixel(5, 3)[0] = 50.0f;
    const Image out = imaging::median3x3(in);
    EXPECT_EQ(out.pixel(5, 3)[0], 1.0f);
    // Around column 2 the window holds six zeros and three ones, so the median is 0; around column
    // 3 it is the reverse.
    EXPECT_EQ(out.pixel(2, 3)[1], 0.0f);  // a straight edge stays where it was
    EXPECT_EQ(out.pixel(3, 3)[1], 1.0f);
}

TEST(Median, AgreesWithSortingOnRandomNeighbourhoods) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const Image in = makeImage(23, 19, [&](int, int, int) { return value(random); }, 1);
    const Image out = imaging::median3x3(in);
    // Border pixels are left out because the 3 x 3 window below reads the input directly and would
    // step outside it.
    for (int y = 1; y < 18; ++y)
        for (int x = 1; x < 22; ++x) {
            float p[9];
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) p[3 * j + i] = in.pixel(x + i - 1, y + j - 1)[0];
            // Puts the fifth smallest of nine at index 4. The median is one of the inputs, not an
            // average, so exact equality is fair.
            std::nth_element(p, p + 4, p + 9);
            ASSERT_EQ(out.pixel(x, y)[0], p[4]);
        }
}
