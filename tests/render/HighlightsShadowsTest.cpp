/*
 * Checks Renderer::recoverHighlightsShadows, which mixes darker or brighter versions of an image
 * into its bright and dark tones. The sign of a slider picks the exposure offset, and its size,
 * together with the blurred luminance around a pixel, sets the share. An alternate comes from the
 * decoder if it delivers one, else from the tone function, else from a plain gain on the input.
 * The shadows are mixed first and the highlights over them. The variant for a part must give the
 * same bytes as the matching area of the whole.
 */
#include "render/HighlightsShadows.h"

#include "SpatialTestImages.h"
#include "imaging/Warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace lumivale {
namespace {

using namespace spatialtest;

// The weights of the alternate exposures, straight from their definitions (y is the local luminance).
double shadowWeight(double luminance, double slider) {
    // The ratio reaches 1 at an encoded value of 0.55, a luminance of about 0.27, and shadows have
    // no weight from there up.
    const double v = std::clamp(std::pow(luminance, 1 / 2.2) / 0.55, 0.0, 1.0);
    // The smooth step is inverted, so black gets the most: 0.55 at a slider of 100. Using the
    // magnitude gives -40 the same weight as 40.
    return std::clamp((1 - v * v * (3 - 2 * v)) * std::fabs(slider) / 100 * 0.55, 0.0, 1.0);
}
double highlightWeight(double luminance, double slider) {
    // The weight starts at an encoded 0.45, a luminance of about 0.17, so the two ranges overlap
    // between 0.17 and 0.27.
    const double v = std::clamp((std::pow(luminance, 1 / 2.2) - 0.45) / 0.55, 0.0, 1.0);
    return std::clamp(v * v * (3 - 2 * v) * std::fabs(slider) / 100 * 0.65, 0.0, 1.0);
}

// Records the exposure offsets asked for and answers with a flat image of the given value.
struct RecordingDecoder {
    std::vector<double> asked;
    // The area the answer covers; it may be smaller than the image under test.
    Extent extent;
    float value = 0.9f;
    Renderer::ExposureDecoder function() {
        // The returned function holds a pointer to this object, which therefore has to outlive it.
        return [this](double ev) -> std::optional<Image> {
            asked.push_back(ev);
            Image out = constantImage(extent.width, extent.height, value, value, value);
            out.setOrigin(extent.x, extent.y);
            return out;
        };
    }
};

// Without a decoder and a tone function both are empty, which leads to the plain gain.
Image recovered(const Image& image, double highlights, double shadows, const Renderer::ExposureDecoder& decoder = {},
                const Renderer::ToneFunction& tone = {}) {
    return Renderer::recoverHighlightsShadows(image, decoder, EditRecipe{}, tone, highlights, shadows);
}

TEST(HighlightsShadows, NeutralSlidersDecodeNothing) {
    const Image image = asymmetricImage(20, 10);
    RecordingDecoder decoder{{}, image.extent()};
    const Image out = recovered(image, 0, 0, decoder.function());
    // The same buffer comes back, so neutral sliders cost no copy.
    EXPECT_EQ(out.data(), image.data());
    EXPECT_TRUE(decoder.asked.empty());
}

TEST(HighlightsShadows, ShadowsMixADecodedBrighterExposureIntoTheDarkTones) {
    const float dark = 0.002f;
    const Image image = constantImage(40, 30, dark, dark, dark);
    RecordingDecoder decoder{{}, image.extent(), 0.5f};
    const Image out = recovered(image, 0, 40, decoder.function());
    // Exactly one request: the highlights slider is 0 and asks for nothing.
    ASSERT_EQ(decoder.asked, std::vector<double>{2.0});
    const double m = shadowWeight(dark, 40);
    // The limit is 0.4 x 0.55 = 0.22 for pure black; a luminance of 0.002 comes to about 0.213.
    EXPECT_LE(m, 0.22);
    EXPECT_GT(m, 0.2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out.pixel(20, 15)[k], dark + (0.5 - dark) * m, 2e-4);
}

TEST(HighlightsShadows, WithoutADecoderTheInputIsExposedByGain) {
    const Image image = opaqueImage(40, 30, [](int x, int, int) { return x < 20 ? 0.01f : 0.02f; });
    const Image out = recovered(image, 0, -40);
    // Flat far from the step: the local luminance equals the pixel.
    const double m = shadowWeight(0.01, -40);
    // Negative shadows darken by 1.5 stops, so 0.01 becomes about 0.0035.
    const double alternate = 0.01 * std::pow(2.0, -1.5);
    EXPECT_NEAR(out.pixel(2, 15)[0], 0.01 + (alternate - 0.01) * m, 2e-5);
}

TEST(HighlightsShadows, ToneFunctionStandsInWhenTheDecoderGivesNothing) {
    const Image image = constantImage(30, 20, 0.8f, 0.8f, 0.8f);
    std::vector<double> asked;
    Renderer::ExposureDecoder nothing = [&](double ev) -> std::optional<Image> {
        asked.push_back(ev);
        return std::nullopt;
    };
    std::vector<double> toned;
    Renderer::ToneFunction tone = [&](const Image& input, double ev) -> std::optional<Image> {
        toned.push_back(ev);
        // The tone function gets the input's own buffer, not a copy or a partly mixed result.
        EXPECT_EQ(input.data(), image.data());
        return constantImage(30, 20, 0.3f, 0.3f, 0.3f);
    };
    const Image out = recovered(image, -70, 0, nothing, tone);
    // The decoder is asked first, and the tone function then gets the same offset.
    EXPECT_EQ(asked, std::vector<double>{-2.0});
    EXPECT_EQ(toned, std::vector<double>{-2.0});
    const double m = highlightWeight(0.8, -70);
    // The weight is about 0.42, so the pixel moves from 0.8 to about 0.59, far more than the
    // tolerance.
    EXPECT_GT(m, 0.2);
    EXPECT_NEAR(out.pixel(15, 10)[1], 0.8 + (0.3 - 0.8) * m, 1e-4);
}

TEST(HighlightsShadows, BothAlternatesComeFromTheInputAndHighlightsGoOverShadows) {
    // A dark half and a bright half; both sliders at 100.
    const Image image = opaqueImage(64, 32, [](int x, int, int) { return x < 32 ? 0.01f : 0.7f; });
    RecordingDecoder decoder{{}, image.extent(), 0.4f};
    const Image out = recovered(image, 100, 100, decoder.function());
    // The shadows' offset of 2 is requested before the highlights' offset of 1. A slider of 40
    // asked for 2 as well, so its size changes the weight and not the exposure.
    EXPECT_EQ(decoder.asked, (std::vector<double>{2.0, 1.0}));
    for (int x : {2, 61}) {
        const double lum = image.pixel(x, 16)[0];
        const double afterShadows = lum + (0.4 - lum) * shadowWeight(lum, 100);
        // The highlight weight uses the luminance of the input, not of the result after the
        // shadows.
        const double expected = afterShadows + (0.4 - afterShadows) * highlightWeight(lum, 100);
        EXPECT_NEAR(out.pixel(x, 16)[0], expected, 1e-3) << x;
    }
}

TEST(HighlightsShadows, SlidersBeyond100SaturateTheWeights) {
    // Shadows 250: the darkest tones take the alternate completely.
    const Image black = constantImage(20, 20, 0, 0, 0);
    RecordingDecoder decoder{{}, black.extent(), 0.25f};
    // 2.5 x 0.55 = 1.375 is limited to 1; unlimited, the mix would overshoot the alternate's 0.25.
    const Image out = recovered(black, 0, 250, decoder.function());
    EXPECT_NEAR(out.pixel(10, 10)[2], 0.25f, 1e-6);
}

TEST(HighlightsShadows, AnAlternateThatCoversPartOfTheImageChangesOnlyThatPart) {
    const Image image = constantImage(40, 20, 0.01f, 0.01f, 0.01f);
    // Covers columns 0 to 19 of the 40.
    RecordingDecoder decoder{{}, Extent{0, 0, 20, 20}, 0.5f};
    const Image out = recovered(image, 0, 60, decoder.function());
    EXPECT_GT(out.pixel(5, 10)[0], 0.05f);
    // Exact equality: where the alternate has no pixels, the input passes through untouched.
    EXPECT_EQ(out.pixel(30, 10)[0], 0.01f);
}

TEST(HighlightsShadows, LocalLuminanceIsBlurredWithTheImage) {
    // A single dark pixel in bright surroundings takes the weight of its bright neighbourhood (about
    // nothing for shadows), not the full weight of its own darkness.
    Image image = constantImage(100, 100, 0.6f, 0.6f, 0.6f);
    float* p = image.mutablePixel(50, 50);
    p[0] = p[1] = p[2] = 0.001f;
    const Image out = recovered(image, 0, 100);
    // Weighted by its own darkness, the pixel would take about 0.54 of a version four times as
    // bright and rise to about 0.0026, outside the tolerance.
    EXPECT_NEAR(out.pixel(50, 50)[0], 0.001f, 1e-4);
}

TEST(HighlightsShadows, SlidersThatAreNotNumbersMixNothing) {
    const Image image = asymmetricImage(20, 10);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(sameBytes(recovered(image, nan, nan), image));
    // A slider that is not a number acts as 0 and does not disturb the other one.
    EXPECT_TRUE(sameBytes(recovered(image, 30, nan), recovered(image, 30, 0)));
    // Infinite sliders act as very large ones: every weight saturates, nothing becomes NaN.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(sameBytes(recovered(image, -inf, inf), recovered(image, -1e9, 1e9)));
    EXPECT_TRUE(allFinite(recovered(image, -inf, inf)));
}

// Worked out over a part, the recovery gives that part of the whole recovery's pixels, alternates decoded or
// made by gain, the local luminance still from the whole image; only the part is asked of the decoder.
TEST(HighlightsShadows, APartIsThatPartOfTheWholeRecovery) {
    Image image = asymmetricImage(120, 80);
    // With this origin the image spans columns 4 to 123 and rows 6 to 85, so mixing up local and
    // absolute positions would shift the result.
    image.setOrigin(4, 6);
    const auto alternate = [](double ev) {
        // Larger than the image on every side but placed at its own origin, so alternates must be
        // lined up by position and not by index.
        Image a = asymmetricImage(200, 150);
        float* p = a.mutableData();
        for (std::size_t i = 0; i < a.floatCount(); ++i) p[i] *= float(std::exp2(ev));
        return a;
    };
    const Renderer::ExposureDecoder wholeDecoder = [&](double ev) { return std::optional<Image>(alternate(ev)); };
    std::vector<Extent> asked;
    const Renderer::PartExposureDecoder partDecoder = [&](double ev, const Extent& part) {
        asked.push_back(part);
        return std::optional<Image>(imaging::crop(alternate(ev), part));
    };
    struct Case {
        const char* name;
        // kept is the part cut to the image. In the second case columns 90 to 189 end at 123,
        // leaving 34, and rows -10 to 29 start at 6, leaving 24.
        Extent part, kept;
        bool decoded;
    } cases[] = {
        {"inside, decoded", {30, 20, 50, 40}, {30, 20, 50, 40}, true},
        {"over an edge, decoded", {90, -10, 100, 40}, {90, 6, 34, 24}, true},
        {"inside, by gain", {30, 20, 50, 40}, {30, 20, 50, 40}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        const Image whole = Renderer::recoverHighlightsShadows(image, c.decoded ? wholeDecoder : Renderer::ExposureDecoder{},
                                                               EditRecipe{}, {}, -60, 45);
        const Image part = Renderer::recoverHighlightsShadowsPart(
            image, c.part, c.decoded ? partDecoder : Renderer::PartExposureDecoder{}, EditRecipe{}, -60, 45);
        EXPECT_TRUE(sameBytes(part, imaging::crop(whole, c.kept)));
        // One request for each slider, both for the cut part; the gain route makes none.
        const std::vector<Extent> expected = c.decoded ? std::vector<Extent>(2, c.kept) : std::vector<Extent>();
        EXPECT_EQ(asked, expected);
    }
    // Column 200 lies beyond the image's last column, 123, so nothing is left and the result is
    // empty.
    EXPECT_TRUE(Renderer::recoverHighlightsShadowsPart(image, {200, 0, 10, 10}, partDecoder, EditRecipe{}, -60, 45)
                    .isEmpty());
}

} // namespace
} // namespace lumivale
