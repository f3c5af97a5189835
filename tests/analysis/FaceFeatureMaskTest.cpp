/*
 * Checks the masks drawn for parts of a face from 68 landmark points. The points are told apart by
 * their index alone, so the made-up face has to append its regions in a fixed order. Its known
 * geometry lets tests sample single pixels and bound areas of what draw returns. The last test
 * uses make on a portrait instead, so landmarks are found there too, and it checks averages.
 */
#include "analysis/FaceFeatureMask.h"

#include "support/Portrait.h"
#include "vision/FaceLandmarker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace lumivale;

namespace {

constexpr int side = 400;

// Appends points evenly spaced on an ellipse, starting at its right end and without repeating the
// first. The left eye, for example, starts at (170, 160).
void ring(std::vector<PointF>& points, double cx, double cy, double rx, double ry, int count) {
    for (int i = 0; i < count; ++i) {
        const double a = 2 * std::numbers::pi * i / count;
        points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
}

// A face in a 400 by 400 canvas: forehead top at 80, chin at 340, eyes at y 160, mouth at y 280.
FaceLandmarks face(bool contour = true) {
    FaceLandmarks f;
    f.bounds = {100, 80, 200, 260};
    // The angle runs from 0 to pi, so the outline goes from (100, 150) through the chin at (200,
    // 340) to (300, 150). Without a contour all 17 points fall on one spot: they enclose nothing,
    // but the indices of the later points stay right.
    for (int i = 0; i < 17; ++i) {
        const double a = std::numbers::pi * i / 16; // from the left temple round the chin to the right
        f.points.push_back(contour ? PointF{200 - 100 * std::cos(a), 150 + 190 * std::sin(a)} : PointF{200, 200});
    }
    // The order fixes the indices: brows 17 to 26, nose to 35, eyes 36 to 47, outer lips 48 to 59,
    // inner lips 60 to 67.
    for (int i = 0; i < 5; ++i) f.points.push_back({125 + 12.0 * i, 130});
    for (int i = 0; i < 5; ++i) f.points.push_back({227 + 12.0 * i, 130});
    for (int i = 0; i < 9; ++i) f.points.push_back({200, 170 + 8.0 * i}); // nose
    ring(f.points, 150, 160, 20, 8, 6);
    ring(f.points, 250, 160, 20, 8, 6);
    ring(f.points, 200, 280, 30, 12, 12);
    ring(f.points, 200, 280, 20, 5, 8);
    return f;
}

float at(const Image& mask, int x, int y) { return *mask.pixel(x, y); }

// Counts pixels above one half. It reads one float per pixel, so the mask must have a single
// channel.
double selected(const Image& mask) {
    double count = 0;
    for (std::size_t i = 0; i < mask.pixelCount(); ++i) count += mask.data()[i] > 0.5f;
    return count;
}

} // namespace

TEST(FaceFeatureMask, EachKindDrawsItsRegions) {
    // Points in must be selected and points out must not. The skin includes (200, 60), above the
    // face's box, but leaves out the eye and the mouth, although both lie within the outline.
    const struct {
        AIMaskKind kind;
        double least, most; // selected pixels
        std::vector<std::pair<int, int>> in, out;
    } cases[] = {
        // Two eyes of about 500 pixels each, widened by 2.4 pixels all round.
        {AIMaskKind::eyes, 1000, 2000, {{150, 160}, {250, 160}, {170, 160}}, {{200, 160}, {150, 185}, {200, 280}}},
        // Outer lips minus the opening.
        {AIMaskKind::lips, 500, 1300, {{200, 270}, {175, 280}}, {{200, 280}, {200, 300}, {150, 160}}},
        {AIMaskKind::teeth, 200, 400, {{200, 280}}, {{200, 270}, {150, 160}}},
        {AIMaskKind::skin, 30000, 60000, {{200, 60}, {130, 230}, {200, 330}}, {{150, 160}, {200, 280}, {200, 380}, {20, 200}}},
    };
    for (const auto& c : cases) {
        const auto mask = FaceFeatureMask::draw(c.kind, {face()}, side, side);
        ASSERT_TRUE(mask) << rawValue(c.kind).toStdString();
        EXPECT_EQ(mask->width(), side);
        EXPECT_EQ(mask->channels(), 1);
        // As polygons the outer lips cover 1080 pixels and the opening about 283, which leaves
        // roughly 800 for the lips. The bounds allow for blurred edges.
        const double area = selected(*mask);
        EXPECT_GE(area, c.least) << rawValue(c.kind).toStdString();
        EXPECT_LE(area, c.most) << rawValue(c.kind).toStdString();
        for (auto [x, y] : c.in) EXPECT_GT(at(*mask, x, y), 0.5f) << rawValue(c.kind).toStdString() << " " << x << "," << y;
        for (auto [x, y] : c.out) EXPECT_LT(at(*mask, x, y), 0.5f) << rawValue(c.kind).toStdString() << " " << x << "," << y;
    }
}

TEST(FaceFeatureMask, TheSkinEllipseCoversTheForeheadNotTheChin) {
    const RectF e = FaceFeatureMask::skinEllipse({100, 80, 200, 260});
    // The box is narrowed by 4 percent on each side: 100 + 8 = 108 and 200 - 16 = 184.
    EXPECT_DOUBLE_EQ(e.x, 108);
    EXPECT_DOUBLE_EQ(e.width, 184);
    // The top rises to 33.2, above the box, and the bottom ends at 262, well above the chin at
    // 340. The rows 50 and 320 tested below lie on either side of that bottom edge.
    EXPECT_NEAR(e.y, 80 - 0.18 * 260, 1e-9);
    EXPECT_NEAR(e.maxY(), 340 - 0.3 * 260, 1e-9);
    // Without a jaw outline only the ellipse selects: the forehead, not the chin.
    const auto mask = FaceFeatureMask::draw(AIMaskKind::skin, {face(false)}, side, side);
    ASSERT_TRUE(mask);
    EXPECT_GT(at(*mask, 200, 50), 0.5f);
    EXPECT_LT(at(*mask, 200, 320), 0.5f);
}

TEST(FaceFeatureMask, ShortRegionsAndFacesWithoutLandmarksDrawNothing) {
    FaceLandmarks twoPointMouth = face();
    // The inner lips start at index 60, so 62 points leave two of them, too few to enclose an
    // area.
    twoPointMouth.points.resize(62); // the inner lips have two points
    const auto teeth = FaceFeatureMask::draw(AIMaskKind::teeth, {twoPointMouth}, side, side);
    ASSERT_TRUE(teeth);
    // The face still counts, so a mask comes back with nothing selected, unlike the cases below,
    // which return no mask.
    EXPECT_EQ(selected(*teeth), 0);
    const auto lips = FaceFeatureMask::draw(AIMaskKind::lips, {twoPointMouth}, side, side);
    ASSERT_TRUE(lips);
    EXPECT_GT(at(*lips, 200, 280), 0.5f); // the outer lips, with no opening cut out

    FaceLandmarks bare = face();
    bare.points.clear();
    // No mask at all results when the only face has no points, when there is no face, when the
    // kind is not part of a face, or when the picture is empty.
    EXPECT_FALSE(FaceFeatureMask::draw(AIMaskKind::skin, {bare}, side, side));
    EXPECT_FALSE(FaceFeatureMask::draw(AIMaskKind::skin, {}, side, side));
    EXPECT_FALSE(FaceFeatureMask::draw(AIMaskKind::sky, {face()}, side, side));
    EXPECT_FALSE(FaceFeatureMask::make(AIMaskKind::eyes, Image()));
}

TEST(FaceFeatureMask, BlurFollowsTheCopysSize) {
    // The longer side sets the blur, be it width or height: 6.144 for skin and 2.304 for eyes at
    // 1536, and 400 * 0.0015 = 0.6 for teeth.
    EXPECT_DOUBLE_EQ(FaceFeatureMask::blurSigma(AIMaskKind::skin, 1536, 1024), 1536 * 0.004);
    EXPECT_DOUBLE_EQ(FaceFeatureMask::blurSigma(AIMaskKind::eyes, 1024, 1536), 1536 * 0.0015);
    EXPECT_DOUBLE_EQ(FaceFeatureMask::blurSigma(AIMaskKind::teeth, 400, 300), 0.6);
    // A skin edge is spread over several pixels; an eye edge over fewer.
    const auto skin = FaceFeatureMask::draw(AIMaskKind::skin, {face()}, 1536, 1536);
    ASSERT_TRUE(skin);
    int soft = 0;
    // At row 200 the outline lies near x = 103, so these columns hold just the outer side of the
    // blurred edge. With a sigma of about 6 that still gives eight or more intermediate values.
    for (int x = 0; x < 100; ++x) soft += at(*skin, x, 200) > 0.02f && at(*skin, x, 200) < 0.98f;
    EXPECT_GE(soft, 8);
}

TEST(FaceFeatureMask, ThePortraitsSkin) {
    const Image portrait = lumivale::testing::portrait();
    ASSERT_FALSE(portrait.isEmpty());
    const auto faces = FaceLandmarker::find(portrait);
    // Exactly one face with all its points is required before faces[0] is used.
    ASSERT_EQ(faces.size(), 1u);
    ASSERT_EQ(faces[0].points.size(), 68u);
    const RectF& b = faces[0].bounds;
    const auto skin = FaceFeatureMask::make(AIMaskKind::skin, portrait);
    ASSERT_TRUE(skin);
    // Inside the face (between the eyes and the mouth, on the cheeks) it is mostly selected; far outside not.
    double inside = 0, insideCount = 0, outside = 0, outsideCount = 0;
    for (int y = 0; y < skin->height(); ++y)
        for (int x = 0; x < skin->width(); ++x) {
            // Positions as fractions of the face's box, 0 to 1 inside it. This assumes that mask
            // and portrait share the same pixel grid.
            const double fx = (x - b.x) / b.width, fy = (y - b.y) / b.height;
            // Pixels in neither region are left out of both averages. That includes those straight
            // above the box, where the skin ellipse may reach.
            if (fx > 0.15 && fx < 0.85 && fy > 0.55 && fy < 0.7) {
                inside += at(*skin, x, y);
                ++insideCount;
            } else if (fx < -0.3 || fx > 1.3 || fy > 1.3) {
                outside += at(*skin, x, y);
                ++outsideCount;
            }
        }
    EXPECT_GT(inside / insideCount, 0.6);
    EXPECT_LT(outside / outsideCount, 0.05);
}
