// A region of a render matches the same rectangle of the whole render: values the chain takes from the
// whole photo still come from the whole photo, and spatial stages read past the region's edge.
#include "render/Renderer.h"

#include "analysis/RenderServices.h"
#include "fixtures/SyntheticDng.h"
#include "imaging/Warp.h"
#include "render/DenoisedLookup.h"
#include "render/PhotoSource.h"
#include "support/TestImages.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace lumivale {
namespace {

// The largest channel difference between a and the rectangle of whole at (x, y), skipping `margin`
// pixels along a's edges.
float largestDifference(const Image& a, const Image& whole, int x, int y, int margin) {
    float worst = 0;
    for (int row = margin; row < a.height() - margin; ++row)
        for (int col = margin; col < a.width() - margin; ++col) {
            const float* p = a.pixel(col, row);
            const float* q = whole.pixel(x + col, y + row);
            for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(p[c] - q[c]));
        }
    return worst;
}

// A slightly noisy synthetic RAW of that size, opened; none when it cannot be written or opened.
std::shared_ptr<PhotoSource> noisyRaw(const QTemporaryDir& dir, int width, int height) {
    fixtures::DngOptions options;
    options.width = width;
    options.height = height;
    options.noise = 0.01;
    const QString path = dir.filePath(QStringLiteral("photo-%1.dng").arg(width));
    return fixtures::writeDNG(path, options) ? PhotoSource::open(path) : nullptr;
}

class RendererRegionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        source = noisyRaw(dir, 240, 160);
        ASSERT_TRUE(source);
    }

    QTemporaryDir dir;
    std::shared_ptr<PhotoSource> source;
};

