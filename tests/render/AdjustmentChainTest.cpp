/*
 * Holds the adjustment chain to the order and arithmetic of its stages. Many tests build the
 * expected image by calling the Renderer stages one by one, then ask for the same bytes from a
 * single run of the chain. Where nothing should happen they compare data pointers, which also
 * shows that no new buffer was made. The raw flag runs through all of this: it switches off white
 * balance, exposure and the bitmap noise reduction, and a look runs through the chain again with
 * it set.
 */
#include "render/AdjustmentChain.h"

#include "imaging/ColorCube.h"
#include "imaging/ColorCurves.h"
#include "recipe/Looks.h"
#include "render/BitmapStage.h"
#include "render/ColorAdjustStage.h"
#include "render/ColorGrading.h"
#include "render/ColorMixer.h"
#include "render/ColorTablesStep.h"
#include "render/Dehaze.h"
#include "render/HighlightsShadows.h"
#include "render/NoiseReduction.h"
#include "render/PointColorStage.h"
#include "render/Sharpening.h"
#include "render/TextureClarity.h"
#include "render/ToneCurveStage.h"

#include "ChainTestImages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumivale;
using namespace lumivale::chaintest;

namespace {

// Fixes the decoder and the last two arguments, so the tests differ only in image, recipe, raw
// flag, tone function and scale. An empty tone function leaves exposure to the plain step.
Image chain(const Image& image, const EditRecipe& recipe, bool raw, const Renderer::ToneFunction& tone = {},
            double scale = 1) {
    return Renderer::applyAdjustments(image, recipe, raw, Renderer::ExposureDecoder{}, tone, scale, std::nullopt,
                                      nullptr);
}

// Every stage of the chain's own that works per pixel or on the whole image, none of the other stages.
EditRecipe busyRecipe() {
    // Not the sample recipe of the same name. StagesRunInOrderAndFusedPassesMatchSeparateOnes
    // spells out the stages these fields start, so a field that starts another stage has to be
    // added there too.
    EditRecipe r;
    r.whiteBalance.temperature = 25;
    r.whiteBalance.tint = -10;
    r.tone.exposure = 0.4;
    r.tone.contrast = 20;
    r.tone.whites = 10;
    r.curves.rgb = {{0, 0.02}, {0.5, 0.55}, {1, 1}};
    r.hsl.hue[1] = 30;
    r.hsl.saturation[5] = -40;
    r.hsl.luminance[3] = 20;
    PointColor point({0.7, 0.5, 0.3});
    point.saturation = 40;
    point.range = 80;
    r.points = {point};
    r.color.vibrance = 30;
    r.color.saturation = -10;
    r.grade.shadowAmount = 40;
    r.grade.highlightAmount = 20;
    r.grade.midLuminance = 15;
    r.grade.globalAmount = 10;
    r.effects.texture = 30;
    r.effects.clarity = -20;
    r.detail.sharpen = 50;
    r.detail.sharpenDetail = 10;
    r.detail.sharpenMasking = 20;
    return r;
}

} // namespace

TEST(AdjustmentChain, NeutralRecipeReturnsTheInputItself) {
    const Image image = colourfulImage(13, 9);
    for (const bool raw : {true, false}) {
        const Image out = chain(image, EditRecipe{}, raw);
        // The same pointer means the pixels are shared and not merely equal. A stage that ran with
        // neutral values would give a new buffer and fail here.
        EXPECT_EQ(out.data(), image.data());
        EXPECT_EQ(out.extent(), image.extent());
    }
    EXPECT_TRUE(chain(Image{}, busyRecipe(), false).isEmpty());
}

TEST(AdjustmentChain, RawDecodesNeverGetTheBitmapStages) {
    const Image image = colourfulImage(13, 9);
    EditRecipe r;
    r.detail.noise = 60;
    r.whiteBalance.temperature = 40;
    r.tone.exposure = 1;
    EXPECT_EQ(chain(image, r, true).data(), image.data());

    // For a bitmap all three run, and noise reduction comes first, so it sees the pixels before
    // white balance and exposure scale them.
    Image expected = Renderer::reduceBitmapNoise(image, 60, r.detail.noiseDetail);
    expected = Renderer::runStep(expected, Renderer::whiteBalanceStep(r.whiteBalance));
    expected = Renderer::runStep(expected, Renderer::exposureStep(1));
    EXPECT_TRUE(sameBytes(chain(image, r, false), expected));
}

