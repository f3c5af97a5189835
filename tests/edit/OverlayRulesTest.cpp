// The on-photo tools' maths as tables: crop move and resize, handles and guides, gradient drawing, mask
// handles, heal presses and drags, brush spacing, picks.
#include "edit/BrushOverlay.h"
#include "edit/ColorPickOverlay.h"
#include "edit/CropOverlay.h"
#include "edit/GradientDrawOverlay.h"
#include "edit/HealOverlay.h"
#include "edit/MaskOverlay.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

using Corner = CropOverlay::Corner;

// Compares within 1e-9 because these fractions come from sums and ratios, such as 0.7 * 2 / 3,
// that doubles do not hold exactly.
void expectCrop(const CropRect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x, x, 1e-9);
    EXPECT_NEAR(r.y, y, 1e-9);
    EXPECT_NEAR(r.width, w, 1e-9);
    EXPECT_NEAR(r.height, h, 1e-9);
}

TEST(CropOverlayRules, AnOutOfRangeCropIsDrawnAsTheWholeFrame) {
    const QRectF F(20, 30, 600, 400);
    EXPECT_EQ(CropOverlay::displayRect(CropRect{-0.1, 0, 1.2, 1}, F), F);
    EXPECT_EQ(CropOverlay::displayRect(CropRect{0.5, 0.25, 0.5, 0.5}, F), QRectF(320, 130, 300, 200));
}

// The furthest a crop can go is 1 minus its size: x stops at 1 - 0.5 = 0.5 and y at 1 - 0.4 = 0.6.
// Each axis stops on its own, so in the second move x is held at 0 while y still moves its full
// 0.1.
TEST(CropOverlayRules, MoveStopsAtTheFrameAndKeepsTheSize) {
    const CropRect start{0.2, 0.2, 0.5, 0.4};
    expectCrop(CropOverlay::move(start, 1, 1), 0.5, 0.6, 0.5, 0.4);
    expectCrop(CropOverlay::move(start, -1, -0.1), 0, 0.1, 0.5, 0.4);
}

TEST(CropOverlayRules, ResizeKeepsTheOppositeCorner) {
    const CropRect start{0.2, 0.2, 0.5, 0.5};
    struct Case {
        Corner corner;
        double dx, dy;
        // The locked ratio is width to height in pixels, while crops are fractions, so it has to
        // be divided by the frame's aspect: 1.0 / 1.5 gives a width of two thirds of the height.
        std::optional<double> locked;
        CropRect result;
    } cases[] = {
        // Past the fixed corner: 0.05 square, bottom right unmoved.
        {Corner::topLeft, 1, 1, std::nullopt, {0.65, 0.65, 0.05, 0.05}},
        {Corner::bottomRight, 1, 1, std::nullopt, {0.2, 0.2, 0.8, 0.8}},
        {Corner::topRight, 0.1, -0.1, std::nullopt, {0.2, 0.1, 0.6, 0.6}},
        {Corner::bottomLeft, -0.5, 0, std::nullopt, {0, 0.2, 0.7, 0.5}},
        // Square pixels on a 3:2 frame: width two thirds of the height in fractions.
        {Corner::bottomRight, 0.1, 0.2, 1.0, {0.2, 0.2, 0.7 * 2 / 3, 0.7}},
        // The height reaches the edge and stops; the width shrinks to keep the ratio.
        {Corner::bottomRight, 1, 1, 1.0, {0.2, 0.2, 0.8 * 2 / 3, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.corner));
        // The 1.5 is the frame's aspect. The result is clamped before the comparison, so the table
        // states what resize and clamped give together.
        const CropRect r = CropOverlay::resize(start, c.corner, c.dx, c.dy, c.locked, 1.5).clamped();
        expectCrop(r, c.result.x, c.result.y, c.result.width, c.result.height);
    }
}

// Zero, negative and NaN aspects cannot turn a pixel ratio into fractions, so both sides follow
// the drag: 0.5 + 0.1 and 0.5 + 0.2. NaN needs its own row because a check such as aspect <= 0 is
// false for it.
TEST(CropOverlayRules, ALockWithoutAUsableFrameAspectIsFree) {
    const CropRect start{0.2, 0.2, 0.5, 0.5};
    for (double frameAspect : {0.0, -1.0, std::nan("")}) {
        const CropRect r = CropOverlay::resize(start, Corner::bottomRight, 0.1, 0.2, 1.0, frameAspect);
        expectCrop(r, 0.2, 0.2, 0.6, 0.7);
    }
}

