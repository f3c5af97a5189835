/*
 * Checks how Renderer::applyGeometry turns, flips, crops, straightens and warps an image. Most
 * tests feed it an image whose first two channels hold each pixel's own column and row, so an
 * output pixel tells which source position it came from. The final mode applies the crop, while
 * cropFrame leaves it out but still cuts the frame to the area that straightening leaves filled.
 * The answers that need no rendering, croppedPart and outputSize, are held against rendered frames
 * as well.
 */
#include "render/GeometryStage.h"

#include "EntryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale {
namespace {

using entrytest::coordinateImage;
using entrytest::makeImage;
using entrytest::sameBytes;

// Where the source pixel (sx, sy) of a coordinate image ended up, or (-1, -1).
std::pair<int, int> find(const Image& image, int sx, int sy) {
    // The match is exact, so this suits geometry that moves whole pixels; interpolated coordinates
    // would seldom equal an integer.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y)[0] == float(sx) && image.pixel(x, y)[1] == float(sy)) return {x, y};
    return {-1, -1};
}

// Mean column of the bright pixels in rows [y0, y1) (or mean row in columns, when byRow is false).
double brightCentroid(const Image& image, int from, int to, bool alongRows) {
    double sum = 0, count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // With alongRows the band limits y and the mean is taken over x; without it the band
            // limits x and the mean is taken over y.
            const int band = alongRows ? y : x;
            // The band is half open, so adjoining bands share no pixels, and channel 0 alone
            // decides what is bright.
            if (band < from || band >= to || image.pixel(x, y)[0] < 0.5f) continue;
            sum += alongRows ? x : y;
            count += 1;
        }
    // A band without bright pixels gives -1, which no real mean can be, instead of zero divided by
    // zero.
    return count > 0 ? sum / count : -1;
}

struct TurnCase {
    std::int64_t quarterTurns;
    bool flipH, flipV;
    int width, height; // output size for a 6 x 4 source
    // Output position of source pixel (0, 0).
    std::pair<int, int> topLeftGoesTo;
};

class QuarterTurnsAndFlips : public ::testing::TestWithParam<TurnCase> {};

TEST_P(QuarterTurnsAndFlips, MoveTheTopLeftCornerWhereExpected) {
    const TurnCase& t = GetParam();
    Geometry g;
    g.quarterTurns = t.quarterTurns;
    g.flipH = t.flipH;
    g.flipV = t.flipV;
    const Image out = Renderer::applyGeometry(coordinateImage(6, 4), g, GeometryMode::final);
    // Comparing the extent checks the origin together with the size.
    EXPECT_EQ(out.extent(), (Extent{0, 0, t.width, t.height}));
    EXPECT_EQ(find(out, 0, 0), t.topLeftGoesTo);
}

// Turns count modulo 4, so -1 acts as 3 and 5 as 1. One clockwise turn of the 6 x 4 source takes
// (x, y) to (3 - y, x), hence (0, 0) to (3, 0). The last case then mirrors within the new width of
// 4, giving (0, 0); flipping before the turn would have given (3, 5).
INSTANTIATE_TEST_SUITE_P(Cases, QuarterTurnsAndFlips,
                         ::testing::Values(TurnCase{0, false, false, 6, 4, {0, 0}},
                                           TurnCase{1, false, false, 4, 6, {3, 0}},     // clockwise
                                           TurnCase{2, false, false, 6, 4, {5, 3}},
                                           TurnCase{3, false, false, 4, 6, {0, 5}},
                                           TurnCase{-1, false, false, 4, 6, {0, 5}},    // counter-clockwise
                                           TurnCase{4, false, false, 6, 4, {0, 0}},
                                           TurnCase{5, false, false, 4, 6, {3, 0}},
                                           TurnCase{0, true, false, 6, 4, {5, 0}},
                                           TurnCase{0, false, true, 6, 4, {0, 3}},
                                           TurnCase{1, true, false, 4, 6, {0, 0}}));   // turn first, then flip

