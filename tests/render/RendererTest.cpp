#include "render/Renderer.h"

#include "EntryTestSupport.h"
#include "analysis/DenoisedCache.h"
#include "fixtures/FixtureImages.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/RawColor.h"
#include "imaging/ColorSpace.h"
#include "imaging/Warp.h"
#include "render/AdjustmentChain.h"
#include "render/PhotoSource.h"
#include "render/PreviewCache.h"
#include "render/RenderContext.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace lumivale {
namespace {

using entrytest::sameBytes;
using entrytest::withThreads;

class RendererTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::shared_ptr<PhotoSource> jpeg(int width = 96, int height = 64) {
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(++count));
        EXPECT_TRUE(fixtures::writeJPEG(path, width, height));
        return PhotoSource::open(path);
    }

    // A small noisy RAW by default.
    std::shared_ptr<PhotoSource> dng(std::optional<fixtures::DngOptions> given = std::nullopt) {
        const QString path = dir.filePath(QStringLiteral("photo%1.dng").arg(++count));
        fixtures::DngOptions options;
        options.width = 240;
        options.height = 160;
        options.noise = 0.01;
        if (given) options = *given;
        EXPECT_TRUE(fixtures::writeDNG(path, options));
        return PhotoSource::open(path);
    }

    QTemporaryDir dir;
    int count = 0;
};

// A recipe that touches every part of a render: decode, early and late chain stages, geometry and the
// post-crop effects.
EditRecipe busyRecipe() {
    EditRecipe r;
    r.whiteBalance.temperature = 12;
    r.tone.exposure = 0.4;
    r.tone.contrast = 20;
    r.color.vibrance = 15;
    r.detail.denoise = 30;
    r.detail.sharpen = 40;
    r.effects.vignette = -40;
    r.effects.grain = 35;
    r.effects.grainRoughness = 80;
    r.geometry.straighten = 3.5;
    r.geometry.crop = {0.1, 0.05, 0.8, 0.85};
    return r;
}

TEST_F(RendererTest, GivesNothingWhenTheDecodeGivesNothing) {
    const auto source = jpeg();
    ASSERT_TRUE(source);
    QFile file(source->url());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a picture any more");
    file.close();
    EXPECT_FALSE(Renderer::render(*source, EditRecipe{}, GeometryMode::final, std::nullopt, 1.0));
    PreviewCache cache;
    EXPECT_FALSE(Renderer::render(*source, EditRecipe{}, GeometryMode::final, std::nullopt, 1.0, cache));
}

TEST_F(RendererTest, ModesStopAtTheirStage) {
    const auto source = jpeg(96, 64);
    ASSERT_TRUE(source);
    EditRecipe r;
    r.geometry.quarterTurns = 1;
    r.geometry.crop = {0.25, 0.25, 0.5, 0.5};
    r.effects.vignette = -60;
    const auto uncropped = Renderer::render(*source, r, GeometryMode::uncropped, std::nullopt, 1.0);
    const auto frame = Renderer::render(*source, r, GeometryMode::cropFrame, std::nullopt, 1.0);
    const auto final = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 1.0);
    ASSERT_TRUE(uncropped && frame && final);
    EXPECT_EQ(uncropped->extent(), (Extent{0, 0, 96, 64})); // no turn
    // The full turned frame, without vignette: exactly the turned uncropped image.
    EXPECT_TRUE(sameBytes(*frame, imaging::rotateQuarterTurns(*uncropped, 1)));
    EXPECT_EQ(final->extent(), (Extent{0, 0, 32, 48}));
}