TEST(CropOverlayRules, HandlesAndGuides) {
    const QRectF R(100, 100, 200, 100);
    // A handle is a 32-point square centred on its corner, so half of it lies outside the crop:
    // 100 - 16 = 84.
    EXPECT_EQ(CropOverlay::handleRect(Corner::topLeft, R), QRectF(84, 84, 32, 32));
    EXPECT_EQ(CropOverlay::handleRect(Corner::bottomRight, R), QRectF(284, 184, 32, 32));
    struct Case {
        const char* guide;
        size_t lines;
    } cases[] = {{"Thirds", 4}, {"Golden ratio", 4}, {"Grid", 14}, {"Diagonals", 4}, {"None", 0}, {"thirds", 0}};
    // Guide names match by exact case: "thirds" draws nothing, just like "None".
    for (const Case& c : cases) EXPECT_EQ(CropOverlay::guideLines(c.guide, R).size(), c.lines) << c.guide;
    const auto golden = CropOverlay::guideLines("Golden ratio", R);
    EXPECT_EQ(golden[0], QLineF(100 + 200 * 0.382, 100, 100 + 200 * 0.382, 200)); // vertical first
    EXPECT_EQ(golden[1], QLineF(100, 100 + 100 * 0.382, 300, 100 + 100 * 0.382));
    const auto diagonals = CropOverlay::guideLines("Diagonals", R);
    EXPECT_EQ(diagonals[0], QLineF(R.topLeft(), R.bottomRight()));
    // The third line is the upright through the middle, x = 100 + 200 / 2.
    EXPECT_EQ(diagonals[2], QLineF(200, 100, 200, 200));
}

// The same four mask fields mean different things by kind. A radial mask has its centre in x0, y0
// and its radii in x1, y1; a linear one has its two ends there. All are fractions, x of the width
// and y of the height.
TEST(GradientDrawRules, ClicksAndDragsMakeTheShape) {
    const QRectF F(0, 0, 800, 400);
    Mask radial(QStringLiteral("radial"));
    Mask linear(QStringLiteral("linear"));
    const QPointF S(400, 200);

    const Mask click = GradientDrawOverlay::shapeFromDrag(radial, S, S + QPointF(4, 0), F, false); // exactly 4
    EXPECT_DOUBLE_EQ(click.x0, 0.5);
    EXPECT_DOUBLE_EQ(click.x1, 0.2);
    // 0.2 of 800 is 160 points, and 160 / 400 gives 0.4, so the oval is round on screen though its
    // two fractions differ.
    EXPECT_DOUBLE_EQ(click.y1, 0.4); // a circle of 0.2 of the width
    const Mask drag = GradientDrawOverlay::shapeFromDrag(radial, S, S + QPointF(4.01, 0), F, false);
    EXPECT_DOUBLE_EQ(drag.x1, 0.02); // 4.01 points draws from the drag, clamped up
    EXPECT_DOUBLE_EQ(drag.y1, 0.02);

    // The drag's direction does not matter for a radius: -200 points give 200 / 800 = 0.25. The
    // side without movement gets the least radius, so the oval never collapses.
    const Mask flat = GradientDrawOverlay::shapeFromDrag(radial, S, S + QPointF(-200, 0), F, false);
    EXPECT_DOUBLE_EQ(flat.x1, 0.25);
    EXPECT_DOUBLE_EQ(flat.y1, 0.02);
    // With the last argument true, the longer side of the drag, 100 points, sets both radii: 100 /
    // 800 and 100 / 400.
    const Mask circle = GradientDrawOverlay::shapeFromDrag(radial, S, S + QPointF(100, 20), F, true);
    EXPECT_DOUBLE_EQ(circle.x1, 0.125);
    EXPECT_DOUBLE_EQ(circle.y1, 0.25);
    const Mask huge = GradientDrawOverlay::shapeFromDrag(radial, S, S + QPointF(5000, 5000), F, false);
    EXPECT_DOUBLE_EQ(huge.x1, 1.5);

    const Mask down = GradientDrawOverlay::shapeFromDrag(linear, QPointF(80, 360), QPointF(80, 360), F, false);
    EXPECT_DOUBLE_EQ(down.x1, 0.1);
    EXPECT_DOUBLE_EQ(down.y1, 1.2); // 0.9 + 0.3 stops at 1.2
    // Both ends may lie up to 0.2 outside the photo. Here -500 / 800 and 2000 / 800 are cut to
    // -0.2 and 1.2, while 100 / 400 is kept.
    const Mask outside = GradientDrawOverlay::shapeFromDrag(linear, QPointF(-500, -500), QPointF(2000, 100), F, false);
    EXPECT_DOUBLE_EQ(outside.x0, -0.2);
    EXPECT_DOUBLE_EQ(outside.y0, -0.2);
    EXPECT_DOUBLE_EQ(outside.x1, 1.2);
    EXPECT_DOUBLE_EQ(outside.y1, 0.25);

    EXPECT_EQ(GradientDrawOverlay::hint("radial"), "Drag on the photo to draw the oval");
    EXPECT_EQ(GradientDrawOverlay::hint("brush"), "Drag on the photo to draw the gradient");
}

