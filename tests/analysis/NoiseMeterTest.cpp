#include "analysis/NoiseMeter.h"

#include "fixtures/FixtureImages.h"
#include "fixtures/NoisyScene.h"
#include "fixtures/SyntheticDng.h"
#include "render/PhotoSource.h"
#include "support/TestImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>

namespace lumivale {
namespace {

using testing::constantImage;
using testing::makeImage;

Image noisyGrey(int width, int height, double sigma, float level = 0.5f, std::uint32_t seed = 7) {
    return fixtures::withGaussianNoise(constantImage(width, height, level, level, level), sigma, seed);
}

TEST(NoiseLevel, FollowsTheSigmaOfGaussianNoise) {
    // Independent noise of sigma in each channel: the grey weights leave 0.612 sigma, the quietest tenth of
    // the blocks reads about 0.86 of that, and the division by 0.612 brings it back to about 0.86 sigma.
    double first = 0;
    for (const double sigma : {0.004, 0.01, 0.02, 0.05}) {
        const auto level = NoiseMeter::noiseLevel(noisyGrey(1200, 900, sigma));
        ASSERT_TRUE(level) << sigma;
        EXPECT_NEAR(*level / sigma, 0.86, 0.05) << sigma;
        if (first == 0) first = *level / sigma;
        EXPECT_NEAR(*level / sigma, first, 0.03 * first) << "proportional to the noise";
    }
    // Only the centre square counts: noise outside it changes nothing.
    const Image clean = constantImage(1400, 1100, 0.4f, 0.4f, 0.4f);
    const Image noisy = fixtures::withGaussianNoise(clean, 0.05, 3);
    const Image centreNoisy = makeImage(1400, 1100, [&](int x, int y, int c) {
        const bool inside = x >= 188 && x < 1212 && y >= 38 && y < 1062;
        return (inside ? noisy : clean).pixel(x, y)[c];
    });
    EXPECT_EQ(NoiseMeter::noiseLevel(centreNoisy), NoiseMeter::noiseLevel(noisy));
}

TEST(NoiseLevel, NeedsTenUsableBlocks) {
    struct Case {
        int width, height;
        bool measured;
    };
    // 64 x 64 holds 3 x 3 blocks; 67 x 67 holds 4 x 4.
    for (const Case c : {Case{63, 1000, false}, Case{1000, 63, false}, Case{64, 64, false}, Case{67, 67, true}}) {
        EXPECT_EQ(NoiseMeter::noiseLevel(noisyGrey(c.width, c.height, 0.02)).has_value(), c.measured)
            << c.width << " x " << c.height;
    }
    // Blocks too dark or too bright to show noise do not count.
    EXPECT_FALSE(NoiseMeter::noiseLevel(constantImage(500, 500, 0, 0, 0)));
    EXPECT_FALSE(NoiseMeter::noiseLevel(constantImage(500, 500, 1, 1, 1)));
    EXPECT_FALSE(NoiseMeter::noiseLevel(noisyGrey(500, 500, 0.005, 0.03f)));
    EXPECT_FALSE(NoiseMeter::noiseLevel(Image{}));
}

TEST(NoiseLevel, ACleanRampHasNoNoise) {
    // A linear ramp has no second derivative: every block responds with 0.
    const Image ramp = makeImage(800, 600, [](int x, int, int c) { return c == 3 ? 1.0f : 0.1f + 0.8f * x / 800; });
    const auto level = NoiseMeter::noiseLevel(ramp);
    ASSERT_TRUE(level);
    EXPECT_NEAR(*level, 0, 1e-6);
    EXPECT_EQ(NoiseMeter::reading(*level, 0, 0), (NoiseMeter::Reading{0, false}));
    // A one-channel plane reads as its own grey.
    const Image plane = makeImage(300, 300, [](int x, int y, int) { return 0.5f + 0.01f * float((x * 7 + y * 13) % 5); }, 1);
    const Image rgba = makeImage(300, 300, [](int x, int y, int c) { return c == 3 ? 1.0f : 0.5f + 0.01f * float((x * 7 + y * 13) % 5); });
    EXPECT_EQ(NoiseMeter::noiseLevel(plane), NoiseMeter::noiseLevel(rgba));
}

TEST(LowEstimate, AveragesTheQuietestBlocks) {
    const auto ramp = [](int n) {
        std::vector<double> v(static_cast<std::size_t>(n));
        std::iota(v.rbegin(), v.rend(), 1.0); // n, n - 1, ..., 1: unsorted on purpose
        return v;
    };
    EXPECT_DOUBLE_EQ(NoiseMeter::lowEstimate(ramp(39)), 2 / 0.612);            // 1, 2, 3
    EXPECT_DOUBLE_EQ(NoiseMeter::lowEstimate(ramp(40)), 2.5 / 0.612);          // 1 .. 4
    EXPECT_DOUBLE_EQ(NoiseMeter::lowEstimate(ramp(3969)), 198.5 / 0.612);      // 1 .. 396
    EXPECT_DOUBLE_EQ(NoiseMeter::lowEstimate({}), 0);
}

TEST(NoiseMeterReading, LevelsAndTheCoarseTest) {
    struct LevelCase {
        double estimate, level;
    };
    for (const LevelCase c : {LevelCase{0.01, 12}, {0.02, 23}, {0.08, 92}, {0.0869, 100}, {0.5, 100}, {0, 0}, {-1, 0}})
        EXPECT_EQ(NoiseMeter::levelOf(c.estimate), c.level) << c.estimate;

    struct ReadingCase {
        double s0, s1, s2;
        NoiseMeter::Reading expected;
    };
    const ReadingCase cases[] = {
        {0.01, 0.009, 0.004, {12, false}},  // combined 0.018: below the coarse test
        {0.015, 0.012, 0.005, {28, true}},  // combined 0.024, ratio 0.8
        {0.04, 0.01, 0.002, {46, false}},   // strong but fine-grained: ratio 0.25
        {0.005, 0.001, 0.0005, {0, false}}, // combined below 0.008 is a clean photo
        {0, 0, 0, {0, false}},
        {0.001, 0.004, 0, {1, false}},      // combined 0.008 counts as noise; the level is the full-size one
    };
    for (const ReadingCase& c : cases) EXPECT_EQ(NoiseMeter::reading(c.s0, c.s1, c.s2), c.expected) << c.s0;
}

class NoiseMeterPhoto : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(NoiseMeterPhoto, BrightensABitmapByItsExposureUpToFourStops) {
    const QString path = dir.filePath(QStringLiteral("grain.jpg"));
    ASSERT_TRUE(fixtures::writeJPEG(path, 900, 700, {}, {}, 95, 0.03));
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    const auto at = [&](double exposure) {
        EditRecipe r;
        r.tone.exposure = exposure;
        return NoiseMeter::measure(*source, r);
    };
    const auto plain = at(0);
    ASSERT_TRUE(plain);
    EXPECT_GT(plain->level, 0);
    EXPECT_EQ(at(-1), plain);  // never darkened
    EXPECT_EQ(at(5), at(4));   // at most 16 times
    EXPECT_NE(at(1), plain);
}

TEST_F(NoiseMeterPhoto, ANoisierRawReadsHigher) {
    const auto levelOf = [&](double noise, const char* name) {
        fixtures::DngOptions options;
        options.noise = noise;
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(fixtures::writeDNG(path, options));
        const auto source = PhotoSource::open(path);
        EXPECT_TRUE(source);
        const auto reading = source ? NoiseMeter::measure(*source, EditRecipe{}) : std::nullopt;
        EXPECT_TRUE(reading);
        return reading ? reading->level : -1;
    };
    const double clean = levelOf(0, "clean.dng"), noisy = levelOf(0.02, "noisy.dng");
    EXPECT_GT(noisy, clean + 10);
}

} // namespace
} // namespace lumivale