TEST_F(RendererTest, SameBytesOnEveryRenderWithOneOrEightThreadsAndWithTheCache) {
    const auto source = dng();
    ASSERT_TRUE(source);
    const EditRecipe r = busyRecipe();
    const auto once = withThreads(1, [&] { return Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5); });
    const auto again = withThreads(8, [&] { return Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5); });
    ASSERT_TRUE(once && again);
    EXPECT_TRUE(sameBytes(*once, *again));

    PreviewCache cache;
    const auto cold = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5, cache);
    const auto warm = withThreads(2, [&] { return Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5, cache); });
    ASSERT_TRUE(cold && warm);
    EXPECT_TRUE(sameBytes(*once, *cold));
    EXPECT_TRUE(sameBytes(*once, *warm));

    // A later slider moved: the cached start serves, and the bytes still match a fresh render.
    EditRecipe moved = r;
    moved.tone.contrast = -35;
    const auto viaCache = Renderer::render(*source, moved, GeometryMode::final, std::nullopt, 0.5, cache);
    const auto fresh = Renderer::render(*source, moved, GeometryMode::final, std::nullopt, 0.5);
    ASSERT_TRUE(viaCache && fresh);
    EXPECT_TRUE(sameBytes(*viaCache, *fresh));
    EXPECT_FALSE(sameBytes(*viaCache, *once));
}

// The image after the spatial stages before the colour tables is kept beside the cached start: a slider
// from the tone curve on restarts from it, one those stages read does not, and either way the bytes are
// those of a fresh render. RAW and bitmap sources alike (a bitmap's white balance runs in that part).
TEST_F(RendererTest, KeptSpatialStagesServeOnlyWhileTheirInputsHold) {
    for (const auto& source : {dng(), jpeg(120, 80)}) {
        ASSERT_TRUE(source);
        EditRecipe r;
        r.whiteBalance.temperature = 15;
        r.tone.highlights = -50;
        r.tone.shadows = 40;
        r.effects.dehaze = 25;
        r.spots = {Spot{0.3, 0.4, 0.05, 0.6, 0.5}};
        r.tone.contrast = 10;
        PreviewCache cache;
        const auto check = [&](const EditRecipe& recipe, const char* what) {
            const auto viaCache = Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, 0.5, cache);
            const auto fresh = Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, 0.5);
            if (!viaCache || !fresh) {
                ADD_FAILURE() << what;
                return Image();
            }
            EXPECT_TRUE(sameBytes(*viaCache, *fresh)) << what;
            return *viaCache;
        };
        const Image first = check(r, "first");
        r.tone.contrast = 45;
        const Image contrast = check(r, "contrast");
        EXPECT_FALSE(sameBytes(first, contrast));
        r.tone.highlights = -10;
        check(r, "highlights");
        r.spots[0].x = 0.7;
        check(r, "spot");
        r.effects.dehaze = 5;
        check(r, "dehaze");
        r.look = QStringLiteral("Vivid");
        check(r, "look");
        r.whiteBalance.tint = 20;
        check(r, "tint");
        r.tone.exposure = 0.3;
        check(r, "exposure");
    }
}

TEST_F(RendererTest, PreviewCacheSkipsTheDecodeOnlyWhileItsInputsHold) {
    const auto source = dng();
    ASSERT_TRUE(source);
    PreviewCache cache;
    EditRecipe r;
    r.tone.contrast = 10;
    ASSERT_TRUE(Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.25, cache));
    const QString first = source->recentRawKeys().front();

    // Another decode (outside the cache) puts its key in front.
    EditRecipe warmer = r;
    warmer.whiteBalance.temperature = 30;
    ASSERT_TRUE(Renderer::render(*source, warmer, GeometryMode::final, std::nullopt, 0.25));
    const QString second = source->recentRawKeys().front();
    ASSERT_NE(second, first);

    // A change after the first steps: no decode at all, so the key order stays.
    r.tone.contrast = 40;
    r.effects.grain = 20;
    ASSERT_TRUE(Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.25, cache));
    EXPECT_EQ(source->recentRawKeys().front(), second);

    // Exposure is a decode setting of a RAW file: decoded again.
    r.tone.exposure = 0.5;
    ASSERT_TRUE(Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.25, cache));
    EXPECT_NE(source->recentRawKeys().front(), first);
    EXPECT_NE(source->recentRawKeys().front(), second);
    r.tone.exposure = 0;
    ASSERT_TRUE(Renderer::render(*source, warmer, GeometryMode::final, std::nullopt, 0.25));
    ASSERT_TRUE(Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.25, cache)); // still kept
    EXPECT_EQ(source->recentRawKeys().front(), second);

    // Clearing the image context's caches makes the kept start stale.
    RenderContext::ciContext().clearCaches();
    ASSERT_TRUE(Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.25, cache));
    EXPECT_EQ(source->recentRawKeys().front(), first);
}