TEST(MaskOverlayRules, HandlesMoveWithinTheirRanges) {
    const QRectF F(0, 0, 1000, 500);
    Mask radial(QStringLiteral("radial"));
    radial.x0 = 0.5;
    radial.y0 = 0.5;
    radial.x1 = 0.25;
    radial.y1 = 0.25;
    const auto handles = MaskOverlay::handles(radial, F);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[1].position, QPointF(750, 250));
    EXPECT_EQ(handles[2].position, QPointF(500, 375));
    EXPECT_TRUE(handles[0].filled);

    // Handle 1 changes the horizontal radius alone: 0.25 - 0.9 is raised to 0.02, and the 0.3
    // downwards is ignored.
    EXPECT_DOUBLE_EQ(MaskOverlay::dragHandle(radial, 1, -0.9, 0.3).x1, 0.02); // never flips
    EXPECT_DOUBLE_EQ(MaskOverlay::dragHandle(radial, 1, -0.9, 0.3).y1, 0.25);
    EXPECT_DOUBLE_EQ(MaskOverlay::dragHandle(radial, 2, 0, 3).y1, 1.5);
    // Handle 0 moves the centre within -0.2 to 1.2 and leaves the radii as they were.
    const Mask moved = MaskOverlay::dragHandle(radial, 0, 2, -2);
    EXPECT_DOUBLE_EQ(moved.x0, 1.2);
    EXPECT_DOUBLE_EQ(moved.y0, -0.2);
    EXPECT_DOUBLE_EQ(moved.x1, 0.25);

    Mask linear(QStringLiteral("linear"));
    EXPECT_EQ(MaskOverlay::handles(linear, F).size(), 2u);
    EXPECT_DOUBLE_EQ(MaskOverlay::dragHandle(linear, 1, 2, 0).x1, 1.2);
    // Coinciding ends draw no cross lines of any length.
    EXPECT_EQ(MaskOverlay::gradientPath(QPointF(5, 5), QPointF(5, 5), F).boundingRect(), QRectF(5, 5, 0, 0));
    // The lines stop at the photo's edges, also with an end off the photo; a line that misses it is not drawn.
    const std::pair<QPointF, QPointF> lines[] = {
        {{500, 100}, {500, 400}},  // upright: the cross lines run from edge to edge
        {{200, 250}, {1100, 250}}, // the second end beyond the right edge
        {{100, -50}, {900, 550}},  // both ends off the photo
    };
    for (const auto& [p0, p1] : lines) {
        // The bounding box is enough to prove the clipping, since one point outside the photo
        // would widen it. The 1e-6 margin allows for rounding where a line is cut.
        const QRectF bounds = MaskOverlay::gradientPath(p0, p1, F).boundingRect();
        EXPECT_TRUE(F.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(bounds)) << bounds.x() << "," << bounds.width();
    }
    EXPECT_EQ(MaskOverlay::gradientPath({500, 100}, {500, 400}, F).boundingRect(), QRectF(0, 100, 1000, 300));
    EXPECT_EQ(MaskOverlay::gradientPath({-200, 100}, {-100, 100}, F).elementCount(), 0);
}

