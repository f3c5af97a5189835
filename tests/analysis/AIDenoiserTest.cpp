/*
 * Checks the tiled denoiser from its parts upward, using tiny networks whose results can be worked
 * out on paper. The runTiles tests cover tile layout, plane order, mirrored borders and bad
 * outputs; the later ones cover runPipeline, gain, repaintDots, denoise with its cache, and the
 * shipped network. The helper network() writes model bytes to a temporary file and loads them, and
 * failureOf() turns a thrown Error into its Failure. Since the small networks do known arithmetic,
 * a wrong pixel points at the code around the network.
 */
#include "analysis/AIDenoiser.h"
#include "analysis/DenoisedCache.h"
#include "fixtures/FixtureImages.h"
#include "imaging/ColorSpace.h"
#include "support/OnnxTestModels.h"
#include "support/ResourceLookup.h"
#include "support/TestImages.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// The folder and the counter outlive the call, so a later model gets a new file name (m0.onnx,
// then m1.onnx) and does not overwrite the file of a network still in use.
std::shared_ptr<NeuralNetwork> network(const QByteArray& model) {
    static QTemporaryDir dir;
    static int n = 0;
    return NeuralNetwork::load(OnnxTestModels::write(model, dir.path(), QString("m%1.onnx").arg(n++)));
}

// Catches AIDenoiser::Error alone; another exception type passes through and fails the test. When
// fn throws nothing the test is already marked as failed, and the returned noModel matches no
// expectation in this file.
AIDenoiser::Failure failureOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const AIDenoiser::Error& e) {
        return e.failure;
    }
    ADD_FAILURE() << "no failure";
    return AIDenoiser::Failure::noModel;
}

Image flat(int w, int h, float v) { return constantImage(w, h, v, v, v); }

} // namespace

TEST(AIDenoiser, FailuresCarryTheirSentences) {
    EXPECT_EQ(AIDenoiser::description(AIDenoiser::Failure::noModel), "The AI Denoise model isn't in this copy of Lumivale.");
    EXPECT_EQ(AIDenoiser::description(AIDenoiser::Failure::cannotRead), "That photo couldn't be opened.");
    EXPECT_EQ(AIDenoiser::description(AIDenoiser::Failure::failed), "AI Denoise couldn't finish this photo.");
    EXPECT_EQ(std::string(AIDenoiser::Error(AIDenoiser::Failure::failed).what()),
              AIDenoiser::description(AIDenoiser::Failure::failed).toStdString());
}

// Tile origins 0, 448 and 552, edge-aligned last tiles, a single tile with mirrored borders: an identity
// network gives the input back wherever the tiles overlap and however their weights add up.
TEST(AIDenoiser, IdentityNetworkGivesTheImageBackAtEverySize) {
    AIDenoiser denoiser(network(OnnxTestModels::identity()));
    // A tile covers 448 pixels, so 448 fits one tile and 449 is the first size to need two, at 0
    // and 1. At 1000 the last tile starts at 1000 - 448 = 552 and shares columns 552 to 895 with
    // the one before.
    const int sizes[][2] = {{16, 16}, {200, 449}, {448, 16}, {449, 200}, {1000, 448}, {16, 1000}, {1000, 1000}};
    for (const auto& [w, h] : sizes) {
        const Image input = colourfulImage(w, h);
        const Image out = denoiser.runTiles(input, {}, 1);
        EXPECT_LT(maxAbsDiff(out, input), 1e-6) << w << " x " << h;
    }
}

TEST(AIDenoiser, ProgressCountsTilesAfterEachOne) {
    AIDenoiser denoiser(network(OnnxTestModels::identity()));
    std::vector<double> seen;
    // The callback appends without a lock, so the test relies on progress calls arriving one at a
    // time and in rising order, ending at exactly 1.
    denoiser.runTiles(colourfulImage(1000, 449), [&](double f) { seen.push_back(f); }, 6);
    ASSERT_EQ(seen.size(), 6u); // three columns (0, 448, 552) by two rows (0, 1)
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_DOUBLE_EQ(seen[i], double(i + 1) / 6);
}