TEST(AdjustmentChain, ExposureTakesTheToneFunctionWhenItGivesAnImage) {
    const Image image = colourfulImage(6, 4);
    EditRecipe r;
    r.tone.exposure = 1;
    r.whiteBalance.tint = 20;
    int calls = 0;
    Image seen;
    // Gives a gain of 3, since 2 to the power log2(3) is 3, where the plain step at exposure 1
    // would give 2. The brightness of the result therefore tells which of the two ran.
    const Renderer::ToneFunction tripling = [&](const Image& in, double ev) -> std::optional<Image> {
        ++calls;
        EXPECT_EQ(ev, 1);
        seen = in;
        return Renderer::runStep(in, Renderer::exposureStep(std::log2(3.0)));
    };
    const Image out = chain(image, r, false, tripling);
    EXPECT_EQ(calls, 1);
    // White balance comes first and is what the tone function sees.
    const Image balanced = Renderer::runStep(image, Renderer::whiteBalanceStep(r.whiteBalance));
    EXPECT_TRUE(sameBytes(seen, balanced));
    EXPECT_NEAR(out.pixel(2, 1)[0], balanced.pixel(2, 1)[0] * 3, 1e-5);

    // A tone function may decline by giving no image. The chain then falls back to the plain
    // exposure step on the same balanced input.
    const Renderer::ToneFunction nothing = [&](const Image&, double) -> std::optional<Image> { return std::nullopt; };
    const Image fallback = chain(image, r, false, nothing);
    EXPECT_TRUE(sameBytes(fallback, Renderer::runStep(balanced, Renderer::exposureStep(1))));

    // With exposure at 0 there is nothing to apply, so the tone function must not be called at
    // all.
    r.tone.exposure = 0;
    calls = 0;
    chain(image, r, false, tripling);
    EXPECT_EQ(calls, 0);
    r.tone.exposure = 1;
    chain(image, r, true, tripling);  // a RAW decode already has its exposure
    EXPECT_EQ(calls, 0);
}

TEST(AdjustmentChain, NoiseReductionHearsOfTheBrighteningStillToCome) {
    const Image image = colourfulImage(40, 30);
    EditRecipe r;
    r.detail.denoise = 50;
    r.tone.exposure = 2;
    const Image bitmap = chain(image, r, false, {}, 0.5);
    // The last argument is the gain that exposure will add after denoising: two stops make 2 * 2 =
    // 4. Denoising still runs on the unbrightened image, with exposure after it.
    const Image denoised = Renderer::denoise(image, false, 50, 0.5, r.detail.denoiseDetail, r.detail.denoiseColor, 4);
    EXPECT_TRUE(sameBytes(bitmap, Renderer::runStep(denoised, Renderer::exposureStep(2))));
    const Image raw = chain(image, r, true, {}, 0.5);
    // Unlike detail.noise, this denoising also runs on a RAW decode. No exposure step follows
    // there, so the gain stays 1 although the recipe says 2.
    EXPECT_TRUE(sameBytes(raw, Renderer::denoise(image, false, 50, 0.5, r.detail.denoiseDetail, r.detail.denoiseColor, 1)));
}

TEST(AdjustmentChain, OtherStagesRunInTheirPlace) {
    const Image image = colourfulImage(40, 30);
    EditRecipe r;
    r.tone.highlights = -40;
    r.tone.shadows = 30;
    r.effects.dehaze = 25;
    r.tone.contrast = 30;
    Image expected = Renderer::recoverHighlightsShadows(image, Renderer::ExposureDecoder{}, r, Renderer::ToneFunction{}, -40, 30);
    expected = Renderer::dehaze(expected, 25);
    // The mixer is untouched in this recipe, so the tables step gets a curve and no cube.
    expected = Renderer::runStep(expected, Renderer::colorTablesStep(Renderer::toneCurve(r), nullptr));
    EXPECT_TRUE(sameBytes(chain(image, r, true), expected));
}

TEST(AdjustmentChain, UnknownOrEmptyLooksAddNothing) {
    const Image image = colourfulImage(8, 8);
    // Look names must match exactly. "Vivid" is a look, but a small first letter or a trailing
    // space makes it unknown, and the image passes through untouched.
    for (const char* name : {"", "vivid", "Vivid ", "Sepia"}) {
        EditRecipe r;
        r.look = QString::fromUtf8(name);
        EXPECT_EQ(chain(image, r, true).data(), image.data()) << name;
    }
}

