#include "analysis/ToneStats.h"

#include "imaging/ColorSpace.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using testing::makeImage;

// The linear value whose 8-bit sRGB code is `byte`.
float linearOf(int byte) { return float(imaging::srgbDecodeExact(byte / 255.0)); }

TEST(ToneStatsPercentile, ReadsTheFirstBinThatReachesTheFraction) {
    std::array<std::uint64_t, 256> h{};
    h[10] = 50;
    h[200] = 50;
    EXPECT_DOUBLE_EQ(ToneStats::percentile(h, 100, 0.005), 10 / 255.0);
    EXPECT_DOUBLE_EQ(ToneStats::percentile(h, 100, 0.5), 10 / 255.0);
    EXPECT_DOUBLE_EQ(ToneStats::percentile(h, 100, 0.51), 200 / 255.0);
    EXPECT_DOUBLE_EQ(ToneStats::percentile(h, 100, 0), 0);
    EXPECT_DOUBLE_EQ(ToneStats::percentile(h, 1000, 0.5), 1); // never reached
}

TEST(ToneStats, MeasuresPercentilesClippingAndSaturationFromSRGBBytes) {
    // Columns: 10 percent black, 10 percent white, 80 percent pure red (luminance byte 54).
    const Image image = makeImage(100, 50, [](int x, int, int c) {
        if (c == 3) return 1.0f;
        if (x < 10) return 0.0f;
        if (x < 20) return 1.0f;
        return c == 0 ? 1.0f : 0.0f;
    });
    const auto t = ToneStats::measure(image, {});
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->p005, 0);
    EXPECT_DOUBLE_EQ(t->p10, 0);
    EXPECT_DOUBLE_EQ(t->median, 54 / 255.0);
    EXPECT_DOUBLE_EQ(t->p90, 54 / 255.0);
    EXPECT_DOUBLE_EQ(t->p95, 1);
    EXPECT_DOUBLE_EQ(t->clippedHigh, 0.1);
    EXPECT_DOUBLE_EQ(t->clippedLow, 0.1);
    // Black is too dark and white too bright to count; red is fully saturated.
    EXPECT_DOUBLE_EQ(t->saturation, 1);
    EXPECT_FALSE(t->face);
}

TEST(ToneStats, FacesNeedAQuarterPercentOfThePixels) {
    // Dark image with a bright patch; the face rectangle holds `side` x `rows` pixels of the patch.
    struct Case {
        int width, height, columns, rows;
        bool found;
    };
    const Case cases[] = {
        {100, 100, 5, 5, true},  // 10000 pixels: 10000 / 400 = 25 needed
        {100, 100, 4, 6, false}, // 24
        {99, 101, 4, 6, true},   // 9999 pixels: 24 needed
        {99, 101, 23, 1, false},
    };
    for (const Case& c : cases) {
        const Image image = makeImage(c.width, c.height, [](int x, int y, int ch) {
            return ch == 3 ? 1.0f : x < 30 && y < 30 ? linearOf(200) : linearOf(20);
        });
        // Edges half a pixel inside, so the pixel bounds are exact.
        const RectF face{0.5 / c.width, 0.5 / c.height, c.columns / double(c.width), c.rows / double(c.height)};
        const auto t = ToneStats::measure(image, {face});
        ASSERT_TRUE(t);
        EXPECT_EQ(t->face.has_value(), c.found) << c.width << " " << c.columns << " x " << c.rows;
        if (t->face) {
            EXPECT_DOUBLE_EQ(*t->face, 200 / 255.0);
        }
        EXPECT_DOUBLE_EQ(t->median, 20 / 255.0);
    }
}

TEST(ToneStats, OverlappingFacesCountEachPixelOnceAndLargeImagesAreScaledDown) {
    // 1024 x 512 measures as 256 x 128 (32768 pixels, 81 face pixels needed). A 9 x 9 pixel face drawn
    // twice over itself stays 81 pixels.
    const Image image = makeImage(1024, 512, [](int x, int y, int c) {
        return c == 3 ? 1.0f : x < 512 && y < 256 ? linearOf(160) : linearOf(40);
    });
    const RectF face{2.0 / 1024, 2.0 / 512, 36.0 / 1024, 36.0 / 512};
    const auto once = ToneStats::measure(image, {face});
    const auto twice = ToneStats::measure(image, {face, face});
    ASSERT_TRUE(once && twice);
    EXPECT_EQ(once, twice);
    ASSERT_TRUE(once->face);
    EXPECT_DOUBLE_EQ(*once->face, 160 / 255.0);
    EXPECT_DOUBLE_EQ(once->p90, 160 / 255.0);
    EXPECT_DOUBLE_EQ(once->median, 40 / 255.0);
    EXPECT_FALSE(ToneStats::measure(Image{}, {}));
}

} // namespace
} // namespace lumivale
