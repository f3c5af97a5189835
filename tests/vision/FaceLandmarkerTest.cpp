/*
 * Checks that the landmarker places the points of a face in a plausible order and that its bounds
 * cover the whole face. Points and bounds are in pixels, while FaceDetector gives fractions of the
 * picture, so its values are multiplied by width or height before they are compared.
 */
#include "vision/FaceLandmarker.h"

#include "support/Portrait.h"
#include "support/TestImages.h"
#include "vision/FaceDetector.h"

#include <gtest/gtest.h>

#include <future>

namespace lumivale {
namespace {

TEST(FaceLandmarker, FindsTheFaceWithItsPartsInPlace) {
    const Image picture = testing::portrait();
    ASSERT_FALSE(picture.isEmpty());
    const auto faces = FaceLandmarker::find(picture);
    ASSERT_EQ(faces.size(), 1u);
    const FaceLandmarks& f = faces[0];
    ASSERT_EQ(f.points.size(), 68u);
    // y grows downwards, so a smaller mean lies higher in the picture.
    auto meanY = [&](FaceRegion r) {
        double y = 0;
        const auto points = f.region(r);
        for (const PointF& p : points) y += p.y;
        return y / double(points.size());
    };
    // Top to bottom: brows, eyes, lips, chin; the left eye (in the picture) left of the right one.
    EXPECT_LT(meanY(FaceRegion::leftEyebrow), meanY(FaceRegion::leftEye));
    EXPECT_LT(meanY(FaceRegion::leftEye), meanY(FaceRegion::outerLips));
    EXPECT_LT(meanY(FaceRegion::outerLips), f.points[8].y);
    EXPECT_LT(f.region(FaceRegion::leftEye)[0].x, f.region(FaceRegion::rightEye)[0].x);
    EXPECT_EQ(f.region(FaceRegion::innerLips).size(), 8u);
    // The bounds reach above the brows (the forehead) and down to the chin, inside the picture.
    const RectF detected = FaceDetector::detect(picture)[0].bounds;
    EXPECT_LT(f.bounds.y, detected.y * picture.height());
    // The top edge must clear the brows by more than 0.15 of the face's height, 30 pixels for a
    // face 200 high.
    EXPECT_LT(f.bounds.y, meanY(FaceRegion::leftEyebrow) - 0.15 * f.bounds.height);
    EXPECT_NEAR(f.bounds.maxY(), f.points[8].y, 2);
    EXPECT_GE(f.bounds.y, 0);
    EXPECT_GT(f.bounds.width, 0.5 * detected.width * picture.width());
}

TEST(FaceLandmarker, NothingWithoutAFaceAndTheSameOnManyThreads) {
    EXPECT_TRUE(FaceLandmarker::find(Image()).empty());
    EXPECT_TRUE(FaceLandmarker::find(testing::constantImage(120, 90, 0.3f, 0.3f, 0.3f)).empty());
    const Image picture = testing::portrait();
    const auto expected = FaceLandmarker::find(picture);
    // The threads use picture by reference. runs is declared after it and so destroyed first, and
    // a future from std::async waits for its thread in its destructor.
    std::vector<std::future<std::vector<FaceLandmarks>>> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(std::async(std::launch::async, [&] { return FaceLandmarker::find(picture); }));
    for (auto& run : runs) EXPECT_EQ(run.get(), expected);
}

} // namespace
} // namespace lumivale
