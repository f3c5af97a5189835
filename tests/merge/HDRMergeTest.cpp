/*
 * Checks the path from a bracket's EXIF data to a finished merge, first step by step on small
 * synthetic frames and then on real files. Exposure settings become levels in stops, or measured
 * brightness stands in for them. The sorted levels decide the order of fusing, the offset between
 * the middle and the darkest frame, and the frame that names the output, and the offset then
 * becomes the recipe's exposure. The last two tests run mergeHDR on files in a temporary folder,
 * decode the result and compare it with the darkest input. Both measures used there look at green
 * midtones alone.
 */
#include "fixtures/MergeScenes.h"
#include "imageio/ColorProfile.h"
#include "imageio/ImageProperties.h"
#include "imageio/TiffCodec.h"
#include "imaging/Warp.h"
#include "merge/HDRMerge.h"
#include "merge/MergeError.h"
#include "recipe/EditRecipe.h"
#include "render/PhotoSource.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using namespace lumivale;
using namespace lumivale::Merge;

namespace {

// The values are nested under "{Exif}" because that is the shape readImageProperties returns and
// exposureValue reads.
QVariantMap exifOf(QVariantMap exif) { return {{QStringLiteral("{Exif}"), exif}}; }

// The static makes the texture once, on first use, and the tests then share it read-only.
const Image& scene() {
    static const Image s = fixtures::texturedScene(420, 300);
    return s;
}

// A file that can't be opened or rendered gives an empty Image, so compare extents before reading
// pixels. The default recipe leaves out the exposure the merge suggests in its own recipe.
Image decoded(const QString& path) {
    auto source = PhotoSource::open(path);
    if (!source) return {};
    return source->image(EditRecipe(), 1).value_or(Image());
}

// The lower bound also keeps the reference well above zero, since both measures below divide by
// it.
bool midtone(float v) { return v > 0.01f && v < 0.2f; }

// The median of a / reference over the pixels where the reference is neither dark nor bright.
double medianRatio(const Image& a, const Image& reference, int border) {
    std::vector<double> ratios;
    for (int y = border; y < reference.height() - border; ++y)
        for (int x = border; x < reference.width() - border; ++x)
            if (const float r = reference.pixel(x, y)[1]; midtone(r)) ratios.push_back(a.pixel(x, y)[1] / r);
    // With no midtones the result is 0, which fails the caller's lower limit of 0.8 instead of
    // passing unnoticed.
    if (ratios.empty()) return 0;
    // Only the middle element has to be in its sorted place, so a full sort isn't needed. For an
    // even count this is the upper middle: of four ratios, the third smallest.
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    return ratios[ratios.size() / 2];
}

// Mean relative green difference of a / gain against the reference over the same pixels: ghosting of
// misaligned texture shows here.
double midtoneError(const Image& a, const Image& reference, int border, double gain) {
    double sum = 0;
    int n = 0;
    for (int y = border; y < reference.height() - border; ++y)
        for (int x = border; x < reference.width() - border; ++x) {
            const float r = reference.pixel(x, y)[1];
            if (!midtone(r)) continue;
            sum += std::fabs(a.pixel(x, y)[1] / gain - r) / r;
            ++n;
        }
    // With nothing to compare, the error is 1, or 100 percent, far above the limit of 0.06 used
    // below.
    return n ? sum / n : 1;
}

} // namespace

