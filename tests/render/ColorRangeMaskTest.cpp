/*
 * Checks the mask that selects pixels by their colour distance from a sample. Most cases use
 * greys, which differ in L* alone, so a chosen lightness difference is the Delta E itself and the
 * fall-off can be tested at exact distances. The rest covers missing samples, extents wider than
 * the image and values that are not numbers.
 */
#include "render/ColorRangeMask.h"

#include "ChainTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;
using namespace lumivale::chaintest;

namespace {

constexpr double sampleLightness = 50;

Mask colourMask(double range) {
    Mask mask(QStringLiteral("color"));
    // The sample is read as encoded sRGB while image pixels are linear, so the grey has to be
    // encoded here or the distance at deltaL 0 would not be zero.
    const double v = srgbEncoded(greyOfLightness(sampleLightness));
    mask.sample = {v, v, v};
    mask.colorRange = range;
    return mask;
}

// The mask over a one-pixel image of a grey `deltaL` lighter than the sample (greys differ only in L*).
float maskAtLightnessDifference(double range, double deltaL) {
    const float v = greyOfLightness(sampleLightness + deltaL);
    const Image image = constantImage(1, 1, v, v, v);
    const auto mask = Renderer::colorRangeMask(image, colourMask(range), image.extent());
    // -1 lies outside the mask's range of 0 to 1, so a missing mask fails the comparison instead
    // of passing as unselected.
    return mask ? mask->pixel(0, 0)[0] : -1.0f;
}

} // namespace

TEST(ColorRangeMask, NeedsThreeSampleValues) {
    const Image image = constantImage(2, 2, 0.5f, 0.5f, 0.5f);
    Mask mask = colourMask(35);
    mask.sample = {0.5, 0.5};
    EXPECT_FALSE(Renderer::colorRangeMask(image, mask, image.extent()));
    mask.sample.clear();
    EXPECT_FALSE(Renderer::colorRangeMask(image, mask, image.extent()));
    // An empty extent gives no mask either, even with a complete sample.
    EXPECT_FALSE(Renderer::colorRangeMask(image, colourMask(35), Extent{}));
}

struct RangeCase {
    double range;
    double deltaL;
    float expected;
};

class ColorRangeMaskTolerance : public ::testing::TestWithParam<RangeCase> {};

// For range 35 and a distance of 17.325, t = (17.325 - 10.5) / (24.15 - 10.5) = 0.5, and the
// smoothstep gives one half. The -10 case shows that darker and lighter pixels count alike.
TEST_P(ColorRangeMaskTolerance, FollowsTheFallingSmoothstep) {
    const RangeCase c = GetParam();
    EXPECT_NEAR(maskAtLightnessDifference(c.range, c.deltaL), c.expected, 0.02)
        << "range " << c.range << " delta " << c.deltaL;
}

// Range 35: fully selected up to 10.5, nothing from 24.15, half way at 17.3; range 70: 21 and 48.3;
// range 100 (and anything above): 30 and 69.
// Range 1 or less (and not a number): tolerance 0.006, so only 0.3 .. 0.69 Delta E.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorRangeMaskTolerance,
    ::testing::Values(RangeCase{35, 0, 1}, RangeCase{35, 10, 1}, RangeCase{35, -10, 1}, RangeCase{35, 17.325, 0.5f},
                      RangeCase{35, 24.5, 0}, RangeCase{35, 40, 0}, RangeCase{70, 20, 1}, RangeCase{70, 49, 0}, RangeCase{100, 29, 1}, RangeCase{100, 70, 0},
                      RangeCase{1, 0.25, 1}, RangeCase{1, 1.0, 0}, RangeCase{0, 0.25, 1}, RangeCase{0, 1.0, 0},
                      RangeCase{NAN, 0.25, 1}, RangeCase{NAN, 1.0, 0}, RangeCase{250, 29, 1}, RangeCase{250, 70, 0}));

TEST(ColorRangeMask, CoversTheGivenExtentAndMeasuresUncoveredPixelsAsBlack) {
    const Image image = constantImage(2, 1, 0.2f, 0.2f, 0.2f);
    Mask mask = colourMask(35);
    mask.sample = {0, 0, 0};
    // Starts one pixel left of the image and reaches one pixel past it on the right and below.
    // Mask pixels count from this extent's corner, so pixel(1, 0) below is the image's first pixel
    // and pixel(3, 1) lies outside it.
    const Extent wider{-1, 0, 4, 2};
    const auto out = Renderer::colorRangeMask(image, mask, wider);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->extent(), wider);
    EXPECT_EQ(out->channels(), 1);
    EXPECT_FLOAT_EQ(out->pixel(0, 0)[0], 1.0f);  // outside: black, the sample
    // Grey 0.2 has an L* of about 52, well past the 24.15 where range 35 ends.
    EXPECT_FLOAT_EQ(out->pixel(1, 0)[0], 0.0f);  // inside: grey 0.2, far from black
    EXPECT_FLOAT_EQ(out->pixel(3, 1)[0], 1.0f);
}

TEST(ColorRangeMask, ReadsTheSampleAsEncodedSRGBAndSurvivesBadValues) {
    const Image image = constantImage(1, 1, 0.214f, 0.214f, 0.214f);  // sRGB 0.5 in linear light
    Mask mask = colourMask(35);
    // The fourth value is ignored; three are enough.
    mask.sample = {0.5, 0.5, 0.5, 0.9};
    EXPECT_NEAR(Renderer::colorRangeMask(image, mask, image.extent())->pixel(0, 0)[0], 1.0f, 1e-6);
    mask.sample = {NAN, INFINITY, -5};
    const auto out = Renderer::colorRangeMask(image, mask, image.extent());
    ASSERT_TRUE(out);
    EXPECT_TRUE(std::isfinite(out->pixel(0, 0)[0]));
    const Image broken = constantImage(1, 1, NAN, 0.5f, 0.5f);
    // A pixel with a NaN channel must come out unselected, as a NaN in the mask would spread to
    // whatever is blended through it.
    EXPECT_FLOAT_EQ(Renderer::colorRangeMask(broken, colourMask(35), broken.extent())->pixel(0, 0)[0], 0.0f);
}
