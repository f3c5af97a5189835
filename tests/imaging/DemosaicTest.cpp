// oneTBB first: Qt defines a macro `emit` that its headers use as a name.
#include <tbb/task_arena.h>

#include "fixtures/DemosaicQuality.h"
#include "imaging/Demosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace lumivale;
using imaging::BayerPattern;

namespace {

const BayerPattern phases[] = {{0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}, {1, 2, 0, 1}};
const char* phaseName(const BayerPattern& p) {
    static const char* names[] = {"RGGB", "BGGR", "GRBG", "GBRG"};
    for (int i = 0; i < 4; ++i)
        if (phases[i] == p) return names[i];
    return "?";
}

using Scene = std::function<std::array<float, 3>(int x, int y)>;

// Demosaics the mosaic of `scene` and returns width x height RGB triples.
std::vector<float> demosaiced(int width, int height, const BayerPattern& pattern, const Scene& scene) {
    std::vector<float> rgb(std::size_t(width) * height * 3, -1.0f);
    const imaging::MosaicReader read = [&](int y, int x0, int x1, float* out) {
        ASSERT_TRUE(y >= 0 && y < height && x0 >= 0 && x1 <= width && x0 < x1);
        for (int x = x0; x < x1; ++x) out[x - x0] = scene(x, y)[pattern[(y & 1) * 2 + (x & 1)]];
    };
    EXPECT_TRUE(imaging::demosaicBayer(width, height, pattern, read, rgb.data()));
    return rgb;
}

// Largest error against the scene over pixels at least `border` from every edge.
float largestError(const std::vector<float>& rgb, int width, int height, const Scene& scene, int border) {
    float worst = 0;
    for (int y = border; y < height - border; ++y)
        for (int x = border; x < width - border; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::fabs(rgb[(std::size_t(y) * width + x) * 3 + c] - scene(x, y)[c]));
    return worst;
}

} // namespace

TEST(Demosaic, RecognisesBayerPatternsOnly) {
    for (const auto& p : phases) EXPECT_TRUE(imaging::isBayerPattern(p)) << phaseName(p);
    for (const BayerPattern& p : {BayerPattern{0, 1, 2, 1}, BayerPattern{1, 1, 0, 2}, BayerPattern{0, 0, 1, 2},
                                  BayerPattern{1, 0, 0, 1}, BayerPattern{0, 1, 1, 3}, BayerPattern{-1, 1, 1, 2}})
        EXPECT_FALSE(imaging::isBayerPattern(p));
    std::vector<float> rgb(12);
    const imaging::MosaicReader read = [](int, int, int, float*) {};
    EXPECT_FALSE(imaging::demosaicBayer(2, 2, {0, 1, 2, 1}, read, rgb.data()));
    EXPECT_FALSE(imaging::demosaicBayer(0, 2, phases[0], read, rgb.data()));
}

// Flat colour fields come back exactly, edges and tile seams included, for every phase and for sizes
// from a single 2 x 2 tile to several of the demosaic's tiles.
TEST(Demosaic, FlatFieldsAreExactEverywhere) {
    const Scene flat = [](int, int) { return std::array<float, 3>{0.62f, 0.31f, 0.08f}; };
    for (const auto& pattern : phases)
        for (const auto& [w, h] : {std::pair{2, 2}, {3, 5}, {37, 29}, {301, 263}}) {
            const auto rgb = demosaiced(w, h, pattern, flat);
            EXPECT_LT(largestError(rgb, w, h, flat, 0), 1e-5f) << phaseName(pattern) << " " << w << "x" << h;
        }
}

// Grey ramps across, down and along the diagonal are reproduced: the ratio correction is exact on a
// linear ramp, and colour differences stay zero. The mirrored border bends the ramp at the edges.
TEST(Demosaic, GreyRampsInEveryDirectionAreReproduced) {
    const Scene ramps[] = {[](int x, int) { return std::array<float, 3>{0.05f + 0.01f * x, 0.05f + 0.01f * x, 0.05f + 0.01f * x}; },
                           [](int, int y) { return std::array<float, 3>{0.9f - 0.012f * y, 0.9f - 0.012f * y, 0.9f - 0.012f * y}; },
                           [](int x, int y) {
                               const float v = 0.1f + 0.004f * (x + y);
                               return std::array<float, 3>{v, v, v};
                           }};
    for (const auto& pattern : phases)
        for (const auto& ramp : ramps) {
            const auto rgb = demosaiced(64, 60, pattern, ramp);
            EXPECT_LT(largestError(rgb, 64, 60, ramp, 4), 2e-4f) << phaseName(pattern);
        }
}

