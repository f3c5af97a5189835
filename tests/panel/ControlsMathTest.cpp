#include "controls/ColorWheelMath.h"
#include "controls/CurveEditing.h"
#include "controls/HistogramMath.h"
#include "controls/SliderMath.h"

#include <gtest/gtest.h>
#include <limits>

using namespace lumivale;

namespace {

const QString minus = QString(QChar(0x2212));

// A straight line through the points, enough to tell where a new point lands.
double straight(const CurveEditing::Points& points, double x) {
    for (qsizetype i = 1; i < points.size(); ++i)
        if (x <= points[i].x()) {
            const QPointF a = points[i - 1], b = points[i];
            return b.x() == a.x() ? b.y() : a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
        }
    return x;
}

} // namespace

TEST(SliderMath, Readouts) {
    struct Case {
        double value, lo, hi;
        int decimals;
        QString unit, expected;
    };
    const QList<Case> cases{
        {0.5, -5, 5, 2, "", "+0.50"},
        {-1.25, -5, 5, 2, "", minus + "1.25"},
        {0, -5, 5, 2, "", "0.00"},
        {-0.004, -5, 5, 2, "", "0.00"},
        {50, 0, 100, 0, "", "50"},
        {12, -100, 100, 0, "", "+12"},
        {-0.4, -100, 100, 0, "", "0"},
        {2.5, -100, 100, 0, "", "+3"},
        {2.5, 0, 100, 0, "", "3"},
        {-2.5, -100, 100, 0, "", minus + "3"},
        {40, 0, 100, 0, "%", "40%"},
        {1.25, 0.5, 3, 1, "", "1.3"},
        {-7, 0, 100, 0, "", minus + "7"}, // a bound value outside the range keeps its sign
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderMath::readout(c.value, c.lo, c.hi, c.decimals, c.unit), c.expected) << c.value;
}

TEST(SliderMath, TypedTextStartsFromTheShownValue) {
    EXPECT_EQ(SliderMath::typedText(2.5, 0), "3");
    EXPECT_EQ(SliderMath::typedText(12.6, 0), "13");
    EXPECT_EQ(SliderMath::typedText(-1.25, 2), "-1.25");
    EXPECT_EQ(SliderMath::typedText(-0.001, 2), "0.00");
    EXPECT_EQ(SliderMath::typedText(0.5, 2), "0.50");
}

TEST(SliderMath, Commits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QString typed;
        std::optional<double> expected;
    };
    const QList<Case> cases{
        {minus + "1,5", -1.5},
        {"+2", 2},
        {"12", 5},
        {"-12", -5},
        {" \t3.25\t ", 3.25},
        {".5", 0.5},
        {"4.", 4},
        {"1e400", 5},
        {"-1e400", -5},
        {"1e-400", 0},
        {"2e0", 2},
        {"inf", 5},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
        {"\n2", std::nullopt},
        {"2\n", std::nullopt},
        {"2x", std::nullopt},
        {"1 000", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SliderMath::committed(c.typed, -5, 5), c.expected) << c.typed.toStdString();
    EXPECT_EQ(SliderMath::parse("1e400"), inf);
    EXPECT_EQ(SliderMath::committed("7", 3, 3), 3); // a zero-width range writes lo
}

TEST(SliderMath, NudgeSteps) {
    EXPECT_DOUBLE_EQ(SliderMath::nudgeStep(2, -5, 5), 0.05);
    EXPECT_DOUBLE_EQ(SliderMath::nudgeStep(1, 0.5, 3), 0.5);
    EXPECT_EQ(SliderMath::nudgeStep(0, -100, 100), 1);
    EXPECT_EQ(SliderMath::nudgeStep(0, 0, 100), 1);
    EXPECT_EQ(SliderMath::nudgeStep(0, 0, 299), 1);
    EXPECT_EQ(SliderMath::nudgeStep(0, 0, 300), 2);
    EXPECT_EQ(SliderMath::nudgeStep(0, 0, 499), 2);
    EXPECT_EQ(SliderMath::nudgeStep(0, 0, 500), 3);
    EXPECT_EQ(SliderMath::nudgeStep(0, 4, 4), 1);
}

