/*
 * Tests the colour mixer from its smallest step up to the full lookup table. A hue is turned into
 * weights over eight bands, the weights blend the slider lists into one adjustment for a colour,
 * and the cube holds the result for a grid of colours as raw floats.
 */
#include "recipe/HSLMath.h"

#include "recipe/HSL.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace lumivale;

namespace {

// Expands a sparse list of band and value pairs; bands that aren't named stay 0.
std::array<double, 8> weights(std::initializer_list<std::pair<int, double>> set) {
    std::array<double, 8> w{};
    for (auto [band, value] : set)
        w[std::size_t(band)] = value;
    return w;
}

const std::vector<double> zeros(8, 0.0);

} // namespace

TEST(HSLMath, BandWeightsShareBetweenNeighbours) {
    EXPECT_EQ(HSLMath::bandWeights(15), weights({{0, 0.5}, {1, 0.5}}));
    EXPECT_EQ(HSLMath::bandWeights(300), weights({{6, 0.5}, {7, 0.5}}));
    // The last band wraps round to the first: 340 lies midway between 320 and 360, which is hue 0
    // again, so bands 7 and 0 get half each.
    EXPECT_EQ(HSLMath::bandWeights(340), weights({{7, 0.5}, {0, 0.5}}));
    EXPECT_EQ(HSLMath::bandWeights(120), weights({{3, 1}}));
    EXPECT_EQ(HSLMath::bandWeights(0), weights({{0, 1}}));
    for (double hue = 0; hue < 360; hue += 7.3) {
        double sum = 0;
        for (double w : HSLMath::bandWeights(hue))
            sum += w;
        EXPECT_NEAR(sum, 1, 1e-12) << hue;
    }
}

TEST(HSLMath, GreyIsUnchangedWhateverTheSliders) {
    const std::vector<double> all(8, 100.0);
    EXPECT_EQ(HSLMath::adjust(0.5, 0.5, 0.5, all, all, all), (HSLMath::RGB{0.5, 0.5, 0.5}));
}

TEST(HSLMath, RedHueTurnsPureRedOrange) {
    std::vector<double> hue = zeros;
    hue[0] = 100;
    // Pure red has hue 0 and so depends on band 0 alone. Slider 100 turns it by 30 degrees, which
    // gives green 0.5.
    const HSLMath::RGB out = HSLMath::adjust(1, 0, 0, hue, zeros, zeros);
    EXPECT_NEAR(out.r, 1, 1e-12);
    EXPECT_NEAR(out.g, 0.5, 1e-12);
    EXPECT_NEAR(out.b, 0, 1e-12);
}

TEST(HSLMath, ShortOrLongListsAreSafe) {
    const std::vector<double> shortList{100};
    const std::vector<double> longList(20, -50.0);
    const HSLMath::RGB a = HSLMath::adjust(1, 0, 0, shortList, {}, longList);
    // Blue draws nothing from band 0, the only entry in the short list, and the missing entries
    // act as 0, so the colour comes back unchanged.
    const HSLMath::RGB b = HSLMath::adjust(0, 0, 1, shortList, {}, {});
    EXPECT_GT(a.g, 0);
    EXPECT_EQ(b, (HSLMath::RGB{0, 0, 1}));
    EXPECT_FALSE(HSLMath::cube({}, {1, 2}, longList, 4).isEmpty());
}

TEST(HSLMath, NeutralCubeIsTheIdentityGrid) {
    const int n = 5;
    const QByteArray bytes = HSLMath::cube(zeros, zeros, zeros, n);
    ASSERT_EQ(bytes.size(), qsizetype(n * n * n * 4 * sizeof(float)));
    std::vector<float> data(std::size_t(n * n * n * 4));
    // Copied into a float vector because the byte array promises no float alignment.
    std::memcpy(data.data(), bytes.constData(), std::size_t(bytes.size()));
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Red runs fastest, then green, then blue. With n = 5, the entry for r 1, g 2, b 3
                // starts at ((3 * 5 + 2) * 5 + 1) * 4 = 344.
                const float* e = &data[std::size_t(((b * n + g) * n + r) * 4)];
                EXPECT_FLOAT_EQ(e[0], float(r / 4.0));
                EXPECT_FLOAT_EQ(e[1], float(g / 4.0));
                EXPECT_FLOAT_EQ(e[2], float(b / 4.0));
                EXPECT_EQ(e[3], 1.0f);
            }
    // A grid with one point per axis can't span 0 to 1, so the result is empty.
    EXPECT_TRUE(HSLMath::cube(zeros, zeros, zeros, 1).isEmpty());
}

TEST(HSLMath, HueToRGBPieces) {
    EXPECT_DOUBLE_EQ(HSLMath::hueToRGB(0.2, 0.8, 0.1), 0.2 + 0.6 * 0.6);
    EXPECT_DOUBLE_EQ(HSLMath::hueToRGB(0.2, 0.8, 0.4), 0.8);
    // The position wraps into 0 to 1 first, so -0.5 is read as 0.5.
    EXPECT_DOUBLE_EQ(HSLMath::hueToRGB(0.2, 0.8, -0.5), 0.8);
    EXPECT_DOUBLE_EQ(HSLMath::hueToRGB(0.2, 0.8, 0.9), 0.2);
}
