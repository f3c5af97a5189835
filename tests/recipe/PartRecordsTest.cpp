/*
 * Covers the small records that a recipe is made of, mostly through the numbers they derive from
 * their sliders. Stored values may lie outside the slider range, and the derived ones are brought
 * back into bounds when they are read. Geometry has the most rules, since a quarter turn also has
 * to carry along the settings that depend on direction.
 */
#include "recipe/BrushStroke.h"
#include "recipe/CropRect.h"
#include "recipe/Geometry.h"
#include "recipe/HSL.h"
#include "recipe/PointColor.h"
#include "recipe/Spot.h"
#include "recipe/WhiteBalance.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace lumivale;

TEST(CropRect, ClampedExamples) {
    // Size is settled before position. Height 0.01 rises to the minimum 0.02 and width stays 0.5,
    // so x 0.9 has to move back to 1 - 0.5 = 0.5, and y -0.2 becomes 0.
    EXPECT_EQ((CropRect{0.9, -0.2, 0.5, 0.01}.clamped()), (CropRect{0.5, 0, 0.5, 0.02}));
    EXPECT_EQ((CropRect{0.2, 0.2, 3, 1}.clamped()), CropRect::full());
    EXPECT_EQ(CropRect::full(), (CropRect{0, 0, 1, 1}));
}

TEST(WhiteBalance, KelvinAndTint) {
    WhiteBalance wb{100, 20};
    // Temperature acts as a power of two: 100 multiplies the starting 5000 by 2^1.2, about 2.297.
    // The results further down stop at 2000 and 25000.
    EXPECT_NEAR(wb.kelvin(5000), 5000 * std::pow(2.0, 1.2), 1e-9);
    EXPECT_NEAR(wb.kelvin(5000), 11487, 1);
    wb.temperature = -400;
    EXPECT_EQ(wb.kelvin(5000), 2000);
    wb.temperature = 400;
    EXPECT_EQ(wb.kelvin(5000), 25000);
    // Each step of tint adds 1.5 to the base: 10 + 20 * 1.5 = 40. The sum stops at -150 on the low
    // side.
    EXPECT_EQ(wb.tintValue(10), 40);
    wb.tint = -200;
    EXPECT_EQ(wb.tintValue(10), -150);
}

TEST(BrushStroke, FlowFraction) {
    // Flow is a percentage held between 0.01 and 1, so a stroke with a flow of 0.5 percent still
    // paints at 1 percent.
    const auto flow = [](double f) { return BrushStroke{{}, 0.04, false, f}.flowFraction(); };
    EXPECT_EQ(flow(0.5), 0.01);
    EXPECT_EQ(flow(1), 0.01);
    EXPECT_EQ(flow(50), 0.5);
    EXPECT_EQ(flow(250), 1);
}

TEST(Spot, Hardness) {
    // Hardness is 1 minus feather as a fraction: feather 30 gives 0.7. Values outside 0 to 100 are
    // treated as the nearest end.
    const auto hardness = [](double feather) {
        return Spot{0.5, 0.5, 0.01, 0.5, 0.5, false, feather, 100}.hardness();
    };
    EXPECT_EQ(hardness(0), 1);
    EXPECT_EQ(hardness(-5), 1);
    EXPECT_EQ(hardness(30), 0.7);
    EXPECT_EQ(hardness(150), 0);
}

TEST(PointColor, ActiveNeedsAColourAndAShift) {
    // Two components don't make a colour, so the shift set next has no effect until a third is
    // added.
    PointColor p({0.1, 0.2});
    p.hue = 5;
    EXPECT_FALSE(p.isActive());
    p.sample.push_back(0.3);
    EXPECT_TRUE(p.isActive());
    p.hue = 0;
    EXPECT_FALSE(p.isActive());
    p.luminance = -1;
    EXPECT_TRUE(p.isActive());
}