// Planes red, green, blue in that order, rows from the top: a network that moves channels and shifts
// one pixel left shows any mix-up of planes, rows or columns.
TEST(AIDenoiser, PlanesAndAxesReachTheNetworkInOrder) {
    AIDenoiser denoiser(network(OnnxTestModels::permuteAndShift()));
    // Unequal sides make swapped rows and columns show up, and the red output must hold the green
    // input, green the blue, and blue the red.
    const int w = 200, h = 300;
    const Image input = colourfulImage(w, h);
    const Image out = denoiser.runTiles(input, {}, 1);
    double worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Right of the last column the tile holds the mirrored image: column w is column w - 1.
                const float want = input.pixel(std::min(x + 1, w - 1), y)[(c + 1) % 3];
                worst = std::max(worst, double(std::fabs(out.pixel(x, y)[c] - want)));
            }
    EXPECT_LT(worst, 1e-6);
}

TEST(AIDenoiser, BordersAreMirroredNotRepeated) {
    AIDenoiser denoiser(network(OnnxTestModels::shiftLeft(8)));
    const int w = 16, h = 20;
    // Red climbs by 0.01 per column, so a value tells which column was read: at (15, 5) mirroring
    // gives 0.085, while repeating the last column would give 0.155.
    const Image input = opaqueImage(w, h, [](int x, int y, int c) { return 0.01f * float(x) + 0.001f * float(y) + 0.1f * float(c); });
    const Image out = denoiser.runTiles(input, {}, 1);
    // Column 15 + 8 = 23 lies outside; mirrored it is 2 x 16 - 23 - 1 = 8.
    EXPECT_NEAR(out.pixel(15, 5)[0], input.pixel(8, 5)[0], 1e-6);
    // 10 + 8 = 18 mirrors to 32 - 18 - 1 = 13. The check after it reads column 3 + 8 = 11, which
    // is inside the image and needs no mirroring.
    EXPECT_NEAR(out.pixel(10, 5)[1], input.pixel(13, 5)[1], 1e-6);
    EXPECT_NEAR(out.pixel(3, 5)[2], input.pixel(11, 5)[2], 1e-6);
}

TEST(AIDenoiser, NegativeOutputsCountAsZeroAndLargeOnesSurvive) {
    AIDenoiser down(network(OnnxTestModels::affine(1, -2)));
    // 0.5 - 2 = -1.5 must come back as exactly 0. At a width of 600 the tiles start at 0 and 152,
    // so the blending of overlapping tiles is exercised too.
    EXPECT_EQ(maxAbsDiff(down.runTiles(flat(600, 100, 0.5f), {}, 1), flat(600, 100, 0)), 0);
    AIDenoiser up(network(OnnxTestModels::affine(2, 0)));
    EXPECT_LT(maxAbsDiff(up.runTiles(flat(600, 100, 0.8f), {}, 1), flat(600, 100, 1.6f)), 1e-6);
}

TEST(AIDenoiser, UnusableOutputsFail) {
    const QByteArray models[] = {OnnxTestModels::shortOutput(), OnnxTestModels::halfFloatOutput(), OnnxTestModels::noClean()};
    for (const QByteArray& model : models) {
        // The network is built outside failureOf, so a model that is refused while loading breaks
        // the test instead of passing for the expected failure of the run.
        AIDenoiser denoiser(network(model));
        EXPECT_EQ(failureOf([&] { denoiser.runTiles(flat(64, 64, 0.5f), {}, 1); }), AIDenoiser::Failure::failed);
    }
}

TEST(AIDenoiser, PhotosUnderSixteenPixelsCannotBeRead) {
    AIDenoiser denoiser(network(OnnxTestModels::identity()));
    EXPECT_EQ(failureOf([&] { denoiser.runPipeline(flat(15, 40, 0.5f), {}, 1); }), AIDenoiser::Failure::cannotRead);
    EXPECT_EQ(failureOf([&] { denoiser.runPipeline(flat(40, 15, 0.5f), {}, 1); }), AIDenoiser::Failure::cannotRead);
    // 16 is the smallest accepted side; the two calls before it show that one short side is enough
    // to be refused.
    EXPECT_EQ(denoiser.runPipeline(flat(16, 16, 0.5f), {}, 1).width(), 16);
}

