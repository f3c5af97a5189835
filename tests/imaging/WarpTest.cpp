/*
 * Checks the operations that cut, move and warp images. Most tests build a small image from a
 * fixture, run one operation and check two things apart: the extent, which places the result on a
 * shared plane, and single pixels, counted from the result's own top-left corner. Crops, turns and
 * flips must match exactly, while colours that come out of a warp get a tolerance or a bound.
 * Input that cannot be mapped is expected to give an empty image or no value, not an exception.
 */
#include "imaging/Warp.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

using namespace lumivale;
using namespace lumivale::testing;

struct SnapCase {
    RectF rect;
    Extent expected;
};

class SnapToPixels : public ::testing::TestWithParam<SnapCase> {};

TEST_P(SnapToPixels, RoundsInwardWithATolerance) { EXPECT_EQ(imaging::snapToPixels(GetParam().rect), GetParam().expected); }

// In the fourth row x runs from -2.5 to 0.5 and y from -0.2 to 1.2, so the whole pixels inside are
// -2 to 0 and 0 to 1, giving {-2, 0, 2, 1}. In the fifth, 5.2 rounds up to 6 and 5.7 down to 5;
// the size stops at 0 instead of becoming -1.
INSTANTIATE_TEST_SUITE_P(Table, SnapToPixels,
                         ::testing::Values(SnapCase{{100, 240, 500, 400}, {100, 240, 500, 400}},
                                           SnapCase{{0.0005, 9.9995, 10, 10}, {0, 10, 10, 10}},  // within 0.001
                                           SnapCase{{0.4, 0.4, 10, 10}, {1, 1, 9, 9}},
                                           SnapCase{{-2.5, -0.2, 3.0, 1.4}, {-2, 0, 2, 1}},
                                           SnapCase{{5.2, 5.2, 0.5, 0.5}, {6, 6, 0, 0}},
                                           SnapCase{{std::numeric_limits<double>::quiet_NaN(), 0, 1, 1}, {}},
                                           SnapCase{{1e300, 0, 1, 1}, {}}));

TEST(Crop, KeepsOnlyTheIntersectionWithItsPixels) {
    Image in = asymmetricImage(10, 8);
    in.setOrigin(5, 5);
    const Image out = imaging::crop(in, Extent{8, 3, 100, 6});
    // The image covers x 5 to 15 and y 5 to 13, the request x 8 to 108 and y 3 to 9; they share x
    // 8 to 15 and y 5 to 9. Plane column 8 is therefore column 3 of the source.
    EXPECT_EQ(out.extent(), (Extent{8, 5, 7, 4}));
    EXPECT_EQ(out.pixel(0, 0)[2], in.pixel(3, 0)[2]);
    EXPECT_EQ(out.pixel(6, 3)[1], in.pixel(9, 3)[1]);
    EXPECT_TRUE(imaging::crop(in, Extent{100, 100, 5, 5}).isEmpty());
    EXPECT_EQ(imaging::crop(in, Extent{0, 0, 100, 100}).data(), in.data());  // no copy when inside
}

TEST(ExtendEdges, RepeatsEdgePixelsOutward) {
    const Image in = asymmetricImage(4, 3);
    const Image out = imaging::extendEdges(in, Extent{-2, -1, 8, 6});
    ASSERT_EQ(out.extent(), (Extent{-2, -1, 8, 6}));
    EXPECT_EQ(out.pixel(0, 0)[1], in.pixel(0, 0)[1]);  // top-left corner region
    EXPECT_EQ(out.pixel(7, 5)[0], in.pixel(3, 2)[0]);  // bottom-right
    EXPECT_EQ(out.pixel(3, 1)[3], in.pixel(1, 0)[3]);  // inside
    // A region that does not touch the source is still filled: plane point (50, 50) is held to the
    // nearest source pixel, (3, 2).
    EXPECT_EQ(imaging::extendEdges(in, Extent{50, 50, 1, 1}).pixel(0, 0)[0], in.pixel(3, 2)[0]);
}