TEST(SliderMath, Geometry) {
    // 218 points wide: a travel of 200.
    EXPECT_EQ(SliderMath::travel(218, 18), 200);
    EXPECT_EQ(SliderMath::travel(10, 18), 1);
    EXPECT_EQ(SliderMath::fraction(0, -100, 100), 0.5);
    EXPECT_EQ(SliderMath::fraction(300, -100, 100), 1);
    EXPECT_EQ(SliderMath::fraction(5, 5, 5), 0);
    // A press on the knob keeps its offset; a press beside it jumps the centre to the pointer.
    EXPECT_EQ(SliderMath::grabOffset(105, 109, 18), 4);
    EXPECT_EQ(SliderMath::grabOffset(150, 109, 18), 0);
    EXPECT_EQ(SliderMath::dragValue(109, 0, 218, 18, -100, 100), 0);
    EXPECT_EQ(SliderMath::dragValue(-50, 0, 218, 18, -100, 100), -100);
    EXPECT_EQ(SliderMath::dragValue(500, 0, 218, 18, -100, 100), 100);
    EXPECT_EQ(SliderMath::dragValue(110, 4, 218, 18, -100, 100), 5);
    EXPECT_EQ(SliderMath::dragValue(150, 0, 218, 18, 7, 7), 7);
    EXPECT_EQ(SliderMath::accessibilityStep(-100, 100), 2);
}

TEST(CurveEditing, GrabAndAdd) {
    const QSizeF size(200, 200);
    const CurveEditing::Points line{{0, 0}, {1, 1}};
    // Within 12 points of the first handle grabs it; overlapping handles: the earlier wins.
    EXPECT_EQ(CurveEditing::grabOrAdd(line, {8, 195}, size, straight).index, 0);
    EXPECT_EQ(CurveEditing::grabOrAdd({{0, 0}, {0.02, 0.02}, {1, 1}}, {3, 197}, size, straight).index, 0);
    // A click on an allowed spot adds the point on the curve at that x.
    const auto added = CurveEditing::grabOrAdd(line, {100, 40}, size, straight);
    ASSERT_EQ(added.index, 1);
    ASSERT_TRUE(added.added);
    EXPECT_EQ(added.added->size(), 3);
    EXPECT_DOUBLE_EQ((*added.added)[1].x(), 0.5);
    EXPECT_DOUBLE_EQ((*added.added)[1].y(), 0.5);
    // At or below 3 %, at or above 97 %: nothing.
    EXPECT_FALSE(CurveEditing::grabOrAdd(line, {6, 20}, size, straight).index);
    EXPECT_FALSE(CurveEditing::grabOrAdd(line, {194, 180}, size, straight).index);
    EXPECT_TRUE(CurveEditing::grabOrAdd(line, {6.2, 20}, size, straight).index);
    // 3 % or less from a neighbour: nothing.
    const CurveEditing::Points three{{0, 0}, {0.5, 0.6}, {1, 1}};
    EXPECT_FALSE(CurveEditing::grabOrAdd(three, {0.529 * 200, 0}, size, straight).index);
    EXPECT_TRUE(CurveEditing::grabOrAdd(three, {0.535 * 200, 0}, size, straight).index);
    // Twelve points: no more.
    CurveEditing::Points twelve{{0, 0}};
    for (int i = 1; i <= 10; ++i) twelve.append({i * 0.09, i * 0.09});
    twelve.append({1, 1});
    ASSERT_EQ(twelve.size(), 12);
    EXPECT_FALSE(CurveEditing::grabOrAdd(twelve, {0.135 * 200, 0}, size, straight).index);
    twelve.removeAt(5);
    EXPECT_EQ(CurveEditing::grabOrAdd(twelve, {0.135 * 200, 0}, size, straight).index, 2);
    // A list with fewer than two points takes no new point; no size takes nothing.
    EXPECT_FALSE(CurveEditing::grabOrAdd({{0.5, 0.5}}, {140, 0}, size, straight).index);
    EXPECT_FALSE(CurveEditing::grabOrAdd({}, {100, 100}, size, straight).index);
    EXPECT_FALSE(CurveEditing::grabOrAdd(line, {100, 100}, QSizeF(0, 0), straight).index);
}

TEST(CurveEditing, Dragging) {
    const QSizeF size(200, 200);
    const CurveEditing::Points points{{0.1, 0.2}, {0.5, 0.5}, {0.6, 0.6}, {0.9, 0.8}};
    // Ends keep x at 0 and 1 whatever the list held; y follows, held within 0...1.
    EXPECT_EQ(CurveEditing::dragged(points, 0, {150, 50}, size), QPointF(0, 0.75));
    EXPECT_EQ(CurveEditing::dragged(points, 3, {20, -500}, size), QPointF(1, 1));
    EXPECT_EQ(CurveEditing::dragged(points, 3, {20, 900}, size), QPointF(1, 0));
    // Inner points keep 0.02 from both neighbours.
    EXPECT_DOUBLE_EQ(CurveEditing::dragged(points, 1, {190, 100}, size).x(), 0.58);
    EXPECT_DOUBLE_EQ(CurveEditing::dragged(points, 1, {0, 100}, size).x(), 0.12);
    EXPECT_DOUBLE_EQ(CurveEditing::dragged(points, 1, {60, 100}, size).x(), 0.3);
    // Neighbours closer than 0.04 (an imported curve): the point stays at their midpoint, never crossing.
    const CurveEditing::Points tight{{0, 0}, {0.5, 0.5}, {0.51, 0.5}, {0.53, 0.6}, {1, 1}};
    EXPECT_DOUBLE_EQ(CurveEditing::dragged(tight, 2, {0, 100}, size).x(), 0.515);
    EXPECT_DOUBLE_EQ(CurveEditing::dragged(tight, 2, {200, 100}, size).x(), 0.515);
}