TEST(AIDenoiser, PipelineKeepsHighlightsAboveWhite) {
    AIDenoiser denoiser(network(OnnxTestModels::identity()));
    Image input = colourfulImage(120, 90);
    for (int x = 40; x < 60; ++x) std::fill_n(input.mutablePixel(x, 30), 3, 4.0f);
    // Moving the origin changes the extent but not the pixel indexes, so input and output are
    // still compared at the same x and y below.
    input.setOrigin(7, -3); // moved to the origin first
    const Image out = denoiser.runPipeline(input, {}, 1);
    EXPECT_EQ(out.extent(), (Extent{0, 0, 120, 90}));
    EXPECT_NEAR(out.pixel(50, 30)[1], 4.0f, 4e-3);
    // Steps of 7 rows pass from 28 to 35 and miss the bright strip in row 30, which the check
    // above covers with a wider tolerance.
    for (int y = 0; y < 90; y += 7)
        for (int x = 0; x < 120; x += 5)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(out.pixel(x, y)[c], input.pixel(x, y)[c], 1e-3) << x << "," << y;
}

// The per-pixel work and the repair run in bands with an apron; band height must not change a value.
TEST(AIDenoiser, BandsGiveWhatTheWholeFrameGives) {
    AIDenoiser denoiser(network(OnnxTestModels::shiftLeft(1)));
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0, 0.01f);
    // Noise is cut at -0.01 so that the dark half, at 0.01, never falls below zero.
    const Image input = opaqueImage(150, 130, [&](int x, int, int) { return (x < 75 ? 0.01f : 0.3f) + std::max(-0.01f, noise(rng)); });
    const Image whole = denoiser.runPipeline(input, {}, 4, 1000);
    // 130 rows in bands of 7 make 18 full bands and one of 4 rows, whereas a height of 1000 takes
    // the frame in one band.
    const Image banded = denoiser.runPipeline(input, {}, 4, 7);
    EXPECT_TRUE(sameBytes(whole, banded));
}

TEST(AIDenoiser, GainFollowsExposureOrTheMedian) {
    const Image dark = flat(64, 64, imaging::srgbDecode(0.01f));
    const Image middle = flat(64, 64, imaging::srgbDecode(46.0f / 255));
    EXPECT_DOUBLE_EQ(AIDenoiser::gain(1, middle), 2);
    // Six stops would be a factor of 64; the gain is capped at 16.
    EXPECT_DOUBLE_EQ(AIDenoiser::gain(6, middle), 16);
    // 3.526 is 16 to the power 1 / 2.2, and the last check shows that the result does not drop
    // below 1.
    EXPECT_NEAR(AIDenoiser::shownGain(16), 3.526, 1e-3);
    EXPECT_DOUBLE_EQ(AIDenoiser::gain(0.25, dark), 8); // 0.25 takes the median path; a median of 0.01 counts as 0.02
    EXPECT_DOUBLE_EQ(AIDenoiser::gain(0.25, middle), 1);
    EXPECT_DOUBLE_EQ(AIDenoiser::gain(0, Image()), 1);
    EXPECT_DOUBLE_EQ(AIDenoiser::shownGain(0.5), 1);
}

namespace {

// One dot on a flat area: surround is the level around it, rise is how far the dot stands above
// that level, and repainted tells whether it must sink back to surround.
struct DotCase {
    const char* name;
    float surround;
    float rise;
    double shownGain;
    bool repainted;
};

} // namespace

// A dot in a flat area whose removed noise is 0.05 (a checkerboard of +-0.05 taken away).
TEST(AIDenoiser, DotsArePaintedOnlyInDarkNoisySurroundings) {
    // With noise of 0.05, a rise of 0.1 lies between the noise and three times it, 0.15. Darkness
    // is judged as shown: 0.05 x 3.5 = 0.175 still counts as dark, 0.06 x 3.5 = 0.21 does not.
    const DotCase cases[] = {
        {"dark surroundings", 0.05f, 0.1f, 1.0, true},
        {"bright surroundings are never touched", 0.25f, 0.1f, 1.0, false},
        {"shown brighter, still dark enough", 0.05f, 0.1f, 3.5, true},
        {"shown brighter, too bright", 0.06f, 0.1f, 3.5, false},
        {"a rise above three times the noise is detail", 0.05f, 0.2f, 1.0, false},
        {"a rise within the noise is no dot", 0.05f, 0.02f, 1.0, false},
    };
    for (const DotCase& k : cases) {
        Image cleaned = flat(40, 40, k.surround);
        std::fill_n(cleaned.mutablePixel(20, 20), 3, k.surround + k.rise);
        // The rise is added here as well as in cleaned, so the two images differ by 0.05 at the
        // dot as everywhere else, and the dot itself does not count as removed noise.
        const Image noisy = opaqueImage(40, 40, [&](int x, int y, int) {
            return k.surround + ((x + y) % 2 ? 0.05f : -0.05f) + (x == 20 && y == 20 ? k.rise : 0.0f);
        });
        const Image out = AIDenoiser::repaintDots(cleaned, noisy, k.shownGain, 3);
        EXPECT_NEAR(out.pixel(20, 20)[1], k.repainted ? k.surround : k.surround + k.rise, 1e-6) << k.name;
        EXPECT_NEAR(out.pixel(5, 5)[1], k.surround, 1e-6) << k.name;
    }
}