TEST(AffineWarp, IntegerTranslationMovesPixelsExactly) {
    const Image in = asymmetricImage(9, 6);
    const Image out = imaging::affineWarp(in, AffineTransform::translation(3, -2), imaging::EdgeMode::transparent);
    ASSERT_EQ(out.extent(), (Extent{3, -2, 9, 6}));
    EXPECT_LT(maxAbsDiff(imaging::moveToOrigin(out), in), 1e-6);
}

TEST(AffineWarp, QuarterRotationMapsKnownPoints) {
    // Rotating a 4 x 2 image by +90 degrees (clockwise on screen) about the origin.
    const Image in = makeImage(4, 2, [](int x, int y, int c) { return c == 3 ? 1.0f : float(10 * y + x); });
    const Image out = imaging::affineWarp(in, AffineTransform::rotation(std::numbers::pi / 2), imaging::EdgeMode::clamp);
    ASSERT_EQ(out.extent(), (Extent{-2, 0, 2, 4}));
    // Source pixel (x, y) lands at plane (-y - 1, x): the first source row becomes the right column.
    EXPECT_NEAR(out.pixel(1, 0)[0], 0.0f, 1e-5);
    // Each colour value is 10 * y + x of its source pixel. Source (3, 0) lands at plane (-1, 3),
    // which is column 1, row 3 of an image that starts at x = -2.
    EXPECT_NEAR(out.pixel(1, 3)[0], 3.0f, 1e-5);
    EXPECT_NEAR(out.pixel(0, 0)[0], 10.0f, 1e-5);
}

TEST(AffineWarp, ReadsTransparentOrEdgePixelsOutsideTheSource) {
    const Image in = constantImage(4, 4, 1, 1, 1);
    const Extent wider{-3, -3, 10, 10};
    const Image clear = imaging::affineWarp(in, AffineTransform{}, wider, imaging::EdgeMode::transparent);
    const Image clamped = imaging::affineWarp(in, AffineTransform{}, wider, imaging::EdgeMode::clamp);
    EXPECT_EQ(clear.pixel(0, 0)[3], 0.0f);
    EXPECT_EQ(clear.pixel(5, 5)[3], 1.0f);
    EXPECT_EQ(clamped.pixel(0, 0)[3], 1.0f);
    // A half-pixel shift fades the edge over half a pixel.
    const Image shifted = imaging::translate(in, 0.5, 0, imaging::EdgeMode::transparent);
    // The shifted image spans x 0.5 to 4.5, and the extent is rounded outward to 0 to 5. Pixel 0
    // is half covered, and its colour falls to 0.5 with it.
    EXPECT_EQ(shifted.extent(), (Extent{0, 0, 5, 4}));
    EXPECT_NEAR(shifted.pixel(0, 0)[0], 0.5f, 1e-6);
    EXPECT_NEAR(shifted.pixel(2, 0)[0], 1.0f, 1e-6);
}

TEST(AffineWarp, RefusesSingularAndAbsurdTransforms) {
    const Image in = asymmetricImage(5, 5);
    EXPECT_TRUE(imaging::affineWarp(in, AffineTransform::scale(0, 1), imaging::EdgeMode::clamp).isEmpty());
    // Five pixels scaled by 1e12 would make a result 5e12 pixels wide.
    EXPECT_TRUE(imaging::affineWarp(in, AffineTransform::scale(1e12, 1e12), imaging::EdgeMode::clamp).isEmpty());
    AffineTransform nan;
    nan.tx = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(imaging::affineWarp(in, nan, imaging::EdgeMode::clamp).isEmpty());
    // Here the size stays small; it is the position that is out of range.
    EXPECT_TRUE(imaging::translate(in, 1e300, 0).isEmpty());
}

