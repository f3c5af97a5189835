/*
 * Runs the face detector on a portrait with one face, on pictures without a face and on two
 * threads at once. Bounds are fractions of the picture's width and height, so the expected ranges
 * do not depend on its size in pixels.
 */
#include "vision/FaceDetector.h"

#include "support/Portrait.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <future>

namespace lumivale {
namespace {

TEST(FaceDetector, FindsTheOneFaceOfAPortraitWhereItIs) {
    const Image portrait = testing::portrait();
    ASSERT_FALSE(portrait.isEmpty());
    const auto faces = FaceDetector::detect(portrait);
    // An ASSERT, because faces[0] below would read past the end of an empty result.
    ASSERT_EQ(faces.size(), 1u);
    const RectF& b = faces[0].bounds;
    EXPECT_GT(faces[0].score, 0);
    // Her face lies left of centre in the upper half of the picture.
    EXPECT_GT(b.midX(), 0.3);
    EXPECT_LT(b.midX(), 0.55);
    EXPECT_GT(b.midY(), 0.1);
    EXPECT_LT(b.midY(), 0.4);
    EXPECT_GT(b.width, 0.1);
    EXPECT_LT(b.width, 0.5);
    EXPECT_GE(b.x, 0);
    EXPECT_LE(b.maxY(), 1);
}

TEST(FaceDetector, FindsNothingWithoutAFace) {
    EXPECT_TRUE(FaceDetector::detect(Image{}).empty());
    EXPECT_TRUE(FaceDetector::detect(testing::constantImage(200, 150, 0.2f, 0.2f, 0.2f)).empty());
    EXPECT_TRUE(FaceDetector::detect(testing::colourfulImage(300, 200)).empty());
    EXPECT_TRUE(FaceDetector::detect(testing::constantImage(1, 1, 0.5f, 0.5f, 0.5f)).empty());
}

TEST(FaceDetector, GivesTheSameFacesOnSeveralThreadsAtOnce) {
    const Image portrait = testing::portrait();
    ASSERT_FALSE(portrait.isEmpty());
    const auto expected = FaceDetector::detect(portrait);
    // std::launch::async forces a thread of its own; the default policy could put the call off
    // until get() and run both in turn.
    auto a = std::async(std::launch::async, [&] { return FaceDetector::detect(portrait); });
    auto b = std::async(std::launch::async, [&] { return FaceDetector::detect(portrait); });
    EXPECT_EQ(a.get(), expected);
    EXPECT_EQ(b.get(), expected);
}

} // namespace
} // namespace lumivale