TEST(GeometryStage, BothFlipsEqualAHalfTurn) {
    // Odd sides give the image a middle pixel that both routes must leave in place.
    const Image source = coordinateImage(7, 5);
    Geometry flips;
    flips.flipH = flips.flipV = true;
    Geometry half;
    half.quarterTurns = 2;
    EXPECT_TRUE(sameBytes(Renderer::applyGeometry(source, flips, GeometryMode::final),
                          Renderer::applyGeometry(source, half, GeometryMode::final)));
}

TEST(GeometryStage, NeutralGeometryReturnsThePixelsUnchangedAtTheOrigin) {
    Image source = coordinateImage(9, 5);
    // A non-zero origin on the input shows that the output is placed at (0, 0) regardless.
    source.setOrigin(3, -2);
    const Image out = Renderer::applyGeometry(source, Geometry{}, GeometryMode::final);
    EXPECT_EQ(out.extent(), (Extent{0, 0, 9, 5}));
    // Only the float data is compared, because the two extents differ in origin.
    EXPECT_EQ(std::memcmp(out.data(), source.data(), source.floatCount() * sizeof(float)), 0);
}

TEST(GeometryStage, CropIsMeasuredFromTheTopEdge) {
    // 100 x 80 frame, crop (0.1, 0.2, 0.5, 0.5): columns 10..59, rows 16..55.
    Geometry g;
    // Fractions of the frame in the order left, top, width, height. Measured from the bottom edge,
    // the same crop would start at row 24 instead of 16.
    g.crop = {0.1, 0.2, 0.5, 0.5};
    const Image out = Renderer::applyGeometry(coordinateImage(100, 80), g, GeometryMode::final);
    ASSERT_EQ(out.extent(), (Extent{0, 0, 50, 40}));
    EXPECT_EQ(out.pixel(0, 0)[0], 10.0f);
    EXPECT_EQ(out.pixel(0, 0)[1], 16.0f);
}

TEST(GeometryStage, QuarterCropGivesAQuarterOfTheAreaOnlyInFinalMode) {
    Geometry g;
    g.crop = {0.25, 0.25, 0.5, 0.5};
    const Image source = coordinateImage(64, 48);
    const Image final = Renderer::applyGeometry(source, g, GeometryMode::final);
    EXPECT_EQ(final.extent(), (Extent{0, 0, 32, 24}));
    // The crop starts at 0.25 x 64 = 16 and 0.25 x 48 = 12, so that source pixel becomes the
    // output's first.
    EXPECT_EQ(find(final, 16, 12), std::make_pair(0, 0));
    const Image frame = Renderer::applyGeometry(source, g, GeometryMode::cropFrame);
    EXPECT_TRUE(sameBytes(frame, source));
}

TEST(GeometryStage, NarrowCropIsHeldToTwoPercentInsideTheFrame) {
    Geometry g;
    // The width of 0.01 is raised to 0.02, which is 4 of 200 columns. The left edge then has to
    // move back from 0.99 to 0.98 to stay inside, which is column 196.
    g.crop = {0.99, 0, 0.01, 1};
    const Image out = Renderer::applyGeometry(coordinateImage(200, 10), g, GeometryMode::final);
    ASSERT_EQ(out.extent(), (Extent{0, 0, 4, 10}));
    EXPECT_EQ(out.pixel(0, 0)[0], 196.0f);
}

TEST(GeometryStage, CropBelowOnePixelStillGivesAPixel) {
    Geometry g;
    // Even at the two percent minimum the crop is 0.02 x 20 = 0.4 of a pixel, so the size needs
    // its own lower limit of one pixel.
    g.crop = {0.5, 0.5, 0.001, 0.001};
    const Image out = Renderer::applyGeometry(coordinateImage(20, 20), g, GeometryMode::final);
    EXPECT_EQ(out.extent(), (Extent{0, 0, 1, 1}));
}