TEST(HealOverlayRules, ANewSpotPutsItsSourceBesideIt) {
    const QRectF F(0, 0, 1000, 1000 / 1.5);
    struct Case {
        double brush, x, y, sourceX;
    } cases[] = {{0.012, 0.5, 0.5, 0.5312}, {0.012, 0.96, 0.3, 0.9288}, {0.05, 0.05, 0.2, 0.18}, {0.05, 0.9, 0.2, 0.77}};
    // The source goes 2.6 radii to the right if it fits, else to the left. For x 0.96 the right
    // side would put its centre at 0.9912, still on the photo, but its circle would reach 1.0032,
    // so it lands at 0.96 - 0.0312 = 0.9288.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const QPointF P(c.x * F.width(), c.y * F.height());
        const auto press = HealOverlay::press({}, std::nullopt, P, F, 1.5, c.brush, 30, 100);
        ASSERT_TRUE(press.spots);
        ASSERT_EQ(press.spots->size(), 1u);
        const Spot& s = press.spots->front();
        EXPECT_NEAR(s.sourceX, c.sourceX, 1e-9);
        EXPECT_NEAR(s.sourceY, c.y, 1e-9);
        EXPECT_DOUBLE_EQ(s.radius, c.brush);
        EXPECT_EQ(press.selected, 0);
        // The new spot is grabbed at once, not its source, so the same press can go on to drag it.
        EXPECT_EQ(press.grab, (HealOverlay::Grab{false, 0}));
    }
    // Upright: still 2.6 radii in points.
    const QRectF portrait(0, 0, 400, 800);
    const auto upright = HealOverlay::press({}, std::nullopt, QPointF(100, 400), portrait, 0.5, 0.01, 30, 100);
    // The radius is a fraction of the longer side: 0.01 * 800 = 8 points, and 2.6 * 8 / 400 =
    // 0.052 of the width.
    EXPECT_NEAR(upright.spots->front().sourceX, 0.25 + 2.6 * 0.01 * 2, 1e-9);
}

TEST(HealOverlayRules, PressesHitSpotsSourcesOrNothing) {
    const QRectF F(100, 0, 1000, 500);
    Spot a;
    a.x = 0.5;
    a.y = 0.5;
    a.radius = 0.001; // tiny: the 10-point floor still hits
    a.sourceX = 0.6;
    a.sourceY = 0.5;
    Spot b = a;
    b.x = 0.505;
    b.sourceX = 0.51;
    const std::vector<Spot> spots = {a, b};

    // The spots lie at 600 and 605 points, so 603 is within 10 points of both.
    const auto later = HealOverlay::press(spots, std::nullopt, QPointF(603, 250), F, 2, 0.01, 30, 100);
    EXPECT_EQ(later.selected, 1); // overlapping: the later spot
    // A press that hits an existing spot returns no list, as there is nothing new to store.
    EXPECT_FALSE(later.spots);

    // With a selected, its source wins over spot b's circle under it.
    Spot c = a;
    c.sourceX = 0.505;
    const auto source = HealOverlay::press({c, b}, 0, QPointF(605, 250), F, 2, 0.01, 30, 100);
    EXPECT_EQ(source.grab, (HealOverlay::Grab{true, 0}));
    EXPECT_EQ(source.selected, 0);

    const auto padding = HealOverlay::press(spots, 1, QPointF(50, 250), F, 2, 0.01, 30, 100);
    EXPECT_FALSE(padding.grab);
    EXPECT_FALSE(padding.spots);
    // A press off the photo keeps the selection it was given.
    EXPECT_EQ(padding.selected, 1);
    // The right edge, 100 + 1000, already counts as off the photo.
    const auto rightEdge = HealOverlay::press({}, std::nullopt, QPointF(1100, 250), F, 2, 0.01, 30, 100);
    EXPECT_FALSE(rightEdge.spots);
}

TEST(HealOverlayRules, DragsClampSpotAndSourceEachOnTheirOwn) {
    Spot s;
    s.x = 0.8;
    s.y = 0.5;
    s.sourceX = 0.9;
    s.sourceY = 0.5;
    const auto far = HealOverlay::drag({s}, HealOverlay::Grab{false, 0}, s, 0.15, 0);
    EXPECT_DOUBLE_EQ(far[0].x, 0.95);
    // The source would reach 1.05 and stops at 1, so the gap to its spot shrinks from 0.1 to 0.05
    // during the drag.
    EXPECT_DOUBLE_EQ(far[0].sourceX, 1.0);
    // Offsets count from the press. Adding steps to the clamped source would lose the original gap
    // for good: 1.0 - 0.15 is 0.85, not 0.9.
    const auto back = HealOverlay::drag(far, HealOverlay::Grab{false, 0}, s, 0, 0);
    EXPECT_EQ(back[0], s); // from the start spot, not the last step
    const auto sourceOnly = HealOverlay::drag({s}, HealOverlay::Grab{true, 0}, s, -0.5, 0.1);
    EXPECT_DOUBLE_EQ(sourceOnly[0].x, 0.8);
    EXPECT_DOUBLE_EQ(sourceOnly[0].sourceX, 0.4);
    EXPECT_EQ(HealOverlay::drag({s}, HealOverlay::Grab{false, 3}, s, 0.1, 0)[0], s); // out of range
}

