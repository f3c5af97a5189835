/*
 * Checks FeaturePrinter on synthetic scenes, where a seed fixes the content and the arguments
 * change only the view, light, grain or motion. The tests either compare the distance between two
 * prints with fixed limits, or take a print through its stored bytes and back. The last one offers
 * missing, cut, foreign and altered bytes and expects no result instead of a wrong print.
 */
#include "vision/FeaturePrinter.h"

#include "support/TestImages.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace lumivale {
namespace {

// A scene made of a coloured gradient and a dozen shapes, all from the seed; seen through a 480 by 320
// window moved by (dx, dy), at an exposure `ev` stops off, with grain of the given strength. `moved`
// shifts the scene's first three shapes by that many pixels (people walking).
Image scene(unsigned seed, int dx = 0, int dy = 0, double ev = 0, double grain = 0, int moved = 0) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    struct Shape {
        float x, y, rx, ry, r, g, b;
    };
    const float base[3] = {unit(random), unit(random), unit(random)};
    const float slope[3] = {unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f};
    std::vector<Shape> shapes;
    // Braced values are evaluated left to right, so the draws reach the fields in a fixed order
    // and a seed keeps giving the same scene.
    for (int i = 0; i < 12; ++i)
        shapes.push_back({unit(random) * 560, unit(random) * 400, 20 + unit(random) * 90, 20 + unit(random) * 90,
                          unit(random), unit(random), unit(random)});
    // Moved after the draws are done, so the other nine shapes and the background stay as they
    // were.
    for (int i = 0; i < 3; ++i) shapes[std::size_t(i)].x += float(moved);
    // Grain has its own generator; drawing it from the first would tie the scene's content to the
    // noise.
    std::mt19937 noise(seed * 7 + 1);
    std::normal_distribution<float> grainNoise(0, float(grain));
    // One stop doubles the light: 0.3 gives a gain of about 1.23, and -0.3 about 0.81.
    const float gain = float(std::pow(2.0, ev));
    return testing::opaqueImage(480, 320, [&](int x, int y, int c) {
        // The shapes are centred in an area of 560 by 400, so the offset of 40 centres the window
        // in it. With dx = -30 the left edge still reads from 10.
        const float sx = float(x + 40 + dx), sy = float(y + 40 + dy);
        float v = std::clamp(base[c] + slope[c] * sy / 400, 0.02f, 1.0f);
        for (const Shape& s : shapes) {
            const float ex = (sx - s.x) / s.rx, ey = (sy - s.y) / s.ry;
            // Later shapes overwrite earlier ones, so the last in the list lies on top.
            if (ex * ex + ey * ey < 1) v = c == 0 ? s.r : c == 1 ? s.g : s.b;
        }
        return std::max(0.0f, v * v * gain + (grain > 0 ? grainNoise(noise) : 0.0f));
    });
}

double distance(const Image& a, const Image& b) {
    return FeaturePrinter::distance(FeaturePrinter::describe(a), FeaturePrinter::describe(b)).value_or(-1);
}

TEST(FeaturePrinter, DistancesFitTheLookAlikeLimits) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        const Image shot = scene(seed);
        EXPECT_EQ(distance(shot, shot), 0);
        // One scene: small shifts, grain and exposure steps stay under the general limit.
        for (const Image& same : {scene(seed, 6, 3), scene(seed, -5, 4, 0.3), scene(seed, 0, 0, -0.3, 0.02),
                                  scene(seed, 8, -6, 0.3, 0.02)})
            EXPECT_LT(distance(shot, same), 0.55) << seed;
        // A burst with more motion stays under the burst limit.
        for (const Image& burst : {scene(seed, 25, 10, 0.2, 0.02, 40), scene(seed, -30, 0, -0.2, 0, 60)})
            EXPECT_LT(distance(shot, burst), 1.0) << seed;
        // Other scenes lie beyond both.
        for (unsigned other = 1; other <= 5; ++other)
            if (other != seed) {
                // The seeds run from 12 to 54 without repeats, so none of these scenes is one of
                // the five shots.
                EXPECT_GT(distance(shot, scene(other + 10 * seed)), 1.0) << seed << " " << other;
            }
    }
}

TEST(FeaturePrinter, StoredPrintsComeBackWhole) {
    const Image shot = scene(7);
    const auto blob = FeaturePrinter::print(shot);
    ASSERT_TRUE(blob);
    // Twelve header bytes, then four per value. The cases below alter the header's words at
    // offsets 0, 4 and 8.
    EXPECT_EQ(blob->size(), 12 + 4 * FeaturePrinter::length);
    EXPECT_TRUE(blob->startsWith("LVFP"));
    const auto values = FeaturePrinter::restore(*blob);
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, FeaturePrinter::describe(shot));
    EXPECT_FALSE(FeaturePrinter::print(Image()));
}

TEST(FeaturePrinter, BrokenBlobsGiveNoPrint) {
    const QByteArray good = *FeaturePrinter::print(scene(8));
    auto with = [&](qsizetype at, quint32 value) {
        QByteArray b = good;
        // The non-const data() detaches the copy, so `good` stays intact for the next case.
        qToLittleEndian<quint32>(value, b.data() + at);
        return b;
    };
    float nan = std::numeric_limits<float>::quiet_NaN();
    quint32 nanBits;
    std::memcpy(&nanBits, &nan, 4);
    const struct {
        const char* name;
        QByteArray blob;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", good.left(12)},
        {"truncated", good.chopped(1)},
        {"padded", good + QByteArray(1, 0)},
        {"foreign", QByteArray("bplist00\xd4\x01\x02\x03\x04\x05\x06\x07\x0aX$versionY$archiver")},
        {"wrong magic", with(0, 0x12345678)},
        {"other version", with(4, 2)},
        {"absurd length", with(8, 0xFFFFFFFFu)},
        {"shorter length", with(8, FeaturePrinter::length - 1)},
        {"not a number", with(12 + 40, nanBits)},
    };
    for (const auto& c : cases) EXPECT_FALSE(FeaturePrinter::restore(c.blob)) << c.name;
    EXPECT_FALSE(FeaturePrinter::distance({}, FeaturePrinter::describe(scene(8))));
    // Two equal lengths are not enough to get a distance.
    EXPECT_FALSE(FeaturePrinter::distance(std::vector<float>(3), std::vector<float>(3)));
}

} // namespace
} // namespace lumivale
