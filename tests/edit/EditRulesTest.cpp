// The edit screen's rules as tables: placement, the decode ladder, zoom and pan, what the canvas shows,
// the subtitle, neighbours and the tool rail's marks.
#include "model/EditRules.h"
#include "support/PhotoPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale {
namespace {

using namespace EditRules;

// A quiet NaN for feeding broken numbers into the rules. It compares unequal even to itself, so a
// row that expects NaN has to be checked with std::isnan, not with an equality macro.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Checks each side on its own, so a failure names the side that is off. The tolerance absorbs
// floating-point rounding. A failure is reported at these lines, not at the caller, which is why
// table loops add a SCOPED_TRACE first.
void expectRect(const QRectF& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-9);
    EXPECT_NEAR(r.y(), y, 1e-9);
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
}

// The padding comes off both ends of each side, the photo takes the largest size of its aspect
// that fits, and the rest is split evenly. First row: 1000 x 800 less 20 leaves 960 x 760; 960 /
// 1.5 = 640 fits, so y is (800 - 640) / 2 = 80. Second row: the height limits instead, 760 * 0.5 =
// 380 wide, so x is (1000 - 380) / 2 = 310. In the 30 x 30 row the padding exceeds the area, so
// the box becomes 1 x 1 and is still centred.
TEST(FitRect, PlacesTheAspectInTheAreaLessThePadding) {
    struct Case {
        double aspect, W, H, padding, x, y, w, h;
    } cases[] = {
        {1.5, 1000, 800, 20, 20, 80, 960, 640},
        {0.5, 1000, 800, 20, 310, 20, 380, 760},
        {4.0 / 3, 1000, 800, 0, 0, 25, 1000, 750},
        {2, 30, 30, 20, 14.5, 14.75, 1, 0.5},  // sides at least 1
        {0, 400, 300, 20, 200, 20, 0, 260},     // no width, full height
        {-3, 400, 300, 20, 200, 20, 0, 260},    // a negative aspect counts as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        expectRect(PhotoPlacement::fitRect(c.aspect, QSizeF(c.W, c.H), c.padding), c.x, c.y, c.w, c.h);
    }
}

TEST(FitRect, NumbersThatAreNoNumbersGiveAFiniteRectangle) {
    for (const QRectF& r : {PhotoPlacement::fitRect(nan, QSizeF(400, 300), 20),
                            PhotoPlacement::fitRect(1.5, QSizeF(nan, 300), nan),
                            PhotoPlacement::fitRect(INFINITY, QSizeF(400, 300), 0)}) {
        // The position has to be finite for all three inputs, even where the width is allowed to
        // be infinite.
        EXPECT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y()));
        // Positive infinity is accepted as a width because one of the inputs is an infinite
        // aspect; NaN and negative infinity still fail.
        EXPECT_TRUE(std::isfinite(r.width()) || r.width() == INFINITY);
    }
    // The exception for an infinite width is not meant for a NaN aspect, which must give a finite
    // one.
    EXPECT_TRUE(std::isfinite(PhotoPlacement::fitRect(nan, QSizeF(400, 300), 20).width()));
}

// The canvas is 1200 points wide at screen scale 2, so 2400 px are needed. That is divided by the
// larger side of the crop, rounded up to a rung and divided by the photo's long side. A crop of
// half on both sides needs 2400 / 0.5 = 4800 px, and the 6144 rung over 6000 would exceed 1, so
// the scale stops at 1: a photo is never decoded above its own size.
TEST(DecodeLadder, PicksTheRungThatCoversTheCanvasForTheShownCrop) {
    const PixelSize photo{6000, 4000};
    struct Case {
        CropRect crop;
        PixelSize oriented;
        double scale;
    } cases[] = {
        {{0, 0, 1, 1}, photo, 3072.0 / 6000},          // 2400 px needed: the 3072 rung
        {{0, 0, 0.5, 1}, photo, 3072.0 / 6000},        // the larger side of the crop is still whole
        {{0, 0, 0.5, 0.5}, photo, 1.0},                // 4800 needed: 6144, capped to 1
        {{0, 0, 0.01, 0.03}, {20000, 10000}, 8192.0 / 20000}, // the 5 % floor: 48000, the top rung
        {{0, 0, 0.04, 0.04}, {20000, 10000}, 8192.0 / 20000},
        {{0, 0, nan, nan}, photo, 3072.0 / 6000},      // no numbers: the whole photo
        {{0, 0, 1, 1}, {0, 0}, 1.0},                   // no size: scale 1, never a division by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crop.width);
        EXPECT_DOUBLE_EQ(fittedDecodeScale(QSizeF(1200, 800), 2, cropShare(c.crop), c.oriented), c.scale);
    }
    // A need that equals a rung stays on it, and one pixel more moves up to the next. Needs past
    // the last rung get the last rung, so a decode size is bounded however deep the crop.
    EXPECT_EQ(decodeRung(1024), 1024);
    EXPECT_EQ(decodeRung(1025), 1536);
    EXPECT_EQ(decodeRung(1e9), 8192);
}