TEST(GeometryStage, CroppedPartIsWhereTheCropTakesItsPixels) {
    const Image source = coordinateImage(200, 120);
    // The last crop falls between pixels (0.333 x 200 = 66.6), so both functions must round edges
    // and sizes in the same way.
    const CropRect crops[] = {{0, 0, 1, 1}, {0.1, 0.2, 0.5, 0.5}, {0.99, 0, 0.01, 1}, {0.5, 0.5, 0.001, 0.001},
                              {0.333, 0.271, 0.417, 0.5}};
    for (const CropRect& crop : crops) {
        Geometry g;
        g.crop = crop;
        for (const GeometryMode mode : {GeometryMode::final, GeometryMode::cropFrame}) {
            SCOPED_TRACE(::testing::Message() << crop.x << ", " << crop.y << ", mode " << int(mode));
            const auto part = Renderer::croppedPart(g, 200, 120, mode);
            // Stops here on an empty optional, before part is dereferenced below.
            ASSERT_TRUE(part);
            const Image out = Renderer::applyGeometry(source, g, mode);
            EXPECT_EQ(part->width, out.width());
            EXPECT_EQ(part->height, out.height());
            // The first output pixel carries its source column and row, which must be the corner
            // that croppedPart reports.
            EXPECT_EQ(out.pixel(0, 0)[0], float(part->x));
            EXPECT_EQ(out.pixel(0, 0)[1], float(part->y));
        }
    }
    // Anything beyond a crop moves pixels, so no part of the image is the result.
    Geometry turned, flipped, straightened, upright, offset;
    turned.quarterTurns = 1;
    flipped.flipV = true;
    straightened.straighten = 0.5;
    upright.vertical = 10;
    offset.offsetX = 5;
    for (const Geometry& g : {turned, flipped, straightened, upright, offset})
        EXPECT_FALSE(Renderer::croppedPart(g, 200, 120, GeometryMode::final));
    // A side of zero gives no part even when the geometry is neutral.
    EXPECT_FALSE(Renderer::croppedPart(Geometry{}, 0, 120, GeometryMode::final));
}

TEST(GeometryStage, StraightenTurnsClockwiseAndHidesTheCorners) {
    // A bright horizontal bar through the middle; turned clockwise, its right end goes down.
    const Image bar = makeImage(200, 200, [](int, int y, int c) { return c == 3 || (y >= 97 && y < 103) ? 1.0f : 0.0f; });
    Geometry g;
    g.straighten = 10;
    const Image out = Renderer::applyGeometry(bar, g, GeometryMode::final);
    const int w = out.width();
    // The outer quarters are centred about 129 columns apart in a frame roughly 172 wide, so a 10
    // degree slope separates their mean rows by about 23, well over the margin of 10.
    EXPECT_GT(brightCentroid(out, w * 3 / 4, w, false), brightCentroid(out, 0, w / 4, false) + 10);
    // Alpha is 1 throughout the source, so a lower value would reveal a corner that the turned
    // picture does not cover.
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) ASSERT_NEAR(out.pixel(x, y)[3], 1.0f, 1e-6) << x << "," << y;
}

TEST(GeometryStage, StraightenShrinksTheFrameToTheLargestInnerRectangle) {
    Geometry g;
    // The inner rectangle keeps the proportions of the frame, and fractions of a pixel are
    // dropped: 70.7 gives 70, 84.85 gives 84 and 56.57 gives 56.
    g.straighten = 45;
    // Square: 100 / sqrt 2 = 70.7 around the centre; 3:2: 0.5657 of each side.
    EXPECT_EQ(Renderer::applyGeometry(coordinateImage(100, 100), g, GeometryMode::cropFrame).extent(),
              (Extent{0, 0, 70, 70}));
    EXPECT_EQ(Renderer::applyGeometry(coordinateImage(150, 100), g, GeometryMode::cropFrame).extent(),
              (Extent{0, 0, 84, 56}));
}

