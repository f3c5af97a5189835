/*
 * Checks that image copies share pixels until one is written, and that unusable sizes or channel
 * counts yield an empty image.
 */
#include "imaging/Image.h"

#include <gtest/gtest.h>

using namespace lumivale;

TEST(Image, CopiesShareUntilWrittenThenSeparate) {
    Image a(3, 2);
    a.mutablePixel(1, 1)[2] = 5.0f;
    Image b = a;
    EXPECT_EQ(a.data(), b.data());
    // Asking for a writable pixel has to detach b first; otherwise a would read 7 as well.
    b.mutablePixel(1, 1)[2] = 7.0f;
    EXPECT_NE(a.data(), b.data());
    EXPECT_EQ(a.pixel(1, 1)[2], 5.0f);
    EXPECT_EQ(b.pixel(1, 1)[2], 7.0f);
}

TEST(Image, RefusesBadSizesAndChannelCounts) {
    EXPECT_TRUE(Image(0, 5).isEmpty());
    EXPECT_TRUE(Image(-3, 5).isEmpty());
    EXPECT_TRUE(Image(10, 10, 3).isEmpty());
    EXPECT_TRUE(Image(50000, 50000).isEmpty());  // 2.5 gigapixels
    EXPECT_TRUE(Image::uninitialized(Extent{0, 0, 30000, 20000}).isEmpty());
    EXPECT_FALSE(Image(Extent{-5, 7, 2, 2}, 1).isEmpty());
    EXPECT_EQ(Image(4, 4, 1).channels(), 1);
}