TEST_F(RendererRegionTest, MatchesTheSameRectangleOfAWholeRender) {
    EditRecipe develop;
    develop.tone.exposure = 0.3;
    develop.tone.contrast = 25;
    develop.color.vibrance = 20;
    develop.detail.denoise = 20;
    develop.detail.sharpen = 60;
    develop.detail.sharpenRadius = 2;
    EditRecipe wholePhotoValues = develop; // highlights, shadows and dehaze measure the whole photo
    wholePhotoValues.tone.highlights = -60;
    wholePhotoValues.tone.shadows = 40;
    wholePhotoValues.effects.dehaze = 30;
    EditRecipe recovered = develop; // highlights and shadows alone are worked out for the region only
    recovered.tone.highlights = -60;
    recovered.tone.shadows = 40;
    EditRecipe cropped = develop; // a crop does not move the uncropped view
    cropped.geometry.crop = {0.2, 0.1, 0.5, 0.6};
    EditRecipe croppedWholePhoto = wholePhotoValues;
    croppedWholePhoto.geometry.crop = {0.15, 0.2, 0.7, 0.7};
    EditRecipe croppedRecovered = recovered;
    croppedRecovered.geometry.crop = croppedWholePhoto.geometry.crop;
    EditRecipe framed = develop; // geometry and post-crop effects: rendered whole, then cut
    framed.geometry.straighten = 4;
    framed.effects.vignette = -30;
    EditRecipe clarity = develop;
    clarity.effects.clarity = 40;
    EditRecipe denoised = recovered; // an AI-denoised RAW lights its picture before the recovery
    denoised.detail.aiDenoise = 80;
    denoised.whiteBalance.temperature = 10;
    EditRecipe croppedDenoised = denoised;
    croppedDenoised.geometry.crop = croppedWholePhoto.geometry.crop;
    EditRecipe denoisedLit = develop; // lit only: no recovery in the middle
    denoisedLit.detail.aiDenoise = 100;
    EditRecipe masked = develop;
    masked.masks.push_back(Mask(QStringLiteral("radial")));
    masked.masks.back().exposure = 1;

    struct Case {
        const char* name;
        EditRecipe recipe;
        GeometryMode mode;
        Extent region;
        Extent kept; // the part of region that lies on the render
    } cases[] = {
        {"develop", develop, GeometryMode::final, {50, 30, 100, 70}, {0, 0, 100, 70}},
        {"whole-photo values", wholePhotoValues, GeometryMode::final, {50, 30, 100, 70}, {0, 0, 100, 70}},
        {"crop, uncropped view", cropped, GeometryMode::uncropped, {50, 30, 100, 70}, {0, 0, 100, 70}},
        {"crop frame", develop, GeometryMode::cropFrame, {50, 30, 100, 70}, {0, 0, 100, 70}},
        {"crop, crop frame view", cropped, GeometryMode::cropFrame, {50, 30, 100, 70}, {0, 0, 100, 70}},
        // Cropped to 120 x 96 pixels from (48, 16): the region's far corner lies past the crop's.
        {"cropped", cropped, GeometryMode::final, {50, 30, 100, 70}, {0, 0, 70, 66}},
        {"cropped, inside", cropped, GeometryMode::final, {10, 5, 60, 50}, {0, 0, 60, 50}},
        // Cropped to 168 x 112 from (36, 32), with the whole photo's values.
        {"cropped, whole-photo values", croppedWholePhoto, GeometryMode::final, {0, 40, 90, 80}, {0, 0, 90, 72}},
        {"highlights and shadows", recovered, GeometryMode::final, {50, 30, 100, 70}, {0, 0, 100, 70}},
        {"highlights and shadows, at the corner", recovered, GeometryMode::final, {180, 120, 100, 70}, {0, 0, 60, 40}},
        {"cropped, highlights and shadows", croppedRecovered, GeometryMode::final, {0, 40, 90, 80}, {0, 0, 90, 72}},
        {"straightened and vignetted", framed, GeometryMode::final, {50, 30, 100, 70}, {0, 0, 100, 70}},
        {"clarity", clarity, GeometryMode::final, {50, 30, 100, 70}, {0, 0, 100, 70}},
        {"mask", masked, GeometryMode::uncropped, {50, 30, 100, 70}, {0, 0, 100, 70}},
        {"AI-denoised, highlights and shadows", denoised, GeometryMode::final, {50, 30, 100, 70}, {0, 0, 100, 70}},
        {"AI-denoised, at the corner", denoised, GeometryMode::final, {180, 120, 100, 70}, {0, 0, 60, 40}},
        {"AI-denoised, at the top left", denoised, GeometryMode::final, {0, 0, 70, 50}, {0, 0, 70, 50}},
        {"AI-denoised, cropped", croppedDenoised, GeometryMode::final, {0, 40, 90, 80}, {0, 0, 90, 72}},
        {"AI-denoised at full strength, lit only", denoisedLit, GeometryMode::final, {50, 30, 100, 70}, {0, 0, 100, 70}},
    };
    // The denoised picture: the photo's plain decode, as the denoiser would leave it less its noise. The
    // app's own lookup comes back however the test ends.
    struct Restore {
        ~Restore() { RenderServices::install(); }
    } restore;
    // A zoomed part of an AI-denoised photo asks for the part of the denoised picture it needs only.
    int rowsAsked = 0;
    const auto denoisedPicture = [this](double w, double h) -> std::optional<Image> {
        auto base = source->baseImage(1.0, 0);
        if (!base || base->width() != int(w) || base->height() != int(h)) return std::nullopt;
        base->setOrigin(0, 0);
        return base;
    };
    DenoisedLookup::install([=](const QString&, double w, double h) { return denoisedPicture(w, h); },
                            [=, &rowsAsked](const QString&, double w, double h, const Extent& p) -> std::optional<Image> {
                                rowsAsked = std::max(rowsAsked, p.height);
                                const auto picture = denoisedPicture(w, h);
                                if (!picture) return std::nullopt;
                                return imaging::crop(*picture, p);
                            });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Extent& region = c.region;
        PreviewCache cache;
        const auto whole = Renderer::render(*source, c.recipe, c.mode, std::nullopt, 1.0);
        rowsAsked = 0;
        const auto part = Renderer::renderRegion(*source, c.recipe, c.mode, std::nullopt, 1.0, cache, region);
        ASSERT_TRUE(whole && part);
        if (c.recipe.detail.aiDenoise > 0) {
            EXPECT_GT(rowsAsked, 0);
            EXPECT_LT(rowsAsked, 160);
        }
        EXPECT_EQ(part->extent(), c.kept);
        EXPECT_LE(largestDifference(*part, *whole, region.x, region.y, 2), 1.0f / 255);
        // Again from the warm cache, now with another slider moved.
        EditRecipe moved = c.recipe;
        moved.tone.contrast = -10;
        const auto wholeMoved = Renderer::render(*source, moved, c.mode, std::nullopt, 1.0);
        rowsAsked = 0;
        const auto partMoved = Renderer::renderRegion(*source, moved, c.mode, std::nullopt, 1.0, cache, region);
        ASSERT_TRUE(wholeMoved && partMoved);
        EXPECT_EQ(rowsAsked, 0); // an AI-denoised part starts from the stage the first frame made
        EXPECT_LE(largestDifference(*partMoved, *wholeMoved, region.x, region.y, 2), 1.0f / 255);
        // A whole render from the same cache is not misled by what the region left there.
        const auto wholeFromCache = Renderer::render(*source, moved, c.mode, std::nullopt, 1.0, cache);
        ASSERT_TRUE(wholeFromCache);
        EXPECT_TRUE(testing::sameBytes(*wholeFromCache, *wholeMoved));
    }
}