// Highlights and shadows mix in other exposures of the RAW decode. While the chain holds that decode as it
// came they are worked out from its values, with no decode again; the result matches the one made from
// real decodes, clamped exposures included. Lens corrections or noise reduction first: decoded again.
TEST_F(RendererTest, RecoveryWorksOutOtherExposuresOfAnUntouchedDecode) {
    fixtures::DngOptions options;
    options.width = 240;
    options.height = 160;
    options.noise = 0.01;
    options.exposure = 1.0; // whites at the clipping point, where the tone curve bends most
    struct Case {
        const char* name;
        double exposure;
        double denoise = 0, vignette = 0;
        int decodes; // keys the render leaves among the source's recent decodes
    };
    for (const Case& c : {Case{"brightened", 0.6, 0, 0, 1}, Case{"darkened", -3, 0, 0, 1},
                          Case{"at the decoder's limit", 15.5, 0, 0, 1}, Case{"denoised", 0.6, 30, 0, 3},
                          Case{"lens vignette", 0.6, 0, 40, 3}}) {
        const auto source = dng(options);
        ASSERT_TRUE(source);
        EditRecipe r;
        r.tone.exposure = c.exposure;
        r.tone.highlights = -60;
        r.tone.shadows = 50;
        r.tone.contrast = 10;
        r.detail.denoise = c.denoise;
        r.detail.lensVignette = c.vignette;
        const double scale = 0.5;
        const auto rendered = Renderer::render(*source, r, GeometryMode::uncropped, std::nullopt, scale);
        ASSERT_TRUE(rendered) << c.name;
        EXPECT_EQ(source->recentRawKeys().size(), c.decodes) << c.name;

        const auto decoded = source->image(r, scale);
        ASSERT_TRUE(decoded);
        const Renderer::ExposureDecoder decodes = [&](double offset) { return source->image(r, scale, offset); };
        const double resolution = double(std::max(decoded->width(), decoded->height())) /
                                  std::max(source->orientedSize().width, source->orientedSize().height);
        const Image expected = imaging::moveToOrigin(Renderer::applyAdjustments(
            *decoded, r, true, decodes, Renderer::ToneFunction{}, resolution, std::nullopt, source.get()));
        ASSERT_EQ(rendered->extent(), expected.extent()) << c.name;
        float worst = 0;
        for (std::size_t i = 0; i < expected.floatCount(); ++i)
            worst = std::max(worst, std::fabs(rendered->data()[i] - expected.data()[i]));
        EXPECT_LE(worst, 1e-4f) << c.name;
    }
}

TEST_F(RendererTest, AIDenoiseWithoutACachedResultFallsBackToTheOwnNoiseReduction) {
    const auto source = jpeg(120, 80);
    ASSERT_TRUE(source);
    const auto renderWith = [&](double aiDenoise, double denoise) {
        EditRecipe r;
        r.detail.aiDenoise = aiDenoise;
        r.detail.denoise = denoise;
        return Renderer::render(*source, r, GeometryMode::final, std::nullopt, 1.0);
    };
    const auto substitute = renderWith(40, 0);
    const auto own22 = renderWith(0, 22);
    const auto plain = renderWith(0, 0);
    ASSERT_TRUE(substitute && own22 && plain);
    EXPECT_TRUE(sameBytes(*substitute, *own22));
    EXPECT_FALSE(sameBytes(*own22, *plain));
    const auto kept = renderWith(40, 10);
    const auto own10 = renderWith(0, 10);
    ASSERT_TRUE(kept && own10);
    EXPECT_TRUE(sameBytes(*kept, *own10));
}