TEST(AdjustmentChain, LookRunsTheChainAgainOnItsOwnRecipe) {
    const Image image = colourfulImage(10, 7);
    EditRecipe r;
    r.look = QStringLiteral("Black and white");
    const Image out = chain(image, r, false);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out.pixel(3, 2)[c], out.pixel(3, 2)[0]);  // grey
    // The look's recipe runs as if on a RAW decode even when the photo is a bitmap, so the
    // bitmap-only stages do not run a second time for it.
    EXPECT_TRUE(sameBytes(out, chain(image, *Looks::recipe(r.look), true)));

    // The bitmap's own exposure comes before the look, the photo's saturation after it.
    r.look = QStringLiteral("Vivid");
    r.tone.exposure = 0.5;
    r.color.saturation = -30;
    EditRecipe exposureOnly;
    exposureOnly.tone.exposure = 0.5;
    EditRecipe saturationOnly;
    saturationOnly.color.saturation = -30;
    // Read from the inside out: exposure as a bitmap, then the look, then saturation. The last two
    // pass true because the bitmap stages are already done.
    const Image expected =
        chain(chain(chain(image, exposureOnly, false), *Looks::recipe(QStringLiteral("Vivid")), true), saturationOnly, true);
    EXPECT_TRUE(sameBytes(chain(image, r, false), expected));
}

TEST(AdjustmentChain, StagesRunInOrderAndFusedPassesMatchSeparateOnes) {
    const Image image = colourfulImage(48, 32);
    const EditRecipe r = busyRecipe();
    Image expected = Renderer::runStep(image, Renderer::whiteBalanceStep(r.whiteBalance));
    expected = Renderer::runStep(expected, Renderer::exposureStep(r.tone.exposure));
    // Curve and mixer go into one step together, so they are not two separate calls here.
    expected = Renderer::runStep(expected, Renderer::colorTablesStep(Renderer::toneCurve(r), Renderer::colorMixerCube(r.hsl)));
    expected = Renderer::applyPointColors(expected, r.points);
    expected = Renderer::runStep(expected, Renderer::colorAdjustStep(r.color));
    expected = Renderer::applyColorGrade(expected, r.grade);
    expected = Renderer::applyTexture(expected, r.effects.texture);
    expected = Renderer::applyClarity(expected, r.effects.clarity);
    expected = Renderer::applySharpening(expected, r.detail, 0.5);
    const Image out = chain(image, r, false, {}, 0.5);
    // Bytes and not a tolerance: running neighbouring steps in one pass must not change the
    // rounding of any pixel.
    EXPECT_TRUE(sameBytes(out, expected));
    // Guards against a match that only means the stages did nothing.
    EXPECT_GT(maxAbsDiff(out, image), 0.05);
}

TEST(AdjustmentChain, CurveAndMixerWorkInDisplayP3) {
    const Image image = colourfulImage(16, 16);
    EditRecipe r;
    r.tone.contrast = 40;
    r.hsl.saturation[0] = 50;
    const auto curve = Renderer::toneCurve(r);
    const auto cube = Renderer::colorMixerCube(r.hsl);
    ASSERT_TRUE(curve && cube);
    // This route applies the curve and the cube on their own instead of in the combined step, so
    // the results are compared within a tolerance and not by bytes.
    const Image separate = imaging::applyCube(imaging::applyCurves(image, *curve), *cube);
    EXPECT_LT(maxAbsDiff(chain(image, r, true), separate), 1e-4);
}

TEST(AdjustmentChain, MixerListsThatAreNotEightZerosRunTheCube) {
    const Image image = colourfulImage(9, 9);
    // Only a list of exactly eight zeros counts as untouched. An empty list, three or twelve zeros
    // and a NaN all send the image through the cube, which shows as a new buffer.
    for (const std::vector<double>& list : {std::vector<double>{}, std::vector<double>{0, 0, 0},
                                            std::vector<double>(12, 0.0), std::vector<double>{NAN}}) {
        EditRecipe r;
        r.hsl.luminance = list;
        const Image out = chain(image, r, true);
        EXPECT_NE(out.data(), image.data());
        EXPECT_LT(maxAbsDiff(out, image), 2e-3);  // an identity cube, up to interpolation
    }
    // One hue entry is too few for the eight bands and twenty saturation entries are too many.
    // Both must still give finite pixels.
    EditRecipe shortLists;
    shortLists.hsl.hue = {60};
    shortLists.hsl.saturation = std::vector<double>(20, 30.0);
    EXPECT_TRUE(allFinite(chain(image, shortLists, true)));
}