TEST(Geometry, IdentityAndTransforms) {
    Geometry g;
    EXPECT_TRUE(g.isIdentity());
    g.aspect = QStringLiteral("16:9");
    g.quarterTurns = 8;
    EXPECT_TRUE(g.isIdentity());
    EXPECT_FALSE(g.swapsAxes());
    // In C++ -1 % 2 is -1, so an odd turn can't be recognised by comparing the remainder with 1.
    g.quarterTurns = -1;
    EXPECT_FALSE(g.isIdentity());
    EXPECT_TRUE(g.swapsAxes());
    Geometry t;
    EXPECT_FALSE(t.hasTransform());
    t.offsetY = 1;
    EXPECT_TRUE(t.hasTransform());
    EXPECT_FALSE(t.isIdentity());
}

TEST(Geometry, RotatedTurnsPerspectiveWithThePicture) {
    Geometry g;
    g.crop = {0.1, 0.2, 0.5, 0.4};
    g.straighten = 3;
    g.aspect = "3:2";
    g.vertical = 10;
    g.horizontal = 20;
    g.offsetX = 30;
    g.offsetY = 40;
    g.stretch = 15;
    g.scale = 120;
    // s = clockwise XOR flipH XOR flipV; true turns (v, h, x, y) into (-h, v, -y, x), false into (h, -v, y, -x).
    struct Case {
        bool clockwise, flipH, flipV;
        double vertical, horizontal, offsetX, offsetY;
    };
    // The two flips cancel each other, so rows with both set match the rows with none. For the
    // first row s is true, and (10, 20, 30, 40) becomes (-20, 10, -40, 30).
    const Case cases[] = {
        {true, false, false, -20, 10, -40, 30},  {false, false, false, 20, -10, 40, -30},
        {true, true, false, 20, -10, 40, -30},   {false, true, false, -20, 10, -40, 30},
        {true, false, true, 20, -10, 40, -30},   {false, false, true, -20, 10, -40, 30},
        {true, true, true, -20, 10, -40, 30},    {false, true, true, 20, -10, 40, -30},
    };
    for (const Case& c : cases) {
        Geometry start = g;
        start.flipH = c.flipH;
        start.flipV = c.flipV;
        const Geometry r = start.rotated(c.clockwise);
        SCOPED_TRACE(::testing::Message() << c.clockwise << c.flipH << c.flipV);
        // Turning discards the crop instead of rotating it.
        EXPECT_EQ(r.crop, CropRect::full());
        // Turning back from 0 gives 3, not -1.
        EXPECT_EQ(r.quarterTurns, c.clockwise ? 1 : 3);
        EXPECT_EQ(r.vertical, c.vertical);
        EXPECT_EQ(r.horizontal, c.horizontal);
        EXPECT_EQ(r.offsetX, c.offsetX);
        EXPECT_EQ(r.offsetY, c.offsetY);
        // Stretch changes sign because width and height trade places, while straighten, aspect,
        // scale and the flips stay as they were.
        EXPECT_EQ(r.stretch, -15);
        EXPECT_EQ(r.straighten, 3);
        EXPECT_EQ(r.aspect, "3:2");
        EXPECT_EQ(r.scale, 120);
        EXPECT_EQ(r.flipH, c.flipH);
        EXPECT_EQ(r.flipV, c.flipV);
    }
    Geometry four = g;
    for (int i = 0; i < 4; ++i) four = four.rotated(true);
    EXPECT_EQ(four.quarterTurns, 0);
    // The crop doesn't return after a full circle, since the first turn already dropped it.
    EXPECT_EQ(four.crop, CropRect::full());
    Geometry odd;
    odd.quarterTurns = -5; // from a file: still lands within 0..3
    // -5 is the same position as 3, so one turn forward gives 0 and one back gives 2.
    EXPECT_EQ(odd.rotated(true).quarterTurns, 0);
    EXPECT_EQ(odd.rotated(false).quarterTurns, 2);
}

TEST(HSL, BandsAndNeutrality) {
    EXPECT_EQ(HSL::bandNames().size(), HSL::bandCount);
    EXPECT_EQ(HSL::bandNames()[4], "Aqua");
    // Names and hues are separate lists that share one index, so a band has to be moved in both.
    EXPECT_EQ(HSL::bandHues()[6], 280);
    HSL h;
    EXPECT_TRUE(h.isNeutral());
    // The ninth entry is 0 and changes no colour, but the length of the list counts, so the record
    // is no longer neutral.
    h.luminance.push_back(0);
    EXPECT_FALSE(h.isNeutral());
}