TEST(CurveEditing, Removal) {
    const QSizeF size(200, 200);
    EXPECT_FALSE(CurveEditing::beyondRemoval({-24, 100}, size));
    EXPECT_TRUE(CurveEditing::beyondRemoval({-24.5, 100}, size));
    EXPECT_TRUE(CurveEditing::beyondRemoval({100, 224.5}, size));
    const CurveEditing::Points three{{0, 0}, {0.5, 0.6}, {1, 1}};
    EXPECT_FALSE(CurveEditing::removable(three, 0));
    EXPECT_TRUE(CurveEditing::removable(three, 1));
    EXPECT_FALSE(CurveEditing::removable(three, 2));
    EXPECT_FALSE(CurveEditing::removable({{0, 0}, {1, 1}}, 1));
    EXPECT_EQ(CurveEditing::afterDrag(three, 1, true), (CurveEditing::Points{{0, 0}, {1, 1}}));
    EXPECT_FALSE(CurveEditing::afterDrag(three, 1, false));
    EXPECT_FALSE(CurveEditing::afterDrag(three, 5, true));
    EXPECT_FALSE(CurveEditing::afterDrag({{0, 0}, {1, 1}}, 1, true));
}

TEST(ColorWheelMath, AnglesAndAmounts) {
    const double size = 78, c = 39;
    struct Case {
        QPointF p;
        double amount;
        std::optional<double> hue;
    };
    const QList<Case> cases{
        {{c + 20, c}, 51, 0},     // right
        {{c, c + 20}, 51, 90},    // below
        {{c - 20, c}, 51, 180},   // left
        {{c, c - 20}, 51, 270},   // above
        {{c + 19.5, c}, 50, 0},   // half the radius
        {{c + 300, c}, 100, 0},   // beyond the rim
        {{c, c}, 0, std::nullopt}, // the centre keeps the hue
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ColorWheelMath::amountAt(k.p, size), k.amount) << k.p.x() << "," << k.p.y();
        EXPECT_EQ(ColorWheelMath::hueAt(k.p, size), k.hue) << k.p.x() << "," << k.p.y();
    }
    // Just above 3 o'clock: 359.5 and up give 360.
    const double t = (359.6) * 3.14159265358979 / 180;
    EXPECT_EQ(ColorWheelMath::hueAt({c + 30 * std::cos(t), c + 30 * std::sin(t)}, size), 360);
    // The knob: 5 points inside the rim at 100, at the centre at 0; 90 lies below.
    EXPECT_NEAR(ColorWheelMath::knobOffset(size, 0, 100).x(), 34, 1e-9);
    EXPECT_NEAR(ColorWheelMath::knobOffset(size, 90, 100).y(), 34, 1e-9);
    EXPECT_NEAR(ColorWheelMath::knobOffset(size, 270, 50).y(), -17, 1e-9);
    EXPECT_EQ(ColorWheelMath::knobOffset(size, 123, 0), QPointF(0, 0));
    EXPECT_TRUE(ColorWheelMath::inside({c, 1}, size));
    EXPECT_FALSE(ColorWheelMath::inside({2, 2}, size)); // a corner of the square frame
}

TEST(ColorWheelMath, Readout) {
    EXPECT_EQ(ColorWheelMath::readout(220, 35), QStringLiteral("220° · 35"));
    EXPECT_EQ(ColorWheelMath::readout(35.7, 12.9), QStringLiteral("35° · 12"));
    EXPECT_EQ(ColorWheelMath::readout(220, 0), "Off");
}