TEST(GeometryStage, UprightPullsTheTopEdgeInForPositiveVertical) {
    // A vertical bar left of centre; with the top edge pulled in, the bar leans towards the centre at the top.
    const Image bar = makeImage(200, 200, [](int x, int, int c) { return c == 3 || (x >= 58 && x < 62) ? 1.0f : 0.0f; });
    Geometry g;
    g.vertical = 60;
    const Image out = Renderer::applyGeometry(bar, g, GeometryMode::final);
    const int h = out.height();
    // The bar stands left of the centre column 100, so leaning towards the centre means a larger
    // mean column in the top eighth than in the bottom eighth.
    EXPECT_GT(brightCentroid(out, 0, h / 8, true), brightCentroid(out, h * 7 / 8, h, true) + 3);

    g.vertical = -60; // the bottom edge pulled in instead
    const Image down = Renderer::applyGeometry(bar, g, GeometryMode::final);
    EXPECT_LT(brightCentroid(down, 0, h / 8, true), brightCentroid(down, h * 7 / 8, h, true) - 3);
}

TEST(GeometryStage, UprightKeepsTheCentredInnerRectangle) {
    Geometry g;
    g.vertical = 150; // acts as 100: 56 % of each side
    EXPECT_EQ(Renderer::applyGeometry(coordinateImage(100, 50), g, GeometryMode::final).extent(),
              (Extent{0, 0, 56, 28}));
    // The vertical value of 150 is still set. Each direction at full strength takes 0.44 off the
    // sides and the losses add up, 1 - 0.44 - 0.44 = 0.12; multiplying the factors would leave
    // 0.31.
    g.horizontal = -100; // both at full strength: 12 %
    EXPECT_EQ(Renderer::applyGeometry(coordinateImage(100, 50), g, GeometryMode::final).extent(),
              (Extent{0, 0, 12, 6}));
}

TEST(GeometryStage, OffsetsMoveThePictureRightAndDown) {
    const Image source = coordinateImage(80, 40);
    Geometry g;
    g.offsetY = -100; // picture up by a quarter: the frame shows rows 10..39
    Image out = Renderer::applyGeometry(source, g, GeometryMode::final);
    ASSERT_EQ(out.extent(), (Extent{0, 0, 80, 30}));
    EXPECT_NEAR(out.pixel(5, 0)[1], 10.0f, 1e-4);
    EXPECT_NEAR(out.pixel(5, 0)[0], 5.0f, 1e-4);

    // Starts afresh so that the vertical offset does not carry over into the horizontal check.
    g = Geometry{};
    g.offsetX = 100; // picture right by a quarter: the frame shows columns 0..59 at its right
    out = Renderer::applyGeometry(source, g, GeometryMode::final);
    ASSERT_EQ(out.extent(), (Extent{0, 0, 60, 40}));
    EXPECT_NEAR(out.pixel(0, 3)[0], 0.0f, 1e-4);
    EXPECT_NEAR(out.pixel(59, 3)[0], 59.0f, 1e-4);
}

TEST(GeometryStage, NegativeStretchWidensAboutTheCentre) {
    Geometry g;
    g.stretch = -100; // x 1.5, y unchanged, zoom 1
    const Image out = Renderer::applyGeometry(coordinateImage(120, 40), g, GeometryMode::final);
    // Widening pushes the picture out past both sides, so the frame stays filled and keeps its
    // full width.
    ASSERT_EQ(out.extent(), (Extent{0, 0, 120, 40}));
    // Output column 30 (30 px left of centre) shows the source 20 px left of centre.
    EXPECT_NEAR(out.pixel(30, 20)[0], 60.0 - 29.5 / 1.5 - 0.5, 1e-3);
    EXPECT_NEAR(out.pixel(20, 20)[1], 20.0f, 1e-4);
}

