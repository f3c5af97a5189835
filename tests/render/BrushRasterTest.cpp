#include "render/BrushRaster.h"

#include "MaskTestImages.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumivale;
using namespace lumivale::masktest;

namespace {

Mask brush(std::vector<BrushStroke> strokes) {
    Mask m(QStringLiteral("brush"));
    m.strokes = std::move(strokes);
    return m;
}

// Pixels in one row of the raster above half grey.
int paintedRun(const Image& raster, int row) {
    int n = 0;
    for (int x = 0; x < raster.width(); ++x) n += red(raster, x, row) > 0.5f;
    return n;
}

} // namespace

TEST(BrushRasterTest, NothingWithoutStrokesOrWithoutAPositiveAspect) {
    EXPECT_FALSE(Renderer::rasterizeBrush(brush({}), false, 1.5));
    const Mask m = brush({stroke({0.5, 0.5})});
    for (double aspect : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(Renderer::rasterizeBrush(m, false, aspect)) << aspect;
}

TEST(BrushRasterTest, SizeFollowsTheAspectWithTheLongSideFixed) {
    struct Case {
        double aspect;
        int width, height;
    };
    for (const Case& c : {Case{1.5, 1536, 1024}, Case{1.0, 1536, 1536}, Case{0.5, 768, 1536}, Case{4.0 / 3, 1536, 1152}}) {
        const auto raster = Renderer::rasterizeBrush(brush({stroke({0.5, 0.5})}), false, c.aspect);
        ASSERT_TRUE(raster) << c.aspect;
        EXPECT_EQ(raster->width(), c.width) << c.aspect;
        EXPECT_EQ(raster->height(), c.height) << c.aspect;
        EXPECT_EQ(raster->channels(), 1);
    }
}

TEST(BrushRasterTest, StrokesWithoutAPointGiveABlackRaster) {
    const auto raster = Renderer::rasterizeBrush(brush({stroke({}), stroke({0.3})}), false, 1.0);
    ASSERT_TRUE(raster);
    for (std::size_t i = 0; i < raster->floatCount(); ++i) ASSERT_EQ(raster->data()[i], 0.0f);
}

TEST(BrushRasterTest, ASinglePointIsARoundDotAsWideAsTheBrushWhereThePointIs) {
    // size 0.01 -> diameter 2 x 0.01 x 1536 = 30.72 raster pixels, centred at (0.25, 0.1) from the top left.
    const auto raster = Renderer::rasterizeBrush(brush({stroke({0.25, 0.1}, 0.01)}), false, 1.0);
    ASSERT_TRUE(raster);
    const int cx = 384, cy = 154;
    EXPECT_NEAR(red(*raster, cx, cy), 1.0f, 1e-6f);
    EXPECT_NEAR(paintedRun(*raster, cy), 30.72, 1.5);
    int column = 0;
    for (int y = 0; y < raster->height(); ++y) column += red(*raster, cx, y) > 0.5f;
    EXPECT_NEAR(column, 30.72, 1.5);
    // Round, not square: the corner of the enclosing square stays black.
    EXPECT_EQ(red(*raster, cx + 14, cy + 14), 0.0f);
    EXPECT_EQ(red(*raster, 1536 - cx, cy), 0.0f);  // not mirrored left-right
    EXPECT_EQ(red(*raster, cx, 1536 - cy), 0.0f);  // nor top-bottom
}

TEST(BrushRasterTest, ATinyBrushStillPaintsOnePixelWide) {
    const auto raster = Renderer::rasterizeBrush(brush({stroke({0.1, 0.5, 0.9, 0.5}, 0.0)}), false, 1.0);
    ASSERT_TRUE(raster);
    double column = 0;
    for (int y = 760; y < 776; ++y) column += red(*raster, 768, y);
    EXPECT_NEAR(column, 1.0, 0.1);
}

TEST(BrushRasterTest, FlowIsTheOpacityOfAStroke) {
    struct Case {
        double flow;
        float expected;
    };
    for (const Case& c : {Case{100, 1.0f}, Case{150, 1.0f}, Case{50, 0.5f}, Case{0.5, 0.01f}, Case{-3, 0.01f},
                          Case{std::numeric_limits<double>::quiet_NaN(), 1.0f}}) {
        const auto raster = Renderer::rasterizeBrush(brush({stroke({0.2, 0.5, 0.8, 0.5}, 0.05, c.flow)}), false, 1.0);
        ASSERT_TRUE(raster);
        EXPECT_NEAR(red(*raster, 768, 768), c.expected, 0.006f) << c.flow;
    }
}

TEST(BrushRasterTest, AStrokeCoversItsOwnCrossingsOnceAndLaterStrokesCompositeOver) {
    // A stroke that doubles back over itself at half flow stays at half; a second half-flow stroke over it
    // reaches three quarters; an erase stroke takes paint away by its flow.
    const BrushStroke zigzag = stroke({0.2, 0.5, 0.8, 0.5, 0.2, 0.5}, 0.05, 50);
    auto once = Renderer::rasterizeBrush(brush({zigzag}), false, 1.0);
    ASSERT_TRUE(once);
    EXPECT_NEAR(red(*once, 768, 768), 0.5f, 0.006f);
    auto twice = Renderer::rasterizeBrush(brush({zigzag, zigzag}), false, 1.0);
    ASSERT_TRUE(twice);
    EXPECT_NEAR(red(*twice, 768, 768), 0.75f, 0.01f);
    auto erased = Renderer::rasterizeBrush(brush({stroke({0.2, 0.5, 0.8, 0.5}, 0.05), stroke({0.5, 0.5}, 0.02, 100, true)}),
                                           false, 1.0);
    ASSERT_TRUE(erased);
    EXPECT_EQ(red(*erased, 768, 768), 0.0f);
    EXPECT_NEAR(red(*erased, 400, 768), 1.0f, 1e-6f);
}

TEST(BrushRasterTest, TheSupportRasterPaintsFullyAndKeepsOnlyFullFlowErasing) {
    const Mask m = brush({stroke({0.2, 0.5, 0.8, 0.5}, 0.05, 30), stroke({0.3, 0.5}, 0.02, 40, true),
                          stroke({0.7, 0.5}, 0.02, 100, true)});
    const auto support = Renderer::rasterizeBrush(m, true, 1.0);
    const auto paint = Renderer::rasterizeBrush(m, false, 1.0);
    ASSERT_TRUE(support && paint);
    EXPECT_NEAR(red(*support, 768, 768), 1.0f, 1e-6f);
    EXPECT_NEAR(red(*paint, 768, 768), 0.3f, 0.006f);
    EXPECT_NEAR(red(*support, 461, 768), 1.0f, 1e-6f);  // the partial erase is not drawn
    EXPECT_LT(red(*paint, 461, 768), 0.3f);
    EXPECT_EQ(red(*support, 1075, 768), 0.0f);  // the full erase is
}

TEST(BrushRasterTest, PointsThatAreNotNumbersAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto raster = Renderer::rasterizeBrush(
        brush({stroke({0.25, 0.5, nan, 0.5, 0.75, 0.5, 1e300, -1e300}, 0.02)}), false, 1.0);
    ASSERT_TRUE(raster);
    EXPECT_NEAR(red(*raster, 768, 768), 1.0f, 1e-6f);
}

TEST(BrushRasterTest, AnUnchangedMaskReusesItsRaster) {
    Mask m = brush({stroke({0.2, 0.2, 0.4, 0.4})});
    const auto first = Renderer::rasterizeBrush(m, false, 1.5);
    const auto again = Renderer::rasterizeBrush(m, false, 1.5 + 0.00005);
    ASSERT_TRUE(first && again);
    EXPECT_EQ(first->data(), again->data());
    // The support raster is kept apart from the paint raster.
    const auto support = Renderer::rasterizeBrush(m, true, 1.5);
    ASSERT_TRUE(support);
    EXPECT_NE(support->data(), first->data());
    // Another aspect or other strokes draw again.
    const auto otherAspect = Renderer::rasterizeBrush(m, false, 1.6);
    ASSERT_TRUE(otherAspect);
    EXPECT_NE(otherAspect->data(), first->data());
    m.strokes[0].flow = 99;
    const auto otherStrokes = Renderer::rasterizeBrush(m, false, 1.6);
    ASSERT_TRUE(otherStrokes);
    EXPECT_NE(otherStrokes->data(), otherAspect->data());
}

TEST(BrushRasterTest, TheThirteenthRasterDropsTheLeastRecentlyStored) {
    std::vector<Mask> masks;
    std::vector<Image> first; // held, so a dropped raster's pixels cannot be reused for a new one
    for (int i = 0; i < 13; ++i) {
        masks.push_back(brush({stroke({0.1 + 0.05 * i, 0.5})}));
        const auto raster = Renderer::rasterizeBrush(masks.back(), false, 1.0);
        ASSERT_TRUE(raster);
        first.push_back(*raster);
    }
    // Masks 1 to 12 are still cached: the very same pixels come back.
    for (int i = 12; i >= 1; --i) {
        const auto raster = Renderer::rasterizeBrush(masks[i], false, 1.0);
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->data(), first[i].data()) << i;
    }
    // Mask 0 was dropped and is drawn again.
    const auto redrawn = Renderer::rasterizeBrush(masks[0], false, 1.0);
    ASSERT_TRUE(redrawn);
    EXPECT_NE(redrawn->data(), first[0].data());
}

