#include "browser/MapOutlines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumivale {
namespace {

void put32(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) out.append(char((value >> (8 * i)) & 0xff));
}

void put16(QByteArray& out, qint16 value) {
    out.append(char(quint16(value) & 0xff));
    out.append(char(quint16(value) >> 8));
}

// Two lines: a coast of three points and a border of two, in arc-minutes.
QByteArray sample() {
    QByteArray out("LVMAP1\0\0", 8);
    put32(out, 2);
    out.append(char(0));
    put32(out, 3);
    for (qint16 v : {0, 0, 600, 600, -600, 1200}) put16(out, v);
    out.append(char(1));
    put32(out, 2);
    for (qint16 v : {3000, -3000, 3060, -2940}) put16(out, v);
    return out;
}

TEST(MapOutlines, ReadsLinesAsMercatorPoints) {
    const MapOutlines outlines = MapOutlines::read(sample());
    ASSERT_EQ(outlines.lines.size(), 2u);
    EXPECT_FALSE(outlines.lines[0].border);
    EXPECT_TRUE(outlines.lines[1].border);
    ASSERT_EQ(outlines.lines[0].points.size(), 3u);
    EXPECT_EQ(outlines.lines[0].points[1], MapOutlines::project(10, 10));
    EXPECT_EQ(outlines.lines[0].points[2], MapOutlines::project(-10, 20));
    EXPECT_TRUE(outlines.lines[0].bounds.contains(MapOutlines::project(0, 15)));
}

// A coast that crosses the 180° meridian: from Siberia (179° E) to Alaska's side (179° W) and back.
TEST(MapOutlines, ALineAcrossTheMeridianIsSplitThere) {
    QByteArray data("LVMAP1\0\0", 8);
    put32(data, 1);
    data.append(char(0));
    put32(data, 4);
    // Arc-minutes: (65 N, 178 E), (66 N, 179 E), (66 N, 179 W), (65 N, 179 E).
    for (qint16 v : {3900, 10680, 3960, 10740, 3960, -10740, 3900, 10740}) put16(data, v);
    const MapOutlines outlines = MapOutlines::read(data);
    ASSERT_EQ(outlines.lines.size(), 3u);
    const std::vector<QPointF> expected[] = {
        {MapOutlines::project(65, 178), MapOutlines::project(66, 179), MapOutlines::project(66, 180)},
        {MapOutlines::project(66, -180), MapOutlines::project(66, -179), MapOutlines::project(65.5, -180)},
        {MapOutlines::project(65.5, 180), MapOutlines::project(65, 179)},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(outlines.lines[i].points.size(), expected[i].size());
        for (size_t p = 0; p < expected[i].size(); ++p) {
            EXPECT_NEAR(outlines.lines[i].points[p].x(), expected[i][p].x(), 1e-12);
            EXPECT_NEAR(outlines.lines[i].points[p].y(), expected[i][p].y(), 1e-12);
        }
        // No piece reaches across the map.
        EXPECT_LT(outlines.lines[i].bounds.width(), 0.01);
    }
}

TEST(MapOutlines, DamagedDataReadsWhatIsWhole) {
    const QByteArray whole = sample();
    EXPECT_TRUE(MapOutlines::read({}).lines.empty());
    EXPECT_TRUE(MapOutlines::read("LVMAP2\0\0\1\0\0\0").lines.empty());
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        const MapOutlines outlines = MapOutlines::read(whole.left(cut));
        EXPECT_LE(outlines.lines.size(), 1u) << cut;
    }
    QByteArray huge = whole.left(12);
    huge.append(char(0));
    put32(huge, 0xffffffffu); // a point count no file could hold
    EXPECT_TRUE(MapOutlines::read(huge).lines.empty());
}

TEST(MapOutlines, TheBuiltInWorldHasCoastsAndBorders) {
    const MapOutlines& world = MapOutlines::world();
    ASSERT_GT(world.lines.size(), 100u);
    size_t borders = 0, points = 0, jumps = 0;
    for (const MapOutlines::Line& line : world.lines) {
        borders += line.border;
        points += line.points.size();
        // No step of a line crosses the map (a stroke from one edge to the other).
        for (size_t i = 1; i < line.points.size(); ++i) jumps += std::abs(line.points[i].x() - line.points[i - 1].x()) > 0.5;
    }
    EXPECT_EQ(jumps, 0u);
    EXPECT_GT(borders, 50u);
    EXPECT_GT(points, 100000u);
}

} // namespace
} // namespace lumivale