TEST(BrushOverlayRules, CursorAndTwoPointSpacing) {
    // The brush size is also a fraction of the longer side, 0.04 * 900 here and 0.04 * 600
    // upright, with a floor of 2 points so that the cursor stays visible.
    EXPECT_DOUBLE_EQ(BrushOverlay::cursorRadius(0.04, QRectF(0, 0, 900, 600), 1.5), 36);
    EXPECT_NEAR(BrushOverlay::cursorRadius(0.04, QRectF(0, 0, 400, 600), 2.0 / 3), 24, 1e-9);
    EXPECT_DOUBLE_EQ(BrushOverlay::cursorRadius(0.0001, QRectF(0, 0, 400, 600), 2.0 / 3), 2);

    const QRectF F(0, 0, 1000, 500);
    Mask mask = BrushOverlay::beginStroke(Mask(QStringLiteral("brush")), QPointF(0.5, 0.5), 0.03, true, 40);
    ASSERT_EQ(mask.strokes.size(), 1u);
    // Points are stored flat as x, y, x, y, so two points make four numbers.
    EXPECT_EQ(mask.strokes[0].points, (std::vector<double>{0.5, 0.5}));
    EXPECT_TRUE(mask.strokes[0].erase);
    EXPECT_FALSE(BrushOverlay::extendStroke(mask, QPointF(0.5019, 0.5), F)); // 1.9 points
    EXPECT_TRUE(BrushOverlay::extendStroke(mask, QPointF(0.5021, 0.5), F));  // 2.1 points
    EXPECT_FALSE(BrushOverlay::extendStroke(mask, QPointF(0.503, 0.5), F));  // 0.9 points from the last stored
    EXPECT_EQ(mask.strokes[0].points.size(), 4u);
    // Off the photo: kept as it is.
    EXPECT_TRUE(BrushOverlay::extendStroke(mask, QPointF(1.4, -0.2), F));
    EXPECT_DOUBLE_EQ(mask.strokes[0].points.back(), -0.2);

    Mask odd(QStringLiteral("brush"));
    odd.strokes.push_back(BrushStroke{{0.1, 0.1, 0.2}, 0.04, false, 100});
    EXPECT_FALSE(BrushOverlay::extendStroke(odd, QPointF(0.1005, 0.1), F)); // from the last whole pair
    EXPECT_TRUE(BrushOverlay::extendStroke(odd, QPointF(0.11, 0.1), F));
    // The stray 0.2 is gone: left in place, it would pair with the next x and shift every later
    // point.
    EXPECT_EQ(odd.strokes[0].points, (std::vector<double>{0.1, 0.1, 0.11, 0.1}));
    Mask empty(QStringLiteral("brush"));
    // Without a stroke begun there is nothing to extend, and the call returns false.
    EXPECT_FALSE(BrushOverlay::extendStroke(empty, QPointF(0.5, 0.5), F));
}

TEST(ColorPickRules, PicksOnThePhotoOnly) {
    const QRectF F(100, 50, 800, 600);
    EXPECT_EQ(ColorPickOverlay::pick(QPointF(500, 350), F), QPointF(0.5, 0.5));
    EXPECT_EQ(ColorPickOverlay::pick(QPointF(100, 50), F), QPointF(0, 0));
    // The left and top edges belong to the photo, the right one (100 + 800) and the bottom one (50
    // + 600) do not, so a pick stays below 1.
    EXPECT_FALSE(ColorPickOverlay::pick(QPointF(900, 300), F));
    EXPECT_FALSE(ColorPickOverlay::pick(QPointF(500, 650), F));
    EXPECT_FALSE(ColorPickOverlay::pick(QPointF(50, 300), F));
    // An empty photo rectangle gives no pick, which also avoids dividing by a width of zero.
    EXPECT_FALSE(ColorPickOverlay::pick(QPointF(0, 0), QRectF()));
}

} // namespace
} // namespace lumivale
