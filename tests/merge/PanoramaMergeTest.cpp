/*
 * Checks that overlapping frames are joined into one panorama, from the small grey grids and the
 * pairwise overlap search up to whole files. Frames are cut from one wide texture at known places
 * and moved to the origin, so the stitcher has to find their positions from content, and the tests
 * know the right answer. stitch reports frames it can't join through a MergeError case, and
 * mergePanorama adds reading, naming and writing around it.
 */
#include "fixtures/MergeScenes.h"
#include "imageio/TiffCodec.h"
#include "imaging/Warp.h"
#include "merge/MergeError.h"
#include "merge/PanoramaMerge.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>

using namespace lumivale;
using namespace lumivale::Merge;

namespace {

const Image& scene() {
    static const Image s = fixtures::texturedScene(1900, 520, 11);
    return s;
}

// Moving the cut to the origin removes its position in the scene, which would otherwise give the
// answer away.
Image cut(int x, int y, int w = 500, int h = 340) {
    return imaging::moveToOrigin(imaging::crop(scene(), {x, y, w, h}));
}

MergeError::Case failureOf(std::vector<Image> frames) {
    try {
        stitch(std::move(frames));
    } catch (const MergeError& e) {
        return e.errorCase();
    }
    // Reached only when stitching succeeded. The failure is recorded here because the value
    // returned below could equal the case a caller expects.
    ADD_FAILURE() << "stitched";
    return MergeError::Case::failed;
}

// Whether the frame appears pixel for pixel somewhere in the panorama: found by its top-left pixel
// block, then compared over a large patch away from its edges.
bool containsUnresampled(const Image& panorama, const Image& frame) {
    const int px = 60, py = 60, size = 80;
    // Offsets start below zero because the panorama may have lost the frame's edges to cropping.
    // With ox = -10 the patch, 60 px inside the frame, still lies at x = 50.
    for (int oy = -frame.height(); oy < panorama.height(); ++oy)
        for (int ox = -frame.width(); ox < panorama.width(); ++ox) {
            const int x = ox + px, y = oy + py;
            if (x < 0 || y < 0 || x + size > panorama.width() || y + size > panorama.height()) continue;
            // One pixel rules out nearly every offset cheaply before the patch is compared.
            if (std::fabs(panorama.pixel(x, y)[1] - frame.pixel(px, py)[1]) > 1e-6f) continue;
            bool same = true;
            // Every third pixel in both directions gives 27 * 27 = 729 samples. Interpolating the
            // texture at a fraction of a pixel would change values by more than the tolerance.
            for (int j = 0; j < size && same; j += 3)
                for (int i = 0; i < size && same; i += 3)
                    same = std::fabs(panorama.pixel(x + i, y + j)[1] - frame.pixel(px + i, py + j)[1]) < 1e-5f;
            if (same) return true;
        }
    return false;
}

} // namespace

TEST(PanoramaMerge, GreyGridSizes) {
    struct Case {
        int width, height, grid, expectedHeight;
    };
    // The height follows the proportions, 150 * 200 / 300 = 100, but has a floor of 8: 1000x10
    // would come to just 1.5 rows.
    for (const Case c : {Case{300, 200, 150, 100}, Case{10, 1, 150, 15}, Case{1000, 10, 150, 8}}) {
        Bitmap b{c.width, c.height, std::vector<std::uint8_t>(std::size_t(c.width) * c.height * 4, 128)};
        const auto g = greyPixels(b, c.grid);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->width, c.grid);
        EXPECT_EQ(g->height, c.expectedHeight);
        EXPECT_EQ(g->values.size(), std::size_t(g->width) * g->height);
    }
    EXPECT_FALSE(greyPixels(Bitmap{}, 150));
}

TEST(PanoramaMerge, OverlapIsFoundInTopDownRows) {
    // The current frame lies 330 px right of and 12 px below the previous one.
    const auto previous = proxy(cut(100, 40), 900), current = proxy(cut(430, 52), 900);
    ASSERT_TRUE(previous && current);
    // The result maps the current frame's coordinates into the previous frame's, so the current
    // origin lands at (430 - 100, 52 - 40) = (330, 12). The proxy limit of 900 exceeds the 500 px
    // width, so no scaling enters these numbers.
    const auto h = findOverlap(*current, *previous);
    ASSERT_TRUE(h);
    const PointF origin = mapPoint(*h, {0, 0});
    EXPECT_NEAR(origin.x, 330, 1.5);
    EXPECT_NEAR(origin.y, 12, 1.5);
}