TEST(GeometryStage, AbsurdValuesStillGiveAnImage) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    Geometry g;
    g.crop = {nan, inf, nan, -inf};
    g.straighten = nan;
    g.vertical = inf;
    g.horizontal = nan;
    g.stretch = -inf;
    g.scale = nan;
    g.offsetX = nan;
    g.offsetY = inf;
    // Close to the lowest 64-bit value, so reducing the turns has to cope with a huge negative
    // count.
    g.quarterTurns = std::numeric_limits<std::int64_t>::min() + 1;
    const Image out = Renderer::applyGeometry(coordinateImage(50, 40), g, GeometryMode::final);
    EXPECT_FALSE(out.isEmpty());
    EXPECT_EQ(out.extent().x, 0);
    EXPECT_EQ(out.extent().y, 0);
    // A finite but enormous angle takes the place of the NaN, while the other absurd fields stay
    // set.
    g.straighten = 1e300;
    EXPECT_FALSE(Renderer::applyGeometry(coordinateImage(50, 40), g, GeometryMode::cropFrame).isEmpty());
}

struct ZoomCase {
    double stretch, scale, zoom;
};

TEST(GeometryStage, StretchScaleZoom) {
    // A scale of 200 is held at 1.5. The lower limit depends on the stretch: 40 is held at 1
    // without any, but at 0.8 with a stretch of 50.
    const ZoomCase cases[] = {{0, 40, 1}, {50, 40, 0.8}, {0, 200, 1.5}, {-100, 100, 1}, {0, 120, 1.2}, {0, 100, 1}};
    for (const ZoomCase& c : cases) {
        Geometry g;
        g.stretch = c.stretch;
        g.scale = c.scale;
        EXPECT_NEAR(Renderer::stretchScale(g), c.zoom, 1e-12) << c.stretch << " " << c.scale;
    }
}

TEST(GeometryStage, OutputSizePredictsTheStraightenedFrame) {
    Geometry turn;
    turn.quarterTurns = 1;
    // A quarter turn swaps the sides exactly, so no tolerance is needed.
    EXPECT_EQ(Renderer::outputSize(turn, 6000, 4000), QSizeF(4000, 6000));

    Geometry level;
    level.straighten = 45;
    QSizeF s = Renderer::outputSize(level, 1000, 1000);
    // The predicted size stays fractional, 707.1 here, where a rendered frame has whole pixels.
    EXPECT_NEAR(s.width(), 1000 / std::sqrt(2.0), 1e-9);
    s = Renderer::outputSize(level, 3000, 2000);
    EXPECT_NEAR(s.width() / 3000, 0.5657, 1e-4);

    Geometry upright;
    // Limited to full strength like +150, and the sign does not alter the size: 0.56 of each side.
    upright.vertical = -150;
    s = Renderer::outputSize(upright, 1000, 500);
    EXPECT_NEAR(s.width(), 560, 1e-9);
    EXPECT_NEAR(s.height(), 280, 1e-9);

    // A side that is zero or not a number gives an empty size instead of passing NaN on.
    EXPECT_EQ(Renderer::outputSize(Geometry{}, 0, 100), QSizeF(0, 0));
    EXPECT_EQ(Renderer::outputSize(Geometry{}, std::nan(""), 100), QSizeF(0, 0));
}

TEST(GeometryStage, OutputSizeAgreesWithTheRenderedFrame) {
    Geometry g;
    // Three quarter turns make the 120 x 80 source upright, so a prediction that missed the swap
    // of sides would be off by far more than the tolerance.
    g.quarterTurns = 3;
    g.straighten = -7.5;
    g.vertical = 30;
    g.stretch = 40;
    g.offsetX = -20;
    const Image out = Renderer::applyGeometry(coordinateImage(120, 80), g, GeometryMode::cropFrame);
    const QSizeF predicted = Renderer::outputSize(g, 120, 80);
    // The render snaps the upright and final rectangles to whole pixels; the prediction does not.
    EXPECT_NEAR(out.width(), predicted.width(), 3.0);
    EXPECT_NEAR(out.height(), predicted.height(), 3.0);
}

} // namespace
} // namespace lumivale