// A single grey edge across, down or along a diagonal, at both phases of the pattern. Across and down
// the edge is sharp and comes back exactly: no false colour, no zipper. A sharp diagonal step cannot be
// told from a colour edge by a Bayer sensor, so the diagonal one is as a lens draws it (3 pixels wide):
// no overshoot, little false colour, exact values away from it.
TEST(Demosaic, SingleEdgesStayCleanInEveryDirection) {
    const float dark = 0.1f, bright = 0.7f;
    for (const auto& pattern : phases)
        for (int direction = 0; direction < 3; ++direction)
            for (int at = 20; at <= 21; ++at) {
                const auto side = [=](int x, int y) {
                    return direction == 0 ? x - at : direction == 1 ? y - at : x + y - 2 * at;
                };
                const Scene edge = [=](int x, int y) {
                    const float s = float(side(x, y));
                    const float t = direction == 2 ? std::clamp((s + 0.5f) / 3.0f + 0.5f, 0.0f, 1.0f) : (s < 0 ? 0.0f : 1.0f);
                    const float v = dark + (bright - dark) * t;
                    return std::array<float, 3>{v, v, v};
                };
                const int w = 44, h = 42;
                const auto rgb = demosaiced(w, h, pattern, edge);
                const std::string what = std::string(phaseName(pattern)) + " direction " + std::to_string(direction) +
                                         " at " + std::to_string(at);
                const float colourLimit = direction == 2 ? 0.1f : 1e-4f;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // The mirrored border bends a diagonal edge; a straight one stays straight.
                        if (direction == 2 && std::min({x, y, w - 1 - x, h - 1 - y}) < 10) continue;
                        const float* p = &rgb[(std::size_t(y) * w + x) * 3];
                        for (int c = 0; c < 3; ++c) {
                            ASSERT_GE(p[c], dark - 0.005f) << what << " " << x << "," << y;
                            ASSERT_LE(p[c], bright + 0.005f) << what << " " << x << "," << y;
                        }
                        ASSERT_LT(std::fabs(p[0] - p[1]), colourLimit) << what << " " << x << "," << y;
                        ASSERT_LT(std::fabs(p[2] - p[1]), colourLimit) << what << " " << x << "," << y;
                        if (std::abs(side(x, y)) < (direction == 2 ? 6 : 0)) continue;
                        for (int c = 0; c < 3; ++c) ASSERT_NEAR(p[c], edge(x, y)[c], 1e-4f) << what << " " << x << "," << y;
                    }
            }
}

TEST(Demosaic, SameBytesForAnyThreadCount) {
    const int w = 700, h = 300;
    const Image scene = fixtures::demosaicScene(w, h);
    const auto mosaic = fixtures::bayerMosaicOf(scene, phases[2]);
    const Image many = fixtures::ourDemosaic(mosaic, w, h, phases[2]);
    Image one;
    tbb::task_arena(1).execute([&] { one = fixtures::ourDemosaic(mosaic, w, h, phases[2]); });
    ASSERT_FALSE(many.isEmpty());
    ASSERT_EQ(one.extent(), many.extent());
    EXPECT_EQ(std::memcmp(one.data(), many.data(), many.floatCount() * sizeof(float)), 0);
}

// A part demosaiced alone holds the same bytes as those pixels of the whole mosaic demosaiced: inside,
// at the mosaic's edges and corners, in a part smaller than a tile.
TEST(Demosaic, APartIsThatPartOfTheWhole) {
    const int w = 700, h = 300;
    const Image scene = fixtures::demosaicScene(w, h);
    const auto mosaic = fixtures::bayerMosaicOf(scene, phases[3]);
    const imaging::MosaicReader read = [&](int y, int x0, int x1, float* out) {
        std::copy(mosaic.begin() + std::ptrdiff_t(y) * w + x0, mosaic.begin() + std::ptrdiff_t(y) * w + x1, out);
    };
    std::vector<float> whole(std::size_t(w) * h * 3);
    ASSERT_TRUE(imaging::demosaicBayer(w, h, phases[3], read, whole.data()));
    for (const Extent& part : {Extent{123, 77, 301, 150}, Extent{0, 0, 260, 140}, Extent{450, 170, 250, 130},
                               Extent{300, 130, 7, 5}, Extent{0, 0, w, h}}) {
        SCOPED_TRACE(part.x);
        std::vector<float> rgb(std::size_t(part.width) * part.height * 3, -1.0f);
        ASSERT_TRUE(imaging::demosaicBayer(w, h, phases[3], read, part, rgb.data()));
        bool same = true;
        for (int y = 0; y < part.height; ++y)
            same = same && std::memcmp(&rgb[std::size_t(y) * part.width * 3],
                                       &whole[(std::size_t(part.y + y) * w + part.x) * 3],
                                       sizeof(float) * 3 * part.width) == 0;
        EXPECT_TRUE(same);
    }
    std::vector<float> room(100 * 3);
    EXPECT_FALSE(imaging::demosaicBayer(w, h, phases[3], read, Extent{650, 0, 100, 1}, room.data())); // past the edge
}

// On a scene of fine detail, saturated colour and edges at every angle, ours is at least as good as
// LibRaw's AHD on every count, at every phase.
TEST(Demosaic, AtLeastAsGoodAsAHDOnADetailedScene) {
    const int w = 480, h = 320;
    const Image scene = fixtures::demosaicScene(w, h);
    for (const auto& pattern : phases) {
        const auto mosaic = fixtures::bayerMosaicOf(scene, pattern);
        const auto ahd = fixtures::libRawDemosaic(mosaic, w, h, pattern, 3);
        ASSERT_TRUE(ahd) << phaseName(pattern);
        const auto theirs = fixtures::scoreDemosaic(*ahd, scene, 4);
        const auto ours = fixtures::scoreDemosaic(fixtures::ourDemosaic(mosaic, w, h, pattern), scene, 4);
        EXPECT_GE(ours.psnr, theirs.psnr) << phaseName(pattern);
        EXPECT_LE(ours.falseColour, theirs.falseColour) << phaseName(pattern);
        EXPECT_LE(ours.zipper, theirs.zipper) << phaseName(pattern);
        // LibRaw reads the same mosaic the same way round: its own result is close to the truth.
        EXPECT_GT(theirs.psnr, 25) << phaseName(pattern);
    }
}