TEST(PanoramaMerge, CanvasSpansTheFramesInEitherOrder) {
    // The last frame starts at 1000 and is 500 wide, so the canvas should be 1500. Neighbours
    // share 160 to 170 px.
    const std::vector<int> xs = {0, 330, 660, 1000};
    std::vector<Image> frames;
    for (int x : xs) frames.push_back(cut(x, 60));
    const Image leftToRight = stitch(frames);
    EXPECT_NEAR(leftToRight.width(), 1500, 4);
    EXPECT_NEAR(leftToRight.height(), 340, 4);
    std::vector<Image> reversed(frames.rbegin(), frames.rend());
    const Image rightToLeft = stitch(reversed);
    EXPECT_NEAR(rightToLeft.width(), 1500, 4);
    EXPECT_NEAR(rightToLeft.height(), 340, 4);
    EXPECT_EQ(leftToRight.extent().x, 0);
}

TEST(PanoramaMerge, MiddleFrameStaysUndistorted) {
    struct Case {
        std::vector<int> xs;
        int middle;
    };
    // The middle is the count halved and rounded down: index 1 of two frames, index 2 of five.
    for (const Case& c : {Case{{0, 320}, 1}, Case{{0, 330, 660, 990, 1320}, 2}}) {
        std::vector<Image> frames;
        // Odd frames sit 6 px lower, so the neighbours need a vertical shift as well.
        for (std::size_t i = 0; i < c.xs.size(); ++i) frames.push_back(cut(c.xs[i], 40 + int(i % 2) * 6));
        const Image middle = frames[c.middle];
        const Image panorama = stitch(frames);
        EXPECT_TRUE(containsUnresampled(panorama, middle)) << c.xs.size() << " frames";
    }
}

TEST(PanoramaMerge, FramesThatCannotBeJoined) {
    Image flat(500, 340);
    for (int y = 0; y < 340; ++y)
        for (int x = 0; x < 500; ++x) {
            float* p = flat.mutablePixel(x, y);
            p[0] = p[1] = p[2] = 0.2f;
            p[3] = 1;
        }
    struct Case {
        const char* name;
        std::vector<Image> frames;
        MergeError::Case failure;
    };
    // The vertical stack shares 100 rows and the repeated frame shares everything, but neither has
    // a sideways step to join along. The frames of different sizes share 600 columns and are still
    // refused. An empty frame counts as a general failure, not as a lack of overlap.
    const Case cases[] = {
        {"one frame", {cut(0, 0)}, MergeError::Case::tooFew},
        {"a vertical stack", {cut(300, 0, 500, 300), cut(300, 200, 500, 300)}, MergeError::Case::noOverlap},
        {"the same frame twice", {cut(200, 100), cut(200, 100)}, MergeError::Case::noOverlap},
        {"featureless frames", {flat, flat}, MergeError::Case::noOverlap},
        {"different scales", {cut(0, 0, 1200, 500), cut(600, 0, 1000, 500)}, MergeError::Case::noOverlap},
        {"an empty frame", {cut(0, 0), Image()}, MergeError::Case::failed},
    };
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.frames), c.failure) << c.name;
}

TEST(PanoramaMerge, CropToContentCutsTransparentCorners) {
    Image image(240, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 240; ++x) {
            float* p = image.mutablePixel(x, y);
            // Transparent wedges in the top-left and bottom-right corners, as a warp leaves them.
            const bool clear = x + y < 30 || (239 - x) + (119 - y) < 30;
            p[0] = p[1] = p[2] = p[3] = clear ? 0.0f : 1.0f;
        }
    const Extent r = cropToContent(image);
    // The lower limits keep a tiny crop from passing. A rectangle from (15, 15) to (224, 104) just
    // touches both wedges, since 15 + 15 is not below 30, so 210 x 90 is possible.
    EXPECT_GT(r.width, 160);
    EXPECT_GT(r.height, 60);
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) ASSERT_EQ(image.pixel(x, y)[3], 1.0f) << x << "," << y;

    // Without transparent pixels nothing may be trimmed.
    Image opaque = cut(0, 0, 200, 100);
    EXPECT_EQ(cropToContent(opaque), (Extent{0, 0, 200, 100}));
}

TEST(PanoramaMerge, FilesJoinBesideTheFirst) {
    QTemporaryDir dir;
    const QString a = dir.filePath("DSC_0100.tif"), b = dir.filePath("DSC_0101.tif");
    ASSERT_TRUE(fixtures::writeSceneTIFF(scene(), a, 0, 50, 500, 340));
    ASSERT_TRUE(fixtures::writeSceneTIFF(scene(), b, 330, 50, 500, 340));
    const QString written = mergePanorama({a, b});
    EXPECT_EQ(QFileInfo(written).fileName(), "DSC_0100-Pano.tif");
    const auto info = TiffCodec::readInfo(written);
    ASSERT_TRUE(info);
    // The second file starts 330 px to the right and is 500 wide, which makes 830.
    EXPECT_NEAR(info->width, 830, 4);
    EXPECT_EQ(info->bitsPerSample, 16);
    // The first result is still there, so merging the same files again takes the next number.
    EXPECT_EQ(mergePanorama({a, b}), dir.filePath("DSC_0100-Pano-2.tif"));
}