TEST(HDRMerge, ExposureLevelFromExif) {
    struct Case {
        const char* name;
        QVariantMap exif;
        std::optional<double> level;
    };
    // A level is log2(time * ISO / 100 / f-number squared). For 1/100 s at f/8 and ISO 100 that is
    // log2(0.01 / 64), about -12.64. The cases below show that f/8 and ISO 100 are also the
    // defaults, and that the squared f-number is floored at 0.01: 0.05 squared would be 0.0025.
    const double l100 = std::log2(0.01 / 64.0);
    const Case cases[] = {
        {"all present", {{"ExposureTime", 0.01}, {"FNumber", 8.0}, {"ISOSpeedRatings", QVariantList{100}}}, l100},
        {"defaults for f-number and ISO", {{"ExposureTime", 0.01}}, l100},
        {"ISO doubles the level", {{"ExposureTime", 0.01}, {"ISOSpeedRatings", QVariantList{200}}}, l100 + 1},
        {"tiny aperture value floored", {{"ExposureTime", 1.0}, {"FNumber", 0.05}}, std::log2(1 / 0.01)},
        {"no time", {{"FNumber", 8.0}}, std::nullopt},
        {"zero time", {{"ExposureTime", 0.0}}, std::nullopt},
        {"time as text", {{"ExposureTime", QStringLiteral("1/100")}}, std::nullopt},
        {"ISO 0", {{"ExposureTime", 0.01}, {"ISOSpeedRatings", QVariantList{0}}}, std::nullopt},
        {"negative ISO", {{"ExposureTime", 0.01}, {"ISOSpeedRatings", QVariantList{-100}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto level = exposureValue(exifOf(c.exif));
        // This has to be an ASSERT: the code below dereferences both optionals once the first is
        // known to hold a value.
        ASSERT_EQ(level.has_value(), c.level.has_value());
        if (level) {
            EXPECT_NEAR(*level, *c.level, 1e-9);
        }
    }
    EXPECT_FALSE(exposureValue({}));
}

TEST(HDRMerge, MeasuredLevelsReplaceIncompleteOrFlatExif) {
    const Image dark(8, 8), bright = imaging::moveToOrigin(imaging::crop(scene(), {0, 100, 8, 8}));
    const std::vector<Image> images = {dark, bright};
    const QVariantMap fast = exifOf({{"ExposureTime", 0.01}});
    const QVariantMap slow = exifOf({{"ExposureTime", 0.04}});
    const QVariantMap almost = exifOf({{"ExposureTime", 0.0101}});
    const QVariantMap isoZero = exifOf({{"ExposureTime", 0.04}, {"ISOSpeedRatings", QVariantList{0}}});
    // Four times the exposure time is log2(4) = 2 stops, so here the EXIF levels are used and the
    // pixels are not.
    EXPECT_NEAR(chooseLevels({fast, slow}, images)[1] - chooseLevels({fast, slow}, images)[0], 2, 1e-9);
    const double measured = meanBrightness(bright);
    // One frame lacks EXIF, the times differ by just log2(1.01), about 0.014 stops, or one ISO is
    // unusable. In each pair both frames must be measured, since an EXIF level and a measured one
    // have no common zero.
    for (const auto& pair : {std::vector<QVariantMap>{fast, {}}, std::vector<QVariantMap>{fast, almost},
                             std::vector<QVariantMap>{fast, isoZero}}) {
        const auto levels = chooseLevels(pair, images);
        // The blank frame's brightness is floored at 0.00001, so its level is about -16.6 and not
        // the minus infinity of log2(0).
        EXPECT_NEAR(levels[0], std::log2(0.00001), 1e-9);
        EXPECT_NEAR(levels[1], measured, 1e-9);
    }
}

TEST(HDRMerge, RecipeExposureIsTheOffsetInTwentiethsWithinZeroToFive) {
    // In twentieths, 1.97 is 39.4 steps and becomes 39, or 1.95, while 0.024 is 0.48 of a step and
    // becomes 0. Offsets of 6 and -1 are clamped to 5 and 0.
    const std::pair<double, double> cases[] = {{2.0, 2.0}, {6.0, 5.0}, {-1.0, 0.0}, {1.97, 1.95}, {0.024, 0.0}};
    for (const auto& [offset, exposure] : cases) {
        const EditRecipe r = mergedRecipe(offset);
        EXPECT_NEAR(r.tone.exposure, exposure, 1e-12) << offset;
        // Copying just the exposure into a default recipe shows that the merge changes no other
        // setting.
        EditRecipe expected;
        expected.tone.exposure = r.tone.exposure;
        EXPECT_EQ(r, expected);
    }
}

TEST(HDRMerge, FramesMayDifferByOnePixelButNotTwo) {
    const auto frame = [](int w, int h) { return ExposedFrame{Image(w, h), 0}; };
    struct Case {
        int width, height;
        bool accepted;
    };
    // The limit holds for each side by itself: 99x61 is off by one in both directions and passes.
    // The turned frame, 60x100, has the same number of pixels but is refused.
    for (const Case c : {Case{101, 60, true}, Case{99, 61, true}, Case{102, 60, false}, Case{100, 62, false},
                         Case{60, 100, false}}) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        std::vector<ExposedFrame> frames = {frame(100, 60), frame(c.width, c.height)};
        frames[1].level = 1;
        if (c.accepted) {
            EXPECT_EQ(fuse(std::move(frames), false).image.extent(), (Extent{0, 0, 100, 60}));
        } else {
            // EXPECT_THROW can't look inside the exception, and the error case matters here.
            try {
                fuse(std::move(frames), false);
                ADD_FAILURE() << "accepted";
            } catch (const MergeError& e) {
                EXPECT_EQ(e.errorCase(), MergeError::Case::differentSizes);
            }
        }
    }
    std::vector<ExposedFrame> one = {frame(10, 10)};
    EXPECT_THROW(fuse(std::move(one), false), MergeError);
}

TEST(HDRMerge, OffsetAndNamedFrameFollowTheSortedMiddle) {
    const auto frames = [](std::vector<double> levels) {
        std::vector<ExposedFrame> f;
        for (double l : levels) f.push_back({Image(20, 20), l});
        return f;
    };
    // Sorted, the levels are -6, 0 and 6, so the offset is 0 - (-6) = 6 stops. The fused offset
    // stays unclamped; the limit of 5 is applied by mergedRecipe.
    EXPECT_NEAR(fuse(frames({0, -6, 6}), false).offset, 6, 1e-12);
    EXPECT_EQ(mergedRecipe(6).tone.exposure, 5);
    EXPECT_NEAR(fuse(frames({-2, 0}), false).offset, 2, 1e-12);
    // The index refers to the order given, not the sorted one. With two frames the brighter counts
    // as the middle, and equal levels keep their order.
    EXPECT_EQ(namedFrameIndex({0, -2, 2}), 0);
    EXPECT_EQ(namedFrameIndex({-2, 0}), 1);
    EXPECT_EQ(namedFrameIndex({1, 1, 1}), 1);
}

TEST(HDRMerge, BrightPixelsKeepTheDarkerFramesValues) {
    // The brighter frame is clipped white in its top half: there the darker frame stays.
    Image dark(40, 40), bright(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            float* d = dark.mutablePixel(x, y);
            float* b = bright.mutablePixel(x, y);
            d[0] = d[1] = d[2] = y < 20 ? 0.4f : 0.05f;
            // Exact exposure would give 0.05 * 4 = 0.2. The value 0.21 differs on purpose, so that
            // the result shows which frame a pixel came from.
            b[0] = b[1] = b[2] = y < 20 ? 1.0f : 0.21f;
            d[3] = b[3] = 1;
        }
    // The brighter frame comes first, so fusing can't rely on the frames arriving darkest first.
    std::vector<ExposedFrame> frames = {{bright, 2}, {dark, 0}};
    const FusedImage fused = fuse(std::move(frames), false);
    EXPECT_NEAR(fused.image.pixel(20, 5)[1], 0.4f, 1e-4);
    // Two stops brighter means dividing by 4: 0.21 / 4 = 0.0525, not the darker frame's 0.05. Rows
    // 5 and 35 lie well away from the edge at row 20.
    EXPECT_NEAR(fused.image.pixel(20, 35)[1], 0.21f / 4, 1e-4);
}

TEST(HDRMerge, BracketIsFusedAtTheDarkestExposureAlignedAndNamedAfterTheMiddle) {
    QTemporaryDir dir;
    const int w = 300, h = 200;
    // The frames are cut from different places, up to 6 px apart across and 5 px down, so they
    // match only after alignment. The darkest is second in the list.
    const std::vector<fixtures::BracketFrame> frames = {
        {dir.filePath("B_0.dng"), 60, 50, 0},
        {dir.filePath("B_m2.dng"), 57, 52, -2},
        {dir.filePath("B_p2.dng"), 63, 47, 2},
    };
    ASSERT_TRUE(fixtures::writeBracket(scene(), frames, w, h));
    const HDRResult result = mergeHDR({frames[0].path, frames[1].path, frames[2].path});
    EXPECT_EQ(QFileInfo(result.path).fileName(), QStringLiteral("B_0-HDR.tif"));
    EXPECT_NEAR(result.recipe.tone.exposure, 2.0, 1e-12);

    // The result sits on the darkest frame; misaligned brighter frames would ghost its texture.
    const Image darkest = decoded(frames[1].path);
    const Image merged = decoded(result.path);
    ASSERT_EQ(merged.extent(), darkest.extent());
    // The decoder's highlight shoulder makes brighter frames a little less than 2^EV brighter, so the
    // level is compared as a median ratio, and the alignment after taking that ratio out.
    const double level = medianRatio(merged, darkest, 8);
    EXPECT_GT(level, 0.8);
    EXPECT_LT(level, 1.1);
    // The 8 px border left out is wider than the largest shift of 6 px, so strips that a shifted
    // frame doesn't cover aren't counted.
    EXPECT_LT(midtoneError(merged, darkest, 8, level), 0.06);

    const auto info = TiffCodec::readInfo(result.path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bitsPerSample, 16);
    EXPECT_EQ(info->samplesPerPixel, 4);
    EXPECT_EQ(info->orientation, 1);
    EXPECT_TRUE(ColorProfile::description(info->icc).contains(QStringLiteral("P3")));
    const QVariantMap properties = readImageProperties(result.path);
    EXPECT_TRUE(properties.value("{Exif}").toMap().contains("ExposureTime"));
    // A missing tag counts as 1, upright. Any other value would make viewers turn the picture.
    EXPECT_EQ(properties.value("Orientation", 1).toInt(), 1);
}

TEST(HDRMerge, UnreadableOrTooFewFilesWriteNothing) {
    QTemporaryDir dir;
    const QString bad = dir.filePath("broken.CR3");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a photo");
    f.close();
    // The first file is a good one, so the failure below can come only from the broken one.
    const std::vector<fixtures::BracketFrame> frames = {{dir.filePath("A.dng"), 0, 0, 0}};
    ASSERT_TRUE(fixtures::writeBracket(scene(), frames, 120, 80));
    try {
        mergeHDR({frames[0].path, bad});
        ADD_FAILURE() << "merged";
    } catch (const MergeError& e) {
        // The message carries the file name without its folder.
        EXPECT_STREQ(e.what(), "broken.CR3 couldn't be opened.");
    }
    try {
        mergeHDR({frames[0].path});
        ADD_FAILURE() << "merged";
    } catch (const MergeError& e) {
        EXPECT_STREQ(e.what(), "Choose at least two photos.");
    }
    // The two files are the inputs themselves, so neither failed merge left an output.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}