TEST(HistogramMath, ClippingAtThreePercent) {
    using Side = HistogramMath::Side;
    HistogramBins bins{QList<float>(256, 0.5f), QList<float>(256, 0.5f), QList<float>(256, 0.5f)};
    bins.red.first() = bins.green.first() = bins.blue.first() = 0.03f;
    bins.red.last() = bins.green.last() = bins.blue.last() = 0.0f;
    EXPECT_FALSE(HistogramMath::clipped(&bins, Side::shadows));
    bins.green.first() = 0.031f;
    EXPECT_TRUE(HistogramMath::clipped(&bins, Side::shadows));
    EXPECT_FALSE(HistogramMath::clipped(&bins, Side::highlights));
    bins.blue.last() = 1;
    EXPECT_TRUE(HistogramMath::clipped(&bins, Side::highlights));
    EXPECT_FALSE(HistogramMath::clipped(nullptr, Side::shadows));
    const HistogramBins empty{{}, {}, {}};
    EXPECT_FALSE(HistogramMath::clipped(&empty, Side::highlights));
    // Warning colours stay whatever the clipping view; only grey shows it.
    EXPECT_EQ(HistogramMath::triangleColour(Side::shadows, true, false), HistogramMath::triangleColour(Side::shadows, true, true));
    EXPECT_NEAR(HistogramMath::triangleColour(Side::highlights, false, true).alphaF(), 0.35, 1e-4);
    EXPECT_NEAR(HistogramMath::triangleColour(Side::highlights, false, false).alphaF(), 0.14, 1e-4);
    EXPECT_EQ(HistogramMath::help(Side::shadows, false), "Nothing is pure black. Click to show clipping on the photo (J).");
    EXPECT_EQ(HistogramMath::help(Side::highlights, true), "Some of the photo is blown out. Click to show where (J).");
}

TEST(HistogramMath, Outline) {
    const QList<QPointF> outline = HistogramMath::outline({0, 0.25f, 1}, 100, 80);
    const QList<QPointF> expected{{0, 80}, {0, 80}, {50, 40}, {100, 0}, {100, 80}};
    EXPECT_EQ(outline, expected); // heights follow the square root
    EXPECT_EQ(HistogramMath::outline(QList<float>(256, 0.5f), 300, 84).size(), 258);
    EXPECT_TRUE(HistogramMath::outline({0.5f}, 100, 80).isEmpty());
    EXPECT_TRUE(HistogramMath::outline({}, 100, 80).isEmpty());
    EXPECT_TRUE(HistogramMath::outline({0.1f, 0.2f}, 0, 80).isEmpty());
}

TEST(HistogramMath, GraphPixels) {
    const auto near = [](QRgb pixel, int r, int g, int b) {
        return std::abs(qRed(pixel) - r) <= 2 && std::abs(qGreen(pixel) - g) <= 2 && std::abs(qBlue(pixel) - b) <= 2;
    };
    // Red at a quarter: its area reaches half way up (81 rows: the top row half covered).
    const HistogramBins quarter{{0.25f, 0.25f}, {0, 0}, {}};
    const QImage g = HistogramMath::graph(&quarter, 100, 81, 4);
    ASSERT_EQ(g.size(), QSize(100, 81));
    EXPECT_TRUE(near(g.pixel(50, 80 - 10), 196, 61, 53)); // red screened over the ground at 0.75
    EXPECT_TRUE(near(g.pixel(50, 80 - 39), 196, 61, 53));
    EXPECT_TRUE(near(g.pixel(50, 80 - 40), 108, 41, 37)); // half covered
    EXPECT_TRUE(near(g.pixel(50, 80 - 41), 20, 20, 20));  // the ground
    EXPECT_TRUE(near(g.pixel(50, 0), 20, 20, 20));
    // Round corners: outside transparent, inside opaque.
    EXPECT_EQ(qAlpha(g.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(g.pixel(99, 80)), 0);
    EXPECT_EQ(qAlpha(g.pixel(50, 0)), 255);
    EXPECT_EQ(qAlpha(g.pixel(3, 3)), 255);
    // Not a number draws nothing, beyond 1 stops at the top; no bins, one bin or no size: the ground or null.
    const HistogramBins odd{{std::numeric_limits<float>::quiet_NaN(), 4}, {}, {}};
    const QImage o = HistogramMath::graph(&odd, 100, 80, 0);
    EXPECT_TRUE(near(o.pixel(0, 40), 20, 20, 20));
    EXPECT_TRUE(near(o.pixel(99, 1), 196, 61, 53));
    const HistogramBins one{{1}, {1}, {1}};
    EXPECT_TRUE(near(HistogramMath::graph(&one, 10, 10, 0).pixel(5, 9), 20, 20, 20));
    EXPECT_TRUE(near(HistogramMath::graph(nullptr, 10, 10, 0).pixel(5, 9), 20, 20, 20));
    EXPECT_TRUE(HistogramMath::graph(&quarter, 0, 80, 4).isNull());
}