TEST(BrushRasterTest, StrokesPaintedOnTopOfEarlierOnesGiveTheSamePixelsAsDrawingAfresh) {
    // As a stroke is painted its last stroke grows, then another begins; each raster must equal one
    // drawn from nothing for the same strokes (a mask of another id has no earlier raster to start from).
    Mask painted = brush({stroke({0.1, 0.2, 0.5, 0.3}, 0.03, 60)});
    auto check = [&](const char* step) {
        for (bool support : {false, true}) {
            const auto incremental = Renderer::rasterizeBrush(painted, support, 1.5);
            Mask fresh = brush(painted.strokes);
            const auto reference = Renderer::rasterizeBrush(fresh, support, 1.5);
            ASSERT_TRUE(incremental && reference) << step;
            EXPECT_TRUE(sameBytes(*incremental, *reference)) << step << " support " << support;
        }
    };
    check("first stroke");
    painted.strokes.back().points.insert(painted.strokes.back().points.end(), {0.6, 0.5, 0.7, 0.55});
    check("the stroke grows");
    painted.strokes.push_back(stroke({0.3, 0.3, 0.35, 0.6}, 0.05, 100, true));
    check("an erase stroke begins");
    painted.strokes.back().points.insert(painted.strokes.back().points.end(), {0.4, 0.7});
    check("it grows");
    painted.strokes.push_back(stroke({0.8, 0.8}, 0.02, 40));
    check("a dot");
    painted.strokes.front().flow = 90;
    check("an earlier stroke changes");
    painted.strokes.pop_back();
    check("the last stroke is undone");
}