TEST_F(RendererTest, AIDenoiseReturnsPartOfTheOwnGrainBelowFullStrength) {
    const auto source = jpeg(120, 80);
    ASSERT_TRUE(source);
    const auto base = source->image(EditRecipe{}, 1.0, 0);
    ASSERT_TRUE(base);
    EXPECT_FALSE(Renderer::aiDenoiseStage(*source, *base, 1.0, 50)); // nothing cached yet

    DenoisedCache::store(entrytest::constantImage(120, 80, 0.3f, 0.3f, 0.3f), source->url());
    const auto clean = Renderer::aiDenoiseStage(*source, *base, 1.0, 100);
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->extent(), base->extent());
    const auto close = Renderer::aiDenoiseStage(*source, *base, 1.0, 99.5);
    ASSERT_TRUE(close);
    EXPECT_TRUE(sameBytes(*clean, *close));

    // The returned grain is amount x the luminance-weighted difference between the photo and the clean one.
    const struct {
        double strength, amount;
    } cases[] = {{50, 0.5}, {99.4, 0.006}, {10, 0.9}};
    for (const auto& c : cases) {
        const auto out = Renderer::aiDenoiseStage(*source, *base, 1.0, c.strength);
        ASSERT_TRUE(out);
        int checked = 0;
        for (int y = 0; y < 80; y += 7)
            for (int x = 0; x < 120; x += 5) {
                const float* p = clean->pixel(x, y);
                const float* o = base->pixel(x, y);
                const double g = 0.25 * (imaging::srgbEncode(o[0]) - p[0]) + 0.5 * (imaging::srgbEncode(o[1]) - p[1]) +
                                 0.25 * (imaging::srgbEncode(o[2]) - p[2]);
                if (std::fabs(g) < 0.05) continue;
                ++checked;
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR((out->pixel(x, y)[ch] - p[ch]) / g, c.amount, 2e-4) << c.strength;
                EXPECT_EQ(out->pixel(x, y)[3], 1.0f);
            }
        EXPECT_GT(checked, 20);
    }

    // The render swaps the denoised image in: the neutral render is the stage's output in linear light.
    EditRecipe r;
    r.detail.aiDenoise = 100;
    const auto rendered = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 1.0);
    ASSERT_TRUE(rendered);
    EXPECT_NEAR(rendered->pixel(60, 40)[1], imaging::srgbDecode(clean->pixel(60, 40)[1]), 1e-6);
    DenoisedCache::remove(source->url());
}

// The decoder's curve is known: another exposure of the denoised picture is the decoder's curve of the
// light times the gain, worked out from the picture's values, not a doubling of them.
TEST_F(RendererTest, AIDenoisedRawIsReExposedThroughTheDecodersCurve) {
    const auto source = dng(fixtures::DngOptions{});
    ASSERT_TRUE(source);
    const auto base = source->image(EditRecipe{}, 1.0, 0);
    ASSERT_TRUE(base);
    DenoisedCache::store(entrytest::makeImage(base->width(), base->height(), [](int x, int y, int c) {
                             return c == 3 ? 1.0f : float(0.05 + 0.8 * x / 600.0 + 0.01 * (y % 3));
                         }),
                         source->url());
    const auto stage = Renderer::aiDenoiseStage(*source, *base, 1.0, 100);
    ASSERT_TRUE(stage);
    const Image linear = imaging::sRGBToLinearToneCurve(*stage);

    EditRecipe r;
    r.detail.aiDenoise = 100;
    const auto still = Renderer::render(*source, r, GeometryMode::uncropped, std::nullopt, 1.0);
    ASSERT_TRUE(still);
    EXPECT_TRUE(sameBytes(*still, linear)); // no exposure: no tone function, nothing else runs

    r.tone.exposure = 1;
    const auto brighter = Renderer::render(*source, r, GeometryMode::uncropped, std::nullopt, 1.0);
    ASSERT_TRUE(brighter);
    for (int x : {20, 150, 300, 500}) {
        EXPECT_NEAR(brighter->pixel(x, 200)[1], RawColor::boostCurveTimes(linear.pixel(x, 200)[1], 2), 1e-5) << x;
        EXPECT_GT(std::fabs(brighter->pixel(x, 200)[1] - 2 * linear.pixel(x, 200)[1]), 1e-3) << x;
    }
    DenoisedCache::remove(source->url());
}

