/*
 * Checks that work is split into fixed bands of 16 and that the pixel and row helpers keep the
 * image layout.
 */
#include "imaging/Parallel.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace lumivale;
using namespace lumivale::testing;

TEST(Parallel, BandsCoverEveryItemOnceInFixedRanges) {
    for (int count : {0, 1, 15, 16, 17, 1000}) {
        // Bands may run on several threads, so the counters are atomic.
        std::vector<std::atomic<int>> seen(count);
        std::atomic<int> badRange{0};
        imaging::parallelBands(count, 16, [&](int begin, int end) {
            // A band starts on a multiple of 16 and is full unless it ends at count: 17 items give
            // 0-16 and 16-17.
            if (begin % 16 != 0 || end - begin > 16 || (end != count && end - begin != 16)) ++badRange;
            for (int i = begin; i < end; ++i) ++seen[i];
        });
        EXPECT_EQ(badRange, 0);
        for (int i = 0; i < count; ++i) ASSERT_EQ(seen[i], 1);
    }
}

TEST(Parallel, PixelAndRowPassesKeepExtentAndReadPlanesAsGrey) {
    Image plane = makeImage(5, 3, [](int x, int y, int) { return float(x + 10 * y); }, 1, 2, 7);
    // A plane pixel arrives as grey with alpha 1, so 24 becomes 24 + 24 + 1 = 49.
    const Image doubled = imaging::mapPixels(plane, [](float* px) { px[0] = px[0] + px[1] + px[3]; });
    ASSERT_EQ(doubled.extent(), plane.extent());
    EXPECT_EQ(doubled.pixel(4, 2)[0], 2 * 24.0f + 1);
    const Image rows = imaging::mapRows(asymmetricImage(6, 4), [](const float* s, float* d, int y) {
        for (int i = 0; i < 24; ++i) d[i] = s[i] + float(y);
    });
    EXPECT_FLOAT_EQ(rows.pixel(5, 3)[2], asymmetricImage(6, 4).pixel(5, 3)[2] + 3.0f);
    EXPECT_TRUE(imaging::mapPixels(Image(), [](float*) {}).isEmpty());
}
