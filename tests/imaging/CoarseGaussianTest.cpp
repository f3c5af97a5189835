#include "imaging/CoarseGaussian.h"

#include "imaging/GaussianBlur.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace lumivale {
namespace {

using namespace lumivale::testing;

// The green channel as a one-channel plane.
Image greenPlane(const Image& image) {
    Image plane(image.extent(), 1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) plane.mutablePixel(x, y)[0] = image.pixel(x, y)[1];
    return plane;
}

TEST(CoarseGaussian, MatchesTheExactEdgeRepeatedGaussian) {
    // Detail at many scales, an edge, and a size that no cell divides.
    const Image image = opaqueImage(397, 263, [](int x, int y, int c) {
        return float(0.3 + 0.4 * (x > 150) + 0.2 * std::sin(0.03 * x + 0.05 * y + c) + 0.1 * std::sin(1.3 * x * y));
    });
    const Image green = greenPlane(image);
    for (double sigma : {1.5, 4.0, 9.0, 25.0, 60.0}) {
        const imaging::CoarseGaussian coarse(image, sigma, [](const float* p) { return p[1]; });
        const Image exact = imaging::gaussianBlur(green, sigma);
        std::vector<float> row(397), scratch;
        double worst = 0;
        for (int y = 0; y < 263; ++y) {
            coarse.readRow(y, row.data(), scratch);
            for (int x = 0; x < 397; ++x) worst = std::max(worst, std::fabs(double(row[x]) - exact.pixel(x, y)[0]));
        }
        EXPECT_LT(worst, 0.006) << "sigma " << sigma; // of a range of about 1
    }
}

TEST(CoarseGaussian, BadValuesDoNotSpread) {
    Image image = constantImage(120, 80, 0.5f, 0.5f, 0.5f);
    image.mutablePixel(10, 10)[1] = std::numeric_limits<float>::quiet_NaN();
    image.mutablePixel(100, 60)[1] = std::numeric_limits<float>::infinity();
    const imaging::CoarseGaussian coarse(image, 12, [](const float* p) { return p[1]; });
    std::vector<float> row(120), scratch;
    for (int y = 0; y < 80; ++y) {
        coarse.readRow(y, row.data(), scratch);
        for (float v : row) ASSERT_TRUE(std::isfinite(v));
    }
    coarse.readRow(40, row.data(), scratch);
    EXPECT_NEAR(row[50], 0.5f, 1e-3);
}

} // namespace
} // namespace lumivale