// The denoised image stands in for the decode: re-exposed, it keeps the decode's tones and the highlight
// headroom above white. With a denoiser that changes nothing (its result is the decode, clipped to white
// as the cache keeps it), the brightest tenth of the render sits where the decode puts it.
TEST_F(RendererTest, AIDenoisedRawKeepsTheDecodesTonesAndHighlights) {
    // A smooth warm ramp up to two and a half times the scene's white, so the brightest part clips at the
    // sensor and the decode holds values above 1; smooth, so sharpening hardly moves it.
    fixtures::DngOptions options;
    options.width = 240;
    options.height = 160;
    options.scene = entrytest::makeImage(240, 160, [](int x, int, int c) {
        const float tint[4] = {1.0f, 0.75f, 0.45f, 1.0f};
        return c == 3 ? 1.0f : float(tint[c] * (0.02 + 2.5 * std::pow(x / 239.0, 2)));
    });
    const auto source = dng(options);
    ASSERT_TRUE(source);
    const auto plain = source->baseImage(1.0, 0);
    ASSERT_TRUE(plain);
    float top = 0;
    for (int y = 0; y < plain->height(); ++y)
        for (int x = 0; x < plain->width(); ++x) top = std::max(top, plain->pixel(x, y)[1]);
    ASSERT_GT(top, 1.01f);
    DenoisedCache::store(*plain, source->url());

    const auto brightestTenth = [](const Image& image) {
        std::vector<float> lum;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const float* p = image.pixel(x, y);
                lum.push_back(0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]);
            }
        std::sort(lum.begin(), lum.end(), std::greater<float>());
        const std::size_t n = lum.size() / 10;
        return std::accumulate(lum.begin(), lum.begin() + std::ptrdiff_t(n), 0.0) / double(n);
    };
    for (double exposure : {-2.0, 1.0, 0.0}) {
        EditRecipe r;
        r.tone.exposure = exposure;
        const auto decoded = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 1.0);
        r.detail.aiDenoise = 100;
        const auto denoised = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 1.0);
        ASSERT_TRUE(decoded && denoised);
        const double want = brightestTenth(*decoded), got = brightestTenth(*denoised);
        EXPECT_NEAR(got / want, 1.0, 0.01) << "exposure " << exposure << ": " << got << " for " << want;
    }
    DenoisedCache::remove(source->url());
}