// The zoom is rounded up to 0.25, 0.5 or 1, then raised to the fitted scale if that is larger, and
// the result never passes 1. With zoom 0.2 and a fitted scale of 0.4, the snap gives 0.25 and the
// fitted scale lifts it to 0.4. With a fitted scale of 3 the cap brings it back to 1.
TEST(DecodeLadder, ARestingZoomSnapsToThreeScalesNeverBelowTheFittedOne) {
    struct Case {
        double zoom, previewScale, scale;
    } cases[] = {{0.2, 0.1, 0.25}, {0.25, 0.1, 0.25}, {0.3, 0.1, 0.5}, {0.5, 0.1, 0.5},
                 {0.6, 0.1, 1},    {4, 0.1, 1},      {0.2, 0.4, 0.4}, {0.2, 3, 1}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(snappedDecodeScale(c.zoom, c.previewScale), c.scale) << c.zoom;
}

// The scale times the longer side gives the pixels now decoded; the result is the largest rung
// strictly below that, over the longer side. For 0.25 of 6000 that is 1500 px, so 1024 / 6000.
// With no lower rung, or a number that is NaN, the scale comes back as it was.
TEST(DecodeLadder, OneRungLowerWhileADragRuns) {
    struct Case {
        double scale, width, height, lower;
    } cases[] = {
        {1, 2400, 1600, 2048.0 / 2400},    // 2400 px: the 2048 rung
        {0.512, 6000, 4000, 2048.0 / 6000}, // fitted at the 3072 rung: the one below
        {0.25, 6000, 4000, 1024.0 / 6000},
        {1, 1025, 700, 1024.0 / 1025},
        {1, 1024, 768, 1},                 // nothing below the first rung
        {1, 600, 400, 1},
        {1, nan, 400, 1},
        {nan, 6000, 4000, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.width);
        const double lower = lowerRungScale(c.scale, PixelSize{c.width, c.height});
        // The last row passes a NaN scale through, and EXPECT_DOUBLE_EQ would fail on NaN even
        // when both sides are NaN.
        if (std::isnan(c.lower)) EXPECT_TRUE(std::isnan(lower));
        else EXPECT_DOUBLE_EQ(lower, c.lower);
    }
}

// The left and top edges round down and the right and bottom edges round up, so no touched pixel
// is lost. In the second row x runs from 101 to 502, halved to 50.5 and 251, which gives 50 to 251
// and a width of 201. In the third row 450 to 550 is cut at the 500 px render, leaving 50.
TEST(DecodeLadder, RegionsScaleOutwardAndStayInTheRender) {
    struct Case {
        QRect region;
        double ratio;
        QSize whole;
        QRect scaled;
    } cases[] = {
        {QRect(100, 50, 400, 300), 0.5, QSize(1000, 1000), QRect(50, 25, 200, 150)},
        {QRect(101, 51, 401, 301), 0.5, QSize(1000, 1000), QRect(50, 25, 201, 151)},
        {QRect(900, 0, 200, 100), 0.5, QSize(500, 500), QRect(450, 0, 50, 50)},
        {QRect(10, 10, 20, 20), 0, QSize(500, 500), QRect()},
        {QRect(10, 10, 20, 20), nan, QSize(500, 500), QRect()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const QRect scaled = scaledRegion(c.region, c.ratio, c.whole);
        // Any empty rectangle passes here, whatever its position, since an unusable ratio only has
        // to yield nothing to draw.
        if (c.scaled.isEmpty()) EXPECT_TRUE(scaled.isEmpty());
        else EXPECT_EQ(scaled, c.scaled);
    }
}

TEST(ZoomAndPan, ClampPanKeepsFortyPointsBeyondTheOverhang) {
    const QSizeF view(1000, 700);
    const std::optional<QSizeF> wide = QSizeF(6000, 4000);
    // 100 % of 6000 px on a 2x screen: 3000 points wide, 1000 of overhang each side.
    EXPECT_EQ(clampPan(QSizeF(5000, -5000), 1.0, wide, view, 2), QSizeF(1040, -(650 + 40)));
    // One point inside the limit of 1040, so the pan must come back unchanged.
    EXPECT_EQ(clampPan(QSizeF(-1039, 12), 1.0, wide, view, 2), QSizeF(-1039, 12));
    // A photo narrower than the canvas moves 40 points at most.
    EXPECT_EQ(clampPan(QSizeF(300, -300), 1.0, QSizeF(600, 400), view, 2), QSizeF(40, -40));
    // NaN is replaced by 0 on its own axis only; the other axis keeps its value.
    EXPECT_EQ(clampPan(QSizeF(nan, 20), 1.0, QSizeF(600, 400), view, 2), QSizeF(0, 20));
    // Without a zoom the photo is at fit, and without a photo size there is no overhang to
    // measure. Both drop the pan instead of keeping the old one.
    EXPECT_EQ(clampPan(QSizeF(30, 30), std::nullopt, wide, view, 2), QSizeF(0, 0));
    EXPECT_EQ(clampPan(QSizeF(30, 30), 1.0, std::nullopt, view, 2), QSizeF(0, 0));
}

TEST(ZoomAndPan, ZoomByLandsOnFitAndStopsAtEight) {
    const double fit = 0.4;
    // The zoom is 0.6, so a step of 2/3 lands on the fit scale of 0.4, give or take rounding.
    Zoom from{1.5 * fit, QSizeF(30, -12), 1};
    const auto out = zoomBy(2.0 / 3, from, fit, 0.3);
    ASSERT_TRUE(out);
    // Two levels of optional matter here. A result without a zoom means the photo is at fit, while
    // no result at all means the step was refused. Landing on fit also clears the pan.
    EXPECT_FALSE(out->zoom);
    EXPECT_EQ(out->pan, QSizeF(0, 0));

    // 6 * 1.5 would be 9, so the zoom stops at 8. The pan has to grow by the ratio really applied,
    // 8 / 6, not by the requested 1.5, or the picture would slide at the limit.
    const auto in = zoomBy(1.5, Zoom{6.0, QSizeF(10, 20), 1}, fit, 0.3);
    ASSERT_TRUE(in && in->zoom);
    EXPECT_DOUBLE_EQ(*in->zoom, 8);
    EXPECT_DOUBLE_EQ(in->pan.width(), 10 * 8 / 6.0); // the canvas centre stays put
    EXPECT_DOUBLE_EQ(in->pan.height(), 20 * 8 / 6.0);

    // From fit the decode scale starts at the fitted one; the sharper one follows when the zoom rests.
    const auto first = zoomBy(1.5, Zoom{std::nullopt, QSizeF(), 1}, fit, 0.3);
    ASSERT_TRUE(first && first->zoom);
    EXPECT_DOUBLE_EQ(*first->zoom, 0.6);
    // The decode scale of 1 in the starting state is not carried over: a step that starts at fit
    // takes the fitted scale passed as the last argument.
    EXPECT_DOUBLE_EQ(first->zoomDecodeScale, 0.3);
    // Within 1 % above fit is still fit.
    EXPECT_FALSE(zoomBy(1.01, Zoom{std::nullopt, QSizeF(), 1}, fit, 0.3)->zoom);

    // A factor that is zero, negative, NaN or infinite gives no result, so a caller has to test
    // the optional before it reads the zoom.
    for (double bad : {0.0, -1.0, nan, double(INFINITY)}) EXPECT_FALSE(zoomBy(bad, from, fit, 0.3)) << bad;
    EXPECT_FALSE(zoomBy(1.5, from, 0, 0.3)); // no fit to measure against
}

TEST(ZoomAndPan, FitScaleAndTheZoomedFrame) {
    // 6000 x 4000 in 1040 x 840 points less 20: 1000 x 666.7 points, on a 2x screen 2000 px of 6000.
    EXPECT_NEAR(fitScale(QSizeF(6000, 4000), QSizeF(1040, 840), 20, 2), 1.0 / 3, 1e-12);
    // With no photo size or an empty canvas the scale falls back to 1, which keeps later divisions
    // by it defined.
    EXPECT_EQ(fitScale(std::nullopt, QSizeF(1040, 840), 20, 2), 1);
    EXPECT_EQ(fitScale(QSizeF(6000, 4000), QSizeF(0, 840), 20, 2), 1);

    // 6000 x 4000 px at 100 % on a 2x screen are 3000 x 2000 points. Centred in 1000 x 700 that
    // puts the corner at (-1000, -650), and the pan is then added on top.
    const auto frame = zoomedFrame(1.0, QSizeF(6000, 4000), QSizeF(1000, 700), QSizeF(10, -5), 2);
    ASSERT_TRUE(frame);
    expectRect(*frame, -1000 + 10, -650 - 5, 3000, 2000);
    EXPECT_FALSE(zoomedFrame(std::nullopt, QSizeF(6000, 4000), QSizeF(1000, 700), QSizeF(), 2));
}

// Each row starts from a default ViewState and changes a few flags, then lists the whole plan
// expected. Together the rows fix which state wins when several are on: the before view beats side
// by side, cropping beats a selected mask, and a tinted mask switches the clipping view off.
TEST(ShownImage, TheMatrixOfModesOverlaysAndClipping) {
    EditRecipe recipe;
    Mask brush(QStringLiteral("brush"));
    Mask sky(QStringLiteral("sky"));
    recipe.masks = {brush, sky};

    struct Case {
        const char* name;
        ViewState state;
        ShownImagePlan plan;
    };
    auto state = [](auto edit) {
        ViewState s;
        edit(s);
        return s;
    };
    // The expected plans carry the ids of these very masks, and the recipe above holds copies with
    // the same ids.
    const QString brushID = brush.id, skyID = sky.id;
    const Case cases[] = {
        {"plain", ViewState{}, ShownImagePlan{false, GeometryMode::final, std::nullopt, true, false, false}},
        {"clipping", state([](ViewState& s) { s.showClipping = true; }),
         ShownImagePlan{false, GeometryMode::final, std::nullopt, true, true, true}},
        {"alt drag high wins over the clipping view", state([](ViewState& s) {
             s.showClipping = true;
             s.clipDragHigh = true;
         }),
         ShownImagePlan{false, GeometryMode::final, std::nullopt, true, true, false}},
        {"cropping: frame, no overlay, no clipping", state([&](ViewState& s) {
             s.cropping = true;
             s.showClipping = true;
             s.selectedMaskID = brushID;
         }),
         ShownImagePlan{false, GeometryMode::cropFrame, std::nullopt, false, false, false}},
        {"healing: uncropped, clipping, no overlay", state([](ViewState& s) {
             s.healing = true;
             s.showClipping = true;
         }),
         ShownImagePlan{false, GeometryMode::uncropped, std::nullopt, false, true, true}},
        {"brush mask: uncropped, tinted, no clipping", state([&](ViewState& s) {
             s.selectedMaskID = brushID;
             s.showClipping = true;
         }),
         ShownImagePlan{false, GeometryMode::uncropped, brushID, true, false, false}},
        {"brush mask, overlay hidden: clipping", state([&](ViewState& s) {
             // The selected brush still forces the uncropped geometry. Only the tint is gone, and
             // that lets the clipping view back in.
             s.selectedMaskID = brushID;
             s.showMaskOverlay = false;
             s.showClipping = true;
         }),
         ShownImagePlan{false, GeometryMode::uncropped, std::nullopt, false, true, true}},
        {"AI mask keeps the crop", state([&](ViewState& s) { s.selectedMaskID = skyID; }),
         ShownImagePlan{false, GeometryMode::final, skyID, true, false, false}},
        {"before: no overlay, no clipping", state([&](ViewState& s) {
             s.showBefore = true;
             s.showClipping = true;
             s.sideBySide = true;
         }),
         ShownImagePlan{false, GeometryMode::final, std::nullopt, false, false, false}},
        {"side by side", state([](ViewState& s) {
             s.sideBySide = true;
             s.showClipping = true;
         }),
         ShownImagePlan{true, GeometryMode::final, std::nullopt, false, false, false}},
        {"side by side not while zoomed", state([](ViewState& s) {
             // A zoom of any value ends side by side, and the plan is then the same as for the
             // plain single view.
             s.sideBySide = true;
             s.zoom = 1;
         }),
         ShownImagePlan{false, GeometryMode::final, std::nullopt, true, false, false}},
        {"side by side not with an eyedropper", state([](ViewState& s) {
             s.sideBySide = true;
             s.pickingWhite = true;
         }),
         ShownImagePlan{false, GeometryMode::final, std::nullopt, true, false, false}},
        {"side by side not with a mask tool", state([&](ViewState& s) {
             s.sideBySide = true;
             s.selectedMaskID = brushID;
         }),
         ShownImagePlan{false, GeometryMode::uncropped, brushID, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownImagePlan plan = planShownImage(c.state, recipe);
        // The fields are compared one by one so a failure names the field. A field added to
        // ShownImagePlan is not checked until it gets a line here.
        EXPECT_EQ(plan.sideBySide, c.plan.sideBySide);
        EXPECT_EQ(plan.mode, c.plan.mode);
        EXPECT_EQ(plan.overlayMaskID, c.plan.overlayMaskID);
        // This flag can be true while overlayMaskID is empty, as in the plain row: the overlay is
        // wanted but no mask is selected. It does not by itself mean that a tint is drawn.
        EXPECT_EQ(plan.maskOverlayRequested, c.plan.maskOverlayRequested);
        EXPECT_EQ(plan.clipHighlights, c.plan.clipHighlights);
        EXPECT_EQ(plan.clipShadows, c.plan.clipShadows);
    }
}

// The before view resets the tone and drops the spots but keeps the crop, so both views show the
// same part of the photo. A peek applies its function to the returned recipe and leaves the stored
// one alone, which the last check relies on.
TEST(ShownImage, RecipeToShowBeforeAndPeek) {
    EditRecipe recipe;
    recipe.tone.exposure = 1;
    recipe.geometry.crop = CropRect{0, 0, 0.5, 1};
    recipe.spots.push_back(Spot{});
    const EditRecipe before = viewRecipe(recipe, true, false, nullptr);
    EXPECT_EQ(before.tone.exposure, 0);
    EXPECT_EQ(before.geometry.crop, recipe.geometry.crop);
    EXPECT_TRUE(before.spots.empty());
    auto peek = [](EditRecipe& r) { r.tone.exposure = 0; };
    EXPECT_EQ(viewRecipe(recipe, false, true, peek).tone.exposure, 0);
    EXPECT_EQ(viewRecipe(recipe, false, false, peek).tone.exposure, 1); // released: the edit again
}

TEST(ShownImage, ToolLayerFollowsTheFirstMatchingState) {
    EditRecipe recipe;
    // A blank radial mask has no shape placed yet, so selecting it leads to drawing one. The masks
    // made with the plain constructor below count as placed.
    Mask unplaced = Mask::blank(QStringLiteral("radial"));
    Mask placed(QStringLiteral("linear"));
    Mask color(QStringLiteral("color"));
    Mask parent(QStringLiteral("sky"));
    Mask child(QStringLiteral("brush"));
    // The child has to be attached before the recipe's list is filled, because the list holds
    // copies and a later change to parent would not reach them.
    parent.plus = {child};
    recipe.masks = {unplaced, placed, color, parent};

    auto with = [](auto edit) {
        ViewState s;
        edit(s);
        return s;
    };
    EXPECT_EQ(toolLayer(ViewState{}, recipe), ToolLayer::pan);
    // All three states are switched on at once to prove the order: crop comes before heal, and the
    // next check shows heal before the eyedropper.
    EXPECT_EQ(toolLayer(with([](ViewState& s) { s.cropping = s.healing = s.pickingWhite = true; }), recipe),
              ToolLayer::crop);
    EXPECT_EQ(toolLayer(with([](ViewState& s) { s.healing = s.pickingWhite = true; }), recipe), ToolLayer::heal);
    EXPECT_EQ(toolLayer(with([&](ViewState& s) { s.selectedMaskID = unplaced.id; }), recipe),
              ToolLayer::gradientDraw);
    EXPECT_EQ(toolLayer(with([&](ViewState& s) { s.selectedMaskID = placed.id; }), recipe), ToolLayer::maskHandles);
    // The shape is already placed, but naming it in drawingShapeID brings back the drawing layer
    // in place of its handles.
    EXPECT_EQ(toolLayer(with([&](ViewState& s) {
                  s.selectedMaskID = placed.id;
                  s.drawingShapeID = placed.id;
              }),
                        recipe),
              ToolLayer::gradientDraw);
    EXPECT_EQ(toolLayer(with([&](ViewState& s) { s.selectedMaskID = color.id; }), recipe), ToolLayer::colorMask);
    // An AI mask has no tool; its placed brush sub-mask has.
    EXPECT_EQ(toolLayer(with([&](ViewState& s) { s.selectedMaskID = parent.id; }), recipe), ToolLayer::pan);
    // The selection stays on the parent; placingShapeID alone names the sub-mask, and its kind
    // picks the layer.
    EXPECT_EQ(toolLayer(with([&](ViewState& s) {
                  s.selectedMaskID = parent.id;
                  s.placingShapeID = child.id;
              }),
                        recipe),
              ToolLayer::brush);
    // A sub-mask selected directly is no top-level mask: no tool.
    EXPECT_EQ(toolLayer(with([&](ViewState& s) { s.selectedMaskID = child.id; }), recipe), ToolLayer::pan);
    EXPECT_EQ(toolLayer(with([](ViewState& s) { s.pickingPoint = true; }), recipe), ToolLayer::pickPoint);
}

TEST(Aspects, FallBackToThreeToTwoWithoutASize) {
    EXPECT_DOUBLE_EQ(sourceAspect(std::nullopt), 1.5);
    EXPECT_DOUBLE_EQ(sourceAspect(PixelSize{400, 0}), 1.5);
    EXPECT_DOUBLE_EQ(sourceAspect(PixelSize{400, 200}), 2);
    Geometry turned;
    // One quarter turn swaps the sides, so 400 x 200 becomes 200 x 400 and the aspect goes from 2
    // to 0.5.
    turned.quarterTurns = 1;
    EXPECT_DOUBLE_EQ(cropPhotoAspect(PixelSize{400, 200}, turned), 0.5);
    EXPECT_DOUBLE_EQ(cropFrameAspect(PixelSize{400, 200}, turned), 0.5);
    // With no size the fallback is 1.5 as it stands; the quarter turn does not invert it to 2/3.
    EXPECT_DOUBLE_EQ(cropFrameAspect(std::nullopt, turned), 1.5);
    Geometry square;
    square.aspect = QStringLiteral("1:1");
    EXPECT_EQ(lockedAspect(square, 2, 2), 1.0);
    square.aspect = QStringLiteral("free");
    EXPECT_FALSE(lockedAspect(square, 2, 2));
}

// A size with a zero side gives no result. Setting either flag returns the whole photo and ignores
// the crop; with both off, the half by half crop of 600 x 400 gives 300 x 200.
TEST(Aspects, OutputSizeByTool) {
    EditRecipe recipe;
    recipe.geometry.crop = CropRect{0, 0, 0.5, 0.5};
    EXPECT_FALSE(outputSize(PixelSize{0, 100}, recipe, false, false));
    EXPECT_EQ(outputSize(PixelSize{600, 400}, recipe, false, true), QSizeF(600, 400));
    EXPECT_EQ(outputSize(PixelSize{600, 400}, recipe, true, false), QSizeF(600, 400));
    EXPECT_EQ(outputSize(PixelSize{600, 400}, recipe, false, false), QSizeF(300, 200));
}

Photo photo(const QString& id) {
    Photo p;
    p.id = id;
    return p;
}

TEST(Window, SubtitleJoinsCameraLensAndSize) {
    EXPECT_EQ(subtitle(std::nullopt), QString());
    Photo bare = photo("a");
    EXPECT_EQ(subtitle(bare), QString());
    Photo full = photo("b");
    full.camera = QStringLiteral("Camera X");
    full.lens = QStringLiteral("Lens 50");
    full.pixelWidth = 6000;
    full.pixelHeight = 4000;
    EXPECT_EQ(subtitle(full), QStringLiteral("Camera X  \u00B7  Lens 50  \u00B7  6000 \u00D7 4000"));
    // A missing part takes its separator with it, so the text must not begin with a dot.
    full.camera.reset();
    EXPECT_EQ(subtitle(full), QStringLiteral("Lens 50  \u00B7  6000 \u00D7 4000"));
}

// The order is the next photo, the previous one, then the one after the next, and places beyond
// the ends are left out. That is why "b" gives c, a, d while "d" gives only c. An id that is not
// listed has no neighbours.
TEST(Window, NeighboursAndSteps) {
    const QList<Photo> list = {photo("a"), photo("b"), photo("c"), photo("d")};
    // Joining the ids keeps their order, so a right set in the wrong order fails as well.
    auto ids = [](const QList<Photo>& photos) {
        QStringList out;
        for (const Photo& p : photos) out << p.id;
        return out.join(',');
    };
    EXPECT_EQ(ids(neighbours(list, QStringLiteral("a"))), "b,c");
    EXPECT_EQ(ids(neighbours(list, QStringLiteral("b"))), "c,a,d");
    EXPECT_EQ(ids(neighbours(list, QStringLiteral("d"))), "c");
    EXPECT_EQ(ids(neighbours({photo("a")}, QStringLiteral("a"))), "");
    EXPECT_EQ(ids(neighbours(list, QStringLiteral("x"))), "");
    EXPECT_EQ(ids(neighbours(list, std::nullopt)), "");

    // Steps stop at both ends and do not wrap around. Only an empty list gives no photo.
    EXPECT_EQ(steppedPhoto(list, QStringLiteral("d"), 1), "d");
    EXPECT_EQ(steppedPhoto(list, QStringLiteral("a"), -1), "a");
    EXPECT_EQ(steppedPhoto(list, QStringLiteral("b"), 1), "c");
    EXPECT_EQ(steppedPhoto(list, QStringLiteral("x"), 1), "b"); // not listed: from the first
    EXPECT_FALSE(steppedPhoto({}, QStringLiteral("a"), 1));
}

TEST(Status, PillsAndTheZoomPercentage) {
    EXPECT_EQ(leadingPills(false, false), QStringList());
    EXPECT_EQ(leadingPills(true, false), QStringList({"Before"}));
    // Either flag is enough for the pill, and the rows with one flag each expect it once.
    EXPECT_EQ(leadingPills(false, true), QStringList({"Before"}));
    EXPECT_EQ(trailingPills(true, true, 1.0), QStringList({"After", "Finding the mask\u2026", "100%"}));
    EXPECT_EQ(trailingPills(false, false, std::nullopt), QStringList());
    EXPECT_EQ(zoomText(0.125), "13%"); // half away from zero
    EXPECT_EQ(zoomText(8), "800%");
}

TEST(Status, OneNoticeFirstMatchWins) {
    Photo focused = photo("a");
    focused.fileName = QStringLiteral("IMG_1.CR3");
    // Starts from a NoticeInput that holds only the named photo, so each case sets just the facts
    // it is about.
    auto input = [&](auto edit) {
        NoticeInput in;
        in.photo = focused;
        edit(in);
        return in;
    };
    using Kind = Notice::Kind;
    EXPECT_EQ(notice(input([](NoticeInput& in) {
                  in.hasSource = true;
                  in.rawUnsupported = true;
              })),
              (Notice{Kind::text, "Lumivale can't read this camera's RAW files yet. Showing the preview the camera saved."}));
    // Both RAW problems are set, and the damaged data has to win over the unsupported camera.
    EXPECT_EQ(notice(input([](NoticeInput& in) {
                  in.hasSource = true;
                  in.rawUnsupported = true;
                  in.rawDamaged = true;
              })),
              (Notice{Kind::text, "The RAW data couldn't be read. This is the picture saved inside the file."}));
    // An offline folder also makes the file look missing. The offline text must win, because it
    // tells the user that reconnecting brings the photo back.
    EXPECT_EQ(notice(input([](NoticeInput& in) {
                  in.folderOffline = true;
                  in.offlineReason = "on a disk that isn't connected";
                  in.fileExists = false;
                  in.opening = true;
              })),
              (Notice{Kind::text,
                      "This photo is on a disk that isn't connected. This is a saved thumbnail; reconnect it to edit."}));
    EXPECT_EQ(notice(input([](NoticeInput& in) {
                  in.fileExists = false;
                  in.opening = true;
              })),
              (Notice{Kind::text, "\u201CIMG_1.CR3\u201D can't be found where it was (moved, renamed or deleted). "
                                  "This is a saved thumbnail."}));
    // A file that is there but does not open: a notice, not a spinner for good.
    EXPECT_EQ(notice(input([](NoticeInput& in) {
                  in.opening = true;
                  in.openFailed = true;
              })),
              (Notice{Kind::text, "\u201CIMG_1.CR3\u201D couldn't be opened. This is a saved thumbnail."}));
    // With no saved thumbnail on the canvas, nothing is said to be shown.
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in this table cannot capture anything; all they
        // need has to come through the argument.
        void (*edit)(NoticeInput&);
        const char* expected;
    } bare[] = {
        {"open failed", [](NoticeInput& in) { in.openFailed = true; },
         "\u201CIMG_1.CR3\u201D couldn't be opened, and there's no picture of it to show."},
        {"missing", [](NoticeInput& in) { in.fileExists = false; },
         "\u201CIMG_1.CR3\u201D can't be found where it was (moved, renamed or deleted)."},
        {"offline",
         [](NoticeInput& in) {
             in.folderOffline = true;
             in.offlineReason = "on a disk that isn't connected";
         },
         "This photo is on a disk that isn't connected. Reconnect it to edit."},
    };
    for (const auto& c : bare)
        EXPECT_EQ(notice(input([&](NoticeInput& in) {
                      // Opening is on in all three rows, so they also prove that each of these
                      // problems beats the spinner. The row's own edit runs last.
                      in.opening = true;
                      in.thumbnailShown = false;
                      c.edit(in);
                  })),
                  (Notice{Kind::text, c.expected}))
            << c.name;
    EXPECT_EQ(notice(input([](NoticeInput& in) { in.opening = true; })), (Notice{Kind::spinner, {}}));
    // Once a source is there and nothing is wrong with it, no notice is due. The same holds for an
    // input without a photo.
    EXPECT_EQ(notice(input([](NoticeInput& in) { in.hasSource = true; })), Notice{});
    EXPECT_EQ(notice(NoticeInput{}), Notice{});
}

TEST(ToolRail, MarksShowWhatThePhotoUses) {
    EditRecipe untouched;
    EXPECT_EQ(railMarks(untouched, std::nullopt), RailMarks{});

    EditRecipe lookOnly;
    lookOnly.look = QStringLiteral("Vivid");
    lookOnly.points.push_back(PointColor{});
    // A look and a colour point alone do not count as edits for this check.
    EXPECT_FALSE(recipeIsEdited(lookOnly));

    EditRecipe turned;
    // Four quarter turns bring the photo back to where it was, so the crop mark must stay off. The
    // turn count cannot simply be tested against zero.
    turned.geometry.quarterTurns = 4;
    EXPECT_FALSE(railMarks(turned, std::nullopt).crop);
    turned.geometry.crop = CropRect{0.1, 0, 0.9, 1};
    EXPECT_TRUE(railMarks(turned, std::nullopt).crop);
    // A crop sets the rail's mark but does not make the recipe count as edited; the two checks
    // answer different questions.
    EXPECT_FALSE(recipeIsEdited(turned));

    EditRecipe used;
    used.tone.exposure = 0.5;
    used.spots.push_back(Spot{});
    used.masks.push_back(Mask(QStringLiteral("radial")));
    // The keywords live on the photo, not in the recipe, so railMarks needs both to fill in its
    // marks.
    Photo tagged = photo("t");
    tagged.keywords = QStringLiteral("beach");
    EXPECT_EQ(railMarks(used, tagged), (RailMarks{true, false, true, true, false, true}));

    EditRecipe mono;
    mono.color.monochrome = true;
    EXPECT_TRUE(recipeIsEdited(mono));
}

// Each key press divides or multiplies by 1.15, then clamps to 0.5 and 15. From 0.52 a step would
// reach about 0.45 and stops at 0.5; from 14 it would reach 16.1 and stops at 15.
TEST(ToolRail, BrushSizeKeysStopAtTheirLimits) {
    EXPECT_DOUBLE_EQ(smallerBrush(4), 4 / 1.15);
    EXPECT_DOUBLE_EQ(smallerBrush(0.52), 0.5);
    EXPECT_DOUBLE_EQ(largerBrush(4), 4 * 1.15);
    EXPECT_DOUBLE_EQ(largerBrush(14), 15);
}

} // namespace
} // namespace lumivale
