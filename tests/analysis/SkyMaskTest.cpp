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

// A wedding under a clear sky: a sky gradient over white walls, a grey stone tower, a dark suit and a
// white dress with a face above it, both standing on the bottom edge. The sky grows through any step the
// 3 x 3 averaging makes gentle enough, so into the white walls and the dress that touches them; what the
// bottom edge then no longer reaches (the face) is selected with it. A clear step in brightness (the
// stone) or a dark figure on the bottom edge stops it.
TEST(SkyMask, SpillsIntoBrightSurfacesThatTouchTheSky) {
    const int w = 160, h = 100;
    const auto inside = [](int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    const Image scene = opaqueImage(w, h, [&](int x, int y, int c) {
        const float sky[3] = {0.35f, 0.55f, 0.9f}, white[3] = {0.93f, 0.93f, 0.92f}, stone[3] = {0.42f, 0.4f, 0.38f},
                    skin[3] = {0.78f, 0.58f, 0.48f};
        if (inside(x, y, 64, 58, 76, 100)) return lin(0.08f);          // the suit
        if (inside(x, y, 96, 58, 112, 100)) return lin(white[c]);      // the dress
        if (inside(x, y, 99, 48, 109, 58)) return lin(skin[c]);        // the face above it
        if (inside(x, y, 130, 10, 150, 100)) return lin(stone[c]);     // the tower
        if (y >= 40) return lin(white[c]);                             // the walls
        return lin(sky[c] + 0.25f * float(y) / 40.0f);                 // the sky, lighter towards the walls
    });
    const auto mask = SkyMask::make(scene);
    ASSERT_TRUE(mask);
    const struct {
        const char* what;
        int x, y;
        bool selected;
    } cases[] = {
        {"sky", 40, 10, true},   {"sky by the tower", 125, 20, true}, {"walls", 30, 70, true},
        {"dress", 104, 90, true}, {"face", 104, 53, true},             {"suit", 70, 90, false},
        {"tower", 140, 60, false},
    };
    for (const auto& c : cases) {
        if (c.selected) EXPECT_GT(at(*mask, c.x, c.y), 0.99f) << c.what;
        else EXPECT_LT(at(*mask, c.x, c.y), 0.01f) << c.what;
    }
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
