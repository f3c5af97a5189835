#include "analysis/SkyMask.h"

#include "support/TestImages.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Working-space values whose sRGB codes are about the given fractions.
float lin(float srgb) { return std::pow(srgb, 2.2f); }

// A blue sky over green ground, with a dark bird in the sky at (30, 12).
Image landscape(int w = 120, int h = 80, bool bird = true) {
    return opaqueImage(w, h, [=](int x, int y, int c) {
        if (bird && std::abs(x - 30) <= 2 && std::abs(y - 12) <= 2) return lin(0.1f);
        if (y < h / 2) {
            const float blue[3] = {0.45f, 0.62f, 0.9f};
            return lin(blue[c] + 0.05f * float(y) / float(h));
        }
        const float green[3] = {0.2f, 0.4f, 0.15f};
        return lin(green[c]);
    });
}

float at(const Image& mask, int x, int y) { return *mask.pixel(x, y); }

} // namespace

TEST(SkyMask, SelectsTheSkyWithWhatFliesInIt) {
    const auto mask = SkyMask::make(landscape());
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width(), 120);
    EXPECT_EQ(mask->height(), 80);
    EXPECT_EQ(mask->channels(), 1);
    EXPECT_GT(at(*mask, 60, 5), 0.99f);
    EXPECT_GT(at(*mask, 30, 12), 0.99f); // the bird is not reachable from the ground
    EXPECT_LT(at(*mask, 60, 70), 0.01f);
    // The edge is soft: a blur of 1.2 pixels.
    EXPECT_GT(at(*mask, 60, 40), 0.05f);
    EXPECT_LT(at(*mask, 60, 40), 0.95f);
}

TEST(SkyMask, GivesNoneWithoutEnoughSkyOrGround) {
    const struct {
        const char* name;
        Image bitmap;
    } cases[] = {
        {"8 by 100", landscape(8, 100)},
        {"100 by 8", landscape(100, 8)},
        {"dark top row", opaqueImage(60, 60, [](int, int y, int) { return y == 0 ? 0.0f : lin(0.9f); })},
        {"a sliver of sky",
         opaqueImage(100, 100, [](int, int y, int c) { return y < 2 ? lin(0.9f) : lin(c == 1 ? 0.08f : 0.03f); })},
        {"all sky", constantImage(80, 60, lin(0.5f), lin(0.7f), lin(0.95f))},
        {"empty", Image()},
    };
    for (const auto& c : cases) EXPECT_FALSE(SkyMask::make(c.bitmap)) << c.name;
}

TEST(SkyMask, OtsuKeeps128WithoutASplit) {
    std::array<std::uint32_t, 256> histogram{};
    EXPECT_EQ(SkyMask::otsuThreshold(histogram), 128);
    histogram[77] = 500; // uniform grey
    EXPECT_EQ(SkyMask::otsuThreshold(histogram), 128);
    histogram[200] = 500;
    EXPECT_EQ(SkyMask::otsuThreshold(histogram), 77); // the first bin of the best split
}
