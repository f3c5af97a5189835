#include "analysis/Histogram.h"

#include "imaging/ColorSpace.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using testing::constantImage;
using testing::makeImage;

TEST(Histogram, AllBlackIsReturnedAsFractionsOfThePixelCount) {
    const auto h = Histogram::measure(constantImage(300, 200, 0, 0, 0));
    ASSERT_TRUE(h);
    for (const auto* list : {&h->red, &h->green, &h->blue}) {
        EXPECT_EQ((*list)[0], 1.0f);
        for (int i = 1; i < 256; ++i) EXPECT_EQ((*list)[i], 0.0f) << i;
    }
}

TEST(Histogram, PureBlackAndWhiteStayFractionsWithoutScaling) {
    // 300 x 200 is measured as it is: 7 white pixels are 7 / 60000 of it.
    const Image image = makeImage(300, 200, [](int x, int y, int c) { return c == 3 || (y == 5 && x < 7) ? 1.0f : 0.0f; });
    const auto h = Histogram::measure(image);
    ASSERT_TRUE(h);
    EXPECT_FLOAT_EQ(h->green[255], float(7 / 60000.0));
    EXPECT_FLOAT_EQ(h->green[0], float(59993 / 60000.0));
}

TEST(Histogram, TheTallestInnerBinIsOneAndClippedBinsAreCappedAtOne) {
    // 70 percent clipped white, 30 percent at linear 0.2 (sRGB 0.484, bin 124).
    const Image image = makeImage(100, 100, [](int x, int, int c) { return c == 3 || x < 70 ? 1.0f : 0.2f; });
    const auto h = Histogram::measure(image);
    ASSERT_TRUE(h);
    const int inner = int(imaging::srgbEncodeExact(0.2) * 256);
    EXPECT_EQ(h->red[255], 1.0f);
    EXPECT_EQ(h->red[inner], 1.0f);
    EXPECT_EQ(h->blue[inner], 1.0f);
    EXPECT_EQ(h->red[inner + 1], 0.0f);
}

TEST(Histogram, ChannelsAreBinnedSeparatelyInSRGB) {
    // Red all at linear 0.5 (sRGB 0.735), green half at 0 and half at 1, blue beyond both ends.
    const Image image = makeImage(64, 64, [](int x, int, int c) {
        switch (c) {
        case 0: return 0.5f;
        case 1: return x < 32 ? 0.0f : 1.0f;
        case 2: return x < 16 ? -3.0f : 7.0f;
        default: return 1.0f;
        }
    });
    const auto h = Histogram::measure(image);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->red[int(imaging::srgbEncodeExact(0.5) * 256)], 1.0f);
    EXPECT_EQ(h->green[0], 0.5f); // half the pixels, against the red peak of all of them
    EXPECT_EQ(h->green[255], 0.5f);
    EXPECT_EQ(h->blue[0], 0.25f);
    EXPECT_EQ(h->blue[255], 0.75f);
}

TEST(Histogram, LargeImagesAreMeasuredOnASmallCopyWithTheSameProportions) {
    // 4000 x 2000, top quarter white: the 640 x 320 copy keeps exactly a quarter white.
    const Image image = makeImage(4000, 2000, [](int, int y, int c) { return c == 3 || y < 500 ? 1.0f : 0.0f; });
    const auto h = Histogram::measure(image);
    ASSERT_TRUE(h);
    EXPECT_FLOAT_EQ(h->red[255], 0.25f);
    EXPECT_FLOAT_EQ(h->red[0], 0.75f);
}

TEST(Histogram, SameImageSameHistogramAndEmptyGivesNone) {
    const Image image = testing::colourfulImage(900, 700);
    const auto a = Histogram::measure(image), b = Histogram::measure(image);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    const auto c = testing::withThreads(1, [&] { return Histogram::measure(image); });
    EXPECT_EQ(c, a);
    EXPECT_FALSE(Histogram::measure(Image{}));
}

} // namespace
} // namespace lumivale