TEST(AIDenoiser, DenoiseStoresOnlyWhatSucceeded) {
    QTemporaryDir dir;
    const QString photo = dir.filePath("photo.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(photo, 96, 64));
    // Clears a copy left under this path, so that the check after the failed run proves that
    // nothing was stored.
    DenoisedCache::remove(photo);

    AIDenoiser broken(network(OnnxTestModels::shortOutput()));
    EXPECT_EQ(failureOf([&] { broken.denoise(photo, {}, 0); }), AIDenoiser::Failure::failed);
    EXPECT_FALSE(QFileInfo::exists(DenoisedCache::url(photo)));

    AIDenoiser identity(network(OnnxTestModels::identity()));
    EXPECT_EQ(failureOf([&] { identity.denoise(dir.filePath("missing.jpg"), {}, 0); }), AIDenoiser::Failure::cannotRead);
    std::vector<double> seen;
    identity.denoise(photo, [&](double f) { seen.push_back(f); }, 0);
    // 96 x 64 fits in one tile, hence a single progress call.
    EXPECT_EQ(seen, std::vector<double>{1.0});
    const auto stored = DenoisedCache::image(photo, 96, 64);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 96);
    DenoisedCache::remove(photo);
}

// The network shipped with the app.
TEST(AIDenoiser, ShippedModelLoadsAndRemovesNoise) {
    const auto path = ResourceLookup::path("Denoiser.onnx");
    ASSERT_TRUE(path);
    const auto model = NeuralNetwork::load(*path);
    ASSERT_EQ(model->info().inputs.size(), 1u);
    EXPECT_EQ(model->info().inputs[0].name, "noisy");
    EXPECT_EQ(model->info().inputs[0].shape, (std::vector<std::int64_t>{1, 3, 512, 512}));
    ASSERT_EQ(model->info().outputs.size(), 1u);
    EXPECT_EQ(model->info().outputs[0].name, "clean");

    // A smooth tile with noise added in the display-referred range the network works in, spread over
    // neighbouring pixels as a demosaic spreads it.
    const Image clean = opaqueImage(448, 448, [](int x, int y, int c) {
        return 0.3f + 0.2f * std::sin(float(x) / 40 + float(c)) * std::cos(float(y) / 55);
    });
    std::mt19937 rng(3);
    std::normal_distribution<float> normal(0, 0.1f);
    // Two pixels larger than the tile, because the 3 x 3 kernel below reads up to column and row
    // 447 + 2 = 449.
    const Image white = makeImage(450, 450, [&](int, int, int) { return normal(rng); });
    Image noisy = clean;
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 448; ++x)
            for (int c = 0; c < 3; ++c) {
                // The weights 1 2 1, 2 4 2, 1 2 1 over 16 keep the mean but shrink the spread by 6
                // / 16, so 0.1 becomes about 0.0375.
                float n = 0;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx) n += float((dx == 1 ? 2 : 1) * (dy == 1 ? 2 : 1)) / 16 * white.pixel(x + dx, y + dy)[c];
                noisy.mutablePixel(x, y)[c] = std::clamp(clean.pixel(x, y)[c] + n, 0.0f, 1.0f);
            }
    // Peak signal-to-noise ratio in decibels for a peak of 1. Alpha, the fourth float of a pixel,
    // is skipped, which is why the sum is divided by three values per pixel.
    const auto psnr = [&](const Image& a) {
        double sum = 0;
        for (std::size_t i = 0; i < a.floatCount(); ++i)
            if (i % 4 != 3) sum += std::pow(double(a.data()[i]) - clean.data()[i], 2);
        return 10 * std::log10(1 / (sum / (a.pixelCount() * 3)));
    };
    AIDenoiser denoiser(model);
    const Image out = denoiser.runTiles(noisy, {}, 1);
    // Three decibels more means that the mean squared error is about halved.
    EXPECT_GT(psnr(out), psnr(noisy) + 3) << psnr(noisy);
}
