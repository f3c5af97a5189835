#include "fixtures/MergeScenes.h"
#include "imaging/ColorFilters.h"
#include "imaging/Warp.h"
#include "merge/MergeAlignment.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace lumivale;
using namespace lumivale::Merge;

namespace {

const Image& scene() {
    static const Image s = fixtures::texturedScene(700, 500);
    return s;
}

// The scene part at (x, y) as a bitmap of w by h.
Bitmap partOf(int x, int y, int w, int h) {
    return renderBitmap(imaging::moveToOrigin(imaging::crop(scene(), {x, y, w, h})), {0, 0, w, h});
}

} // namespace

TEST(MergeAlignment, ProxyKeepsTheLongerSideWithinTheLimitAndRoundsDown) {
    const Image wide = imaging::moveToOrigin(imaging::crop(scene(), {0, 0, 700, 401}));
    const auto p = proxy(wide, 350);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 350);
    EXPECT_EQ(p->height, 200); // floor(401 / 2)
    const auto small = proxy(wide, 900);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 700);
    EXPECT_FALSE(proxy(Image(), 900));
}

TEST(MergeAlignment, DifferenceWithoutOverlapIsOneWithNoCoverage) {
    const Bitmap reference = partOf(100, 100, 200, 150);
    Image far = imageOf(reference);
    far.setOrigin(198, 148); // only a 2 x 2 corner overlaps: 50 or fewer samples
    const Difference d = difference(reference, far);
    EXPECT_EQ(d.difference, 1);
    EXPECT_EQ(d.coverage, 0);
}

TEST(MergeAlignment, DifferenceCorrectsGainBeforeComparing) {
    const Bitmap reference = partOf(100, 100, 200, 150);
    const Image darker = imaging::exposureAdjust(imageOf(reference), -1.0);
    const Difference d = difference(reference, darker);
    EXPECT_LT(d.difference, 0.02);
    EXPECT_NEAR(d.coverage, 1.0, 1e-9);
    // Without the gain the same pair would differ by far more.
    const Difference other = difference(reference, imageOf(partOf(300, 250, 200, 150)));
    EXPECT_GT(other.difference, 0.05);
}

TEST(MergeAlignment, IdenticalBitmapsRegisterAsTheIdentity) {
    const Bitmap b = partOf(50, 120, 300, 200);
    const auto h = registerFrame(b, b);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, Homography{});
}

TEST(MergeAlignment, RegistrationCarriesTheTargetOntoTheReference) {
    // Whichever way the estimator answers, the kept transform must move the target onto the reference: the
    // target's pixel (x, y) shows what the reference has at (x + dx, y + dy).
    struct Case {
        int dx, dy;
    };
    for (const Case c : {Case{6, 4}, Case{-5, 3}, Case{3, -7}}) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        const Bitmap reference = partOf(200, 150, 300, 200);
        const Bitmap target = partOf(200 + c.dx, 150 + c.dy, 300, 200);
        const auto h = registerFrame(target, reference);
        ASSERT_TRUE(h);
        const PointF centre = mapPoint(*h, {150, 100});
        EXPECT_NEAR(centre.x, 150 + c.dx, 0.5);
        EXPECT_NEAR(centre.y, 100 + c.dy, 0.5);
        const Difference aligned = difference(reference, warp(imageOf(target), *h, Extent{0, 0, 300, 200}));
        EXPECT_LT(aligned.difference, difference(reference, imageOf(target)).difference);
    }
}

TEST(MergeAlignment, FullSizeHomographyScalesTheTranslation) {
    const Homography h{{1, 0, 3, 0, 1, -2, 0, 0, 1}};
    const Homography full = toFullSize(h, 0.25);
    const PointF p = mapPoint(full, {100, 100});
    EXPECT_NEAR(p.x, 112, 1e-9);
    EXPECT_NEAR(p.y, 92, 1e-9);
}

TEST(MergeAlignment, CornerAtTheHorizonIsLeftUnmoved) {
    // w = 1 - x / 100 vanishes at x = 100, the right edge of a 100-wide image.
    const Homography h{{1, 0, 0, 0, 1, 0, -0.01, 0, 1}};
    const PointF p = mapPoint(h, {100, 40});
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 40);
    const Image image = imageOf(partOf(0, 0, 100, 60));
    const Image warped = warp(image, h);
    EXPECT_FALSE(warped.isEmpty());
    for (float v : {warped.pixel(0, 0)[1], warped.pixel(warped.width() - 1, warped.height() - 1)[1]})
        EXPECT_TRUE(std::isfinite(v));
}

TEST(MergeAlignment, WarpMovesDownwardsWhenAskedToInTopDownRows) {
    const Image image = imageOf(partOf(0, 0, 80, 60));
    const Image moved = warp(image, Homography{{1, 0, 0, 0, 1, 10, 0, 0, 1}});
    EXPECT_EQ(moved.extent().y, 10);
    EXPECT_NEAR(moved.pixel(5, 0)[1], image.pixel(5, 0)[1], 1e-5);
}
