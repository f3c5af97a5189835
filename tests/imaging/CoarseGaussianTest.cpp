#include "imaging/CoarseGaussian.h"

#include "imaging/GaussianBlur.h"
#include "imaging/Warp.h"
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

// A part of a picture measured as that picture gives the picture's own low-pass, bit for bit, wherever
// it lies reach() inside the part's cut edges, whether its cells are pixels or wider, and at the
// picture's edges and corners, whose ghost cells only the parts touching them can make.
TEST(CoarseGaussian, APartOfThePictureGivesThePicturesOwnLowPass) {
    const int W = 397, H = 263;
    const Image image = opaqueImage(W, H, [](int x, int y, int c) {
        return float(0.3 + 0.4 * (x > 150) + 0.2 * std::sin(0.03 * x + 0.05 * y + c) + 0.1 * std::sin(1.3 * x * y));
    });
    const auto green = [](const float* p) { return p[1]; };
    struct Case {
        double sigma;
        Extent part; // of the picture
    } cases[] = {
        {2.0, {60, 40, 150, 120}},  // cells of one pixel
        {9.0, {91, 57, 220, 170}},  // wider cells, the part's edges cutting through them
        {9.0, {0, 0, 180, 140}},    // the top left corner
        {9.0, {200, 100, 197, 163}}, // the bottom right corner
        {25.0, {0, 20, 397, 230}},  // full width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigma);
        SCOPED_TRACE(c.part.x);
        const imaging::CoarseGaussian whole(image, c.sigma, green);
        Image part = imaging::crop(image, c.part);
        const imaging::CoarseGaussian cut(part, c.sigma, green, image.extent());
        const int reach = imaging::CoarseGaussian::reach(c.sigma);
        // The rows and columns that lie reach() inside every edge of the part that is not the picture's.
        const int x0 = c.part.x == 0 ? 0 : c.part.x + reach, y0 = c.part.y == 0 ? 0 : c.part.y + reach;
        const int x1 = c.part.x + c.part.width == W ? W : c.part.x + c.part.width - reach;
        const int y1 = c.part.y + c.part.height == H ? H : c.part.y + c.part.height - reach;
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        std::vector<float> a(W), b(c.part.width), scratch;
        int different = 0;
        for (int y = y0; y < y1; ++y) {
            whole.readRow(y, a.data(), scratch);
            cut.readRow(y - c.part.y, b.data(), scratch);
            for (int x = x0; x < x1; ++x) different += a[x] != b[x - c.part.x];
        }
        EXPECT_EQ(different, 0);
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
