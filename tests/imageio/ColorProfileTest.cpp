/*
 * Checks two conversions at the edges of the pixel pipeline: from a file's profile into linear
 * working light, and from there to sRGB codes for the screen. The first is compared with an
 * equivalent transform built directly in lcms. The second is compared with the 8-bit writer, so
 * both outputs must round, clip and treat NaN alike. A few codes worked out by hand at the end
 * anchor the pair, which could otherwise agree on a wrong answer.
 */
#include "fixtures/FixtureImages.h"
#include "imageio/ColorProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace lumivale;

// The row converter takes a shortcut for matrix-shaper profiles; it must agree with lcms's own float
// transform to the working space (linear light, sRGB primaries), inside 0..1 and beyond it.
TEST(ColorProfile, RowConverterAgreesWithLcms) {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE srgb{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE working = cmsCreateRGBProfile(&white, &srgb, curves);
    // One curve serves all three channels, so it is freed once. The profile holds its own copy by
    // now.
    cmsFreeToneCurve(linear);

    for (const QByteArray& icc : {fixtures::wideGamutProfile(), ColorProfile::displayP3Profile()}) {
        const auto convert = ColorProfile::rowConverter(icc);
        ASSERT_TRUE(convert);
        cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        // Float formats on both sides keep values outside 0..1 instead of clipping them, which the
        // comparison needs.
        cmsHTRANSFORM reference = cmsCreateTransform(source, TYPE_RGBA_FLT, working, TYPE_RGBA_FLT,
                                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        for (float top : {1.0f, 1.5f}) { // a row with a value above 1 takes the exact path
            std::vector<float> ours;
            for (int i = 0; i <= 20; ++i)
                for (float other : {0.0f, 0.37f, top}) ours.insert(ours.end(), {i / 20.0f, other, 1 - i / 20.0f, 0.5f});
            // Copied before the conversion, because both converters overwrite their input.
            std::vector<float> expected = ours;
            const int count = int(ours.size() / 4);
            convert(ours.data(), count);
            cmsDoTransform(reference, expected.data(), expected.data(), cmsUInt32Number(count));
            for (std::size_t i = 0; i < ours.size(); ++i) {
                if (i % 4 == 3) {
                    EXPECT_EQ(ours[i], 0.5f); // alpha kept
                    continue;
                }
                // The allowance grows with the value: 0.0002 near black and 0.0012 at 1.0.
                EXPECT_NEAR(ours[i], expected[i], 2e-4f + 1e-3f * std::fabs(expected[i])) << i << " top " << top;
            }
        }
        cmsDeleteTransform(reference);
        cmsCloseProfile(source);
    }
    cmsCloseProfile(working);
    // Neither empty data nor bytes that are not a profile give a converter, so callers have to
    // test the result before they use it.
    EXPECT_FALSE(ColorProfile::rowConverter({}));
    EXPECT_FALSE(ColorProfile::rowConverter("not a profile"));
}

// The screen's 32-bit words carry the same codes as the 8-bit bytes, red high and 255 on top; rows keep
// their own stride and the bytes past a row's pixels are left alone.
TEST(ColorProfile, ScreenWordsCarryTheByteCodes) {
    const float nan = std::nanf(""), inf = INFINITY;
    // Out-of-range, infinite and NaN values sit beside ordinary ones, since a converter that
    // handles several pixels at once can treat them differently from one that goes pixel by pixel.
    const std::vector<float> values = {-1, 0, nan, 0.0031f, 0.18f, 0.5f, 0.999f, 1, 7, inf, -inf, 1e-6f};
    // Each row has 16 bytes of pixels and 8 of padding, filled with 0xab below so that a write
    // past the pixels shows.
    const int width = 4, height = 3, stride = width * 4 + 8;
    for (int channels : {4, 1}) {
        Image image(width, height, channels);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    image.mutablePixel(x, y)[c] = values[(y * width + x + c * 5) % values.size()];
        const int perPixel = channels == 4 ? 3 : 1;
        std::vector<std::uint8_t> bytes(std::size_t(width) * height * perPixel);
        ColorProfile::toSrgb8(image, 0, height, bytes.data());
        std::vector<std::uint8_t> words(std::size_t(stride) * height, 0xab);
        ColorProfile::toSrgb32(image, 0, height, words.data(), stride);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t word;
                // Copied out as a whole word, so the comparison holds whatever the machine's byte
                // order.
                std::memcpy(&word, words.data() + y * stride + 4 * x, 4);
                const std::uint8_t* b = bytes.data() + (y * width + x) * perPixel;
                // A one-channel image has a single byte per pixel, which must appear in red, green
                // and blue alike.
                const std::uint32_t r = b[0], g = b[perPixel == 3 ? 1 : 0], bl = b[perPixel == 3 ? 2 : 0];
                EXPECT_EQ(word, 0xff000000u | r << 16 | g << 8 | bl) << channels << " at " << x << ", " << y;
            }
            for (int i = width * 4; i < stride; ++i) EXPECT_EQ(words[y * stride + i], 0xab);
        }
    }
    // Known codes: black, white and 18 % grey.
    Image grey(3, 1, 1);
    grey.mutablePixel(0, 0)[0] = 0;
    grey.mutablePixel(1, 0)[0] = 1;
    grey.mutablePixel(2, 0)[0] = 0.18f;
    std::uint32_t words[3];
    ColorProfile::toSrgb32(grey, 0, 1, reinterpret_cast<std::uint8_t*>(words), sizeof words);
    EXPECT_EQ(words[0], 0xff000000u);
    EXPECT_EQ(words[1], 0xffffffffu);
    // 0.18 encodes to about 0.461 in sRGB; times 255 that is 117.6, which rounds to 118, or 0x76.
    EXPECT_EQ(words[2], 0xff767676u);
}