// The AI-denoised start of the chain reads neither white balance nor exposure: a drag of either renders
// from the kept start, with no decode, and gives what a render without the cache gives.
TEST_F(RendererTest, AIDenoisedStartOutlastsExposureAndWhiteBalanceChanges) {
    const auto source = dng(fixtures::DngOptions{});
    ASSERT_TRUE(source);
    const auto base = source->image(EditRecipe{}, 0.5, 0);
    ASSERT_TRUE(base);
    DenoisedCache::store(*base, source->url());
    PreviewCache cache;
    EditRecipe r;
    r.detail.aiDenoise = 85;
    ASSERT_TRUE(Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5, cache));
    EditRecipe other;
    other.whiteBalance.temperature = -40;
    ASSERT_TRUE(Renderer::render(*source, other, GeometryMode::final, std::nullopt, 0.5)); // a decode outside
    const QString outside = source->recentRawKeys().front();
    const struct {
        double exposure, temperature;
    } steps[] = {{0.7, 0}, {-1.3, 0}, {-1.3, 25}, {0.2, -10}};
    for (const auto& step : steps) {
        r.tone.exposure = step.exposure;
        r.whiteBalance.temperature = step.temperature;
        const auto kept = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5, cache);
        EXPECT_EQ(source->recentRawKeys().front(), outside) << step.exposure << " " << step.temperature;
        const auto fresh = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5);
        ASSERT_TRUE(kept && fresh);
        EXPECT_TRUE(sameBytes(*kept, *fresh)) << step.exposure << " " << step.temperature;
        ASSERT_TRUE(Renderer::render(*source, other, GeometryMode::final, std::nullopt, 0.5));
    }
    DenoisedCache::remove(source->url());
}

// The stage's strength-free parts are made once per scale; a lower rung while a drag runs reduces those of
// the full rung instead of reading again, and keeps nothing that would push them out.
TEST_F(RendererTest, AIDenoisedPartsAreKeptPerScaleAndALowerRungReducesThem) {
    const auto source = dng(fixtures::DngOptions{});
    ASSERT_TRUE(source);
    const auto base = source->baseImage(1, 0);
    ASSERT_TRUE(base);
    DenoisedCache::store(*base, source->url());
    PreviewCache cache;
    const auto keyAt = [&](double scale) {
        PreviewCache::Key key;
        key.source = source.get();
        key.path = source->url();
        key.scale = scale;
        key.generation = RenderContext::ciContext().generation();
        return key;
    };
    EditRecipe r;
    r.detail.aiDenoise = 85;
    const auto full = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5, cache);
    ASSERT_TRUE(full);
    ASSERT_TRUE(cache.findDenoised(keyAt(0.5)));
    // Another strength starts from the kept parts and gives what a render without the cache gives.
    r.detail.aiDenoise = 40;
    const auto weaker = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5, cache);
    const auto fresh = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.5);
    ASSERT_TRUE(weaker && fresh);
    EXPECT_TRUE(sameBytes(*weaker, *fresh));

    const auto lower = Renderer::render(*source, r, GeometryMode::final, std::nullopt, 0.25, cache);
    ASSERT_TRUE(lower);
    EXPECT_NEAR(lower->width(), full->width() / 2.0, 1);
    EXPECT_NEAR(lower->height(), full->height() / 2.0, 1);
    EXPECT_FALSE(cache.findDenoised(keyAt(0.25)));
    EXPECT_TRUE(cache.findDenoised(keyAt(0.5)));
    DenoisedCache::remove(source->url());
}

TEST(ClippingOverlay, PaintsClippedPixels) {
    const struct {
        float in[3];
        bool highlights, shadows;
        float out[3];
    } cases[] = {
        {{1, 1, 1}, true, true, {1.0f, 0.05f, 0.05f}},
        {{0, 0, 0}, true, true, {0.1f, 0.35f, 1.0f}},
        {{0.5f, 0.2f, 0.1f}, true, true, {0.5f, 0.2f, 0.1f}},
        {{0.2f, 0.9995f, 0.1f}, true, false, {1.0f, 0.05f, 0.05f}},
        {{1, 1, 1}, false, true, {1, 1, 1}},
        {{0.0004f, 0, 0}, false, true, {0.1f, 0.35f, 1.0f}},
        {{0, 0, 0}, true, false, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Image in = entrytest::constantImage(2, 2, c.in[0], c.in[1], c.in[2]);
        const Image out = Renderer::clippingOverlay(in, c.highlights, c.shadows);
        for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out.pixel(1, 1)[ch], c.out[ch]) << c.in[0] << " " << c.in[1];
        EXPECT_EQ(out.pixel(1, 1)[3], 1.0f);
    }
}

} // namespace
} // namespace lumivale