// On a larger photo the light the recovery measures is gathered over cells wider than a pixel; a zoomed
// part of it, worked out from the rows and the decodes of that part, still matches the whole render.
TEST(RendererRegion, AZoomedAIDenoisedPartOfALargerPhotoMatchesTheWholeRender) {
    QTemporaryDir dir;
    const auto source = noisyRaw(dir, 900, 600);
    ASSERT_TRUE(source);
    struct Restore {
        ~Restore() { RenderServices::install(); }
    } restore;
    const auto base = source->baseImage(1.0, 0);
    ASSERT_TRUE(base);
    int rowsAsked = 0, columnsAsked = 0;
    DenoisedLookup::install([&](const QString&, double w, double h) -> std::optional<Image> {
        if (base->width() != int(w) || base->height() != int(h)) return std::nullopt;
        return imaging::moveToOrigin(*base);
    }, [&](const QString&, double w, double h, const Extent& p) -> std::optional<Image> {
        rowsAsked = p.height;
        columnsAsked = p.width;
        if (base->width() != int(w) || base->height() != int(h)) return std::nullopt;
        return imaging::crop(imaging::moveToOrigin(*base), p);
    });
    EditRecipe recipe;
    recipe.tone = {0.3, 10, -45, 35, 5, -5};
    recipe.whiteBalance.temperature = 8;
    recipe.detail.sharpen = 40;
    recipe.detail.aiDenoise = 70;
    for (const Extent& region : {Extent{250, 180, 400, 240}, Extent{0, 350, 300, 250}}) {
        SCOPED_TRACE(region.x);
        PreviewCache cache;
        const auto whole = Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, 1.0);
        rowsAsked = 0;
        const auto part = Renderer::renderRegion(*source, recipe, GeometryMode::final, std::nullopt, 1.0, cache, region);
        ASSERT_TRUE(whole && part);
        ASSERT_EQ(part->extent(), (Extent{0, 0, region.width, region.height}));
        EXPECT_GT(rowsAsked, 0);
        EXPECT_LT(rowsAsked, 600);
        EXPECT_LT(columnsAsked, 900); // the part's columns, not the photo's width
        EXPECT_LE(largestDifference(*part, *whole, region.x, region.y, 0), 1e-5f);
        // Another strength: the same part again, from the stage's parts the first frame made.
        EditRecipe weaker = recipe;
        weaker.detail.aiDenoise = 40;
        const auto wholeWeaker = Renderer::render(*source, weaker, GeometryMode::final, std::nullopt, 1.0);
        rowsAsked = 0;
        const auto partWeaker = Renderer::renderRegion(*source, weaker, GeometryMode::final, std::nullopt, 1.0, cache, region);
        ASSERT_TRUE(wholeWeaker && partWeaker);
        EXPECT_EQ(rowsAsked, 0);
        EXPECT_LE(largestDifference(*partWeaker, *wholeWeaker, region.x, region.y, 0), 1e-5f);
    }
}

TEST_F(RendererRegionTest, KeepsOnlyWhatLiesOnThePhoto) {
    PreviewCache cache;
    EditRecipe recipe;
    recipe.tone.exposure = 0.5;
    const auto edge = Renderer::renderRegion(*source, recipe, GeometryMode::final, std::nullopt, 0.5, cache,
                                             Extent{100, 60, 100, 100});
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->extent(), (Extent{0, 0, 20, 20})); // a 120 x 80 render
    EXPECT_FALSE(Renderer::renderRegion(*source, recipe, GeometryMode::final, std::nullopt, 0.5, cache,
                                        Extent{500, 500, 10, 10}));
    EXPECT_FALSE(Renderer::renderRegion(*source, recipe, GeometryMode::final, std::nullopt, 0.5, cache, Extent{}));
}

} // namespace
} // namespace lumivale