TEST(Homography, MapsTheFourCornersAndInverts) {
    const std::array<PointF, 4> from = {PointF{0, 0}, PointF{100, 0}, PointF{0, 50}, PointF{100, 50}};
    // Corners come in reading order, top-left, top-right, bottom-left, bottom-right, and not
    // around the outline.
    const std::array<PointF, 4> to = {PointF{10, 5}, PointF{90, 0}, PointF{0, 50}, PointF{100, 45}};
    const auto h = Homography::fromQuads(from, to);
    ASSERT_TRUE(h);
    for (int i = 0; i < 4; ++i) {
        double x, y;
        ASSERT_TRUE(h->apply(from[i].x, from[i].y, x, y));
        EXPECT_NEAR(x, to[i].x, 1e-9);
        EXPECT_NEAR(y, to[i].y, 1e-9);
    }
    const auto inv = h->inverted();
    ASSERT_TRUE(inv);
    double x, y;
    ASSERT_TRUE(inv->apply(90, 0, x, y));
    EXPECT_NEAR(x, 100, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    // Three of these targets lie on one line while no three sources do, which no invertible
    // mapping can produce.
    EXPECT_FALSE(Homography::fromQuads(from, {PointF{0, 0}, PointF{1, 1}, PointF{2, 2}, PointF{5, 0}}));
}

TEST(PerspectiveTransform, PutsCornerContentAtTheGivenPoints) {
    // A bright 4 x 4 patch in the top-right corner follows the top-right point.
    Image in = constantImage(40, 30, 0, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 36; x < 40; ++x) in.mutablePixel(x, y)[0] = 1.0f;
    // Top edge pulled in by 8 pixels on each side, as an upright correction does.
    const Image out = imaging::perspectiveTransform(
        in, {PointF{8, 0}, PointF{32, 0}, PointF{0, 30}, PointF{40, 30}});
    ASSERT_EQ(out.extent(), (Extent{0, 0, 40, 30}));
    // At the top the 40 source columns are squeezed into x 8 to 32, so the patch, from column 36
    // on, starts near 8 + 24 * 36 / 40 = 29.6.
    EXPECT_GT(out.pixel(30, 1)[0], 0.5f);
    // The right edge runs from (32, 0) to (40, 30) and is at about x = 32.4 in this row.
    EXPECT_EQ(out.pixel(36, 1)[3], 0.0f);  // outside the warped quadrilateral
    EXPECT_EQ(out.pixel(20, 20)[3], 1.0f);
    EXPECT_TRUE(imaging::perspectiveTransform(in, {PointF{0, 0}, PointF{1, 0}, PointF{2, 0}, PointF{3, 0}}).isEmpty());
}

TEST(QuarterTurnsAndFlips, PermutePixelsExactly) {
    const Image in = asymmetricImage(5, 3);
    const Image cw = imaging::rotateQuarterTurns(in, 1);
    ASSERT_EQ(cw.extent(), (Extent{0, 0, 3, 5}));
    EXPECT_EQ(cw.pixel(2, 0)[0], in.pixel(0, 0)[0]);  // top-left goes to top-right
    EXPECT_EQ(cw.pixel(0, 0)[1], in.pixel(0, 2)[1]);  // bottom-left goes to top-left
    // Turns count modulo four, negative ones included, so -1 equals 3.
    EXPECT_TRUE(sameBytes(imaging::rotateQuarterTurns(in, -1), imaging::rotateQuarterTurns(in, 3)));
    EXPECT_TRUE(sameBytes(imaging::rotateQuarterTurns(in, 4), in));
    EXPECT_TRUE(sameBytes(imaging::rotateQuarterTurns(cw, 3), in));
    EXPECT_TRUE(sameBytes(imaging::flip(in, true, true), imaging::rotateQuarterTurns(in, 2)));
    const Image mirrored = imaging::flip(in, true, false);
    EXPECT_EQ(mirrored.pixel(0, 1)[2], in.pixel(4, 1)[2]);
}