TEST(AdjustmentChain, EarlyAndLaterPartsMakeTheWholeChain) {
    const Image image = colourfulImage(20, 14);
    EditRecipe r = busyRecipe();
    r.detail.lensVignette = 40;
    r.detail.fringe = 30;
    const Image whole = chain(image, r, false, {}, 0.7);
    const Image early = Renderer::applyEarlyAdjustments(image, r, false, 0.7);
    // The later part takes the early part's output, and both need the same recipe, raw flag and
    // scale to add up to the whole chain.
    const Image later = Renderer::applyLaterAdjustments(early, r, false, Renderer::ExposureDecoder{},
                                                        Renderer::ToneFunction{}, 0.7, std::nullopt, nullptr);
    EXPECT_TRUE(sameBytes(whole, later));
    EXPECT_EQ(Renderer::applyEarlyAdjustments(image, EditRecipe{}, false, 1).data(), image.data());
}

TEST(AdjustmentChain, SameBytesWithOneOrEightThreads) {
    // Colours swing between 0.05 and 0.95 with a different wavelength per channel, and the fourth
    // channel is 1. Neither 97 nor 61 divides by eight, so eight threads cannot share the rows or
    // columns evenly.
    const Image image = makeImage(97, 61, [](int x, int y, int c) {
        return c == 3 ? 1.0f : float(0.5 + 0.45 * std::sin(0.21 * x * (c + 1) + 0.17 * y));
    }, 4, 5, -3);
    // Noise, lens and look settings are added, so the thread check also covers those stages and
    // the second run of the chain.
    EditRecipe r = busyRecipe();
    r.detail.noise = 30;
    r.detail.lensVignette = -30;
    r.detail.distortion = 20;
    r.detail.defringePurple = 40;
    r.detail.fringe = -50;
    r.look = QStringLiteral("Landscape");
    const Image one = withThreads(1, [&] { return chain(image, r, false, {}, 0.8); });
    const Image eight = withThreads(8, [&] { return chain(image, r, false, {}, 0.8); });
    EXPECT_EQ(one.extent(), image.extent());
    EXPECT_TRUE(sameBytes(one, eight));
}

TEST(AdjustmentChain, ValuesFromBrokenFilesNeverBreakTheImage) {
    const Image image = colourfulImage(24, 16);
    // Each value fails in its own way. Comparisons with NaN are false, so it can slip through a
    // clamp; infinity times 0 gives NaN; and 1e300 is finite as a double but far beyond the range
    // of a float.
    for (const double bad : {double(NAN), double(INFINITY), -double(INFINITY), 1e300, -1e300}) {
        EditRecipe r;
        r.whiteBalance = {bad, bad};
        r.tone = {bad, bad, 0, 0, bad, bad};
        r.curves.regionDarks = bad;
        // Two entries also make the list too short, so a bad length and bad values meet in one
        // run.
        r.hsl.hue = {bad, bad};
        r.points = {PointColor({bad, 0.5, 0.5})};
        r.points[0].luminance = bad;
        r.points[0].range = bad;
        r.color.vibrance = bad;
        r.color.saturation = bad;
        r.grade.midAmount = bad;
        r.grade.balance = bad;
        r.effects.texture = bad;
        r.effects.clarity = bad;
        r.detail.noise = bad;
        r.detail.noiseDetail = bad;
        r.detail.sharpen = bad;
        r.detail.sharpenRadius = bad;
        r.detail.sharpenDetail = bad;
        r.detail.sharpenMasking = bad;
        r.detail.lensVignette = bad;
        r.detail.distortion = bad;
        r.detail.defringeGreen = bad;
        r.detail.fringe = bad;
        // The scale is bad as well, so stages that size their work by it have to cope too. The
        // image must keep its extent and stay finite.
        const Image out = chain(image, r, false, {}, bad);
        EXPECT_EQ(out.extent(), image.extent()) << bad;
        EXPECT_TRUE(allFinite(out)) << bad;
    }
}
