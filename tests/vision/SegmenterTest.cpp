/*
 * Tests the subject and people segmenters on pictures where the right selection is known. The
 * subject test paints a figure from two ellipses and scores the mask with the same onFigure() that
 * painted it, so picture and expectation stay in step. The people tests start from a portrait,
 * once doubled side by side to check the numbering. Positions are held as fractions of the
 * picture, because a mask can have another size.
 */
#include "vision/PeopleSegmenter.h"
#include "vision/SubjectSegmenter.h"

#include "support/Portrait.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>

namespace lumivale {
namespace {

// A figure (a head over a body) in the middle of a plain, slightly shaded wall.
bool onFigure(double x, double y) {
    // Head and body are ellipses in fractions of width and height. The head reaches down to 0.39
    // and the body starts at 0.36, so they overlap and form one connected figure.
    const double hx = (x - 0.5) / 0.07, hy = (y - 0.3) / 0.09;
    const double bx = (x - 0.5) / 0.14, by = (y - 0.62) / 0.26;
    return hx * hx + hy * hy < 1 || bx * bx + by * by < 1;
}

Image figure() {
    return testing::opaqueImage(480, 360, [](int x, int y, int c) {
        const double fx = x / 480.0, fy = y / 360.0;
        if (onFigure(fx, fy)) return c == 0 ? 0.55f : c == 1 ? 0.12f : 0.08f;
        // The wall brightens from 0.55 at the top to nearly 0.60 at the bottom, with the third
        // channel 5% higher, so it is not a single flat colour.
        return float(0.55 + 0.05 * fy) * (c == 2 ? 1.05f : 1.0f);
    });
}

// Fractions of the figure and of the wall the mask selects.
std::pair<double, double> coverage(const Image& mask) {
    double on = 0, onCount = 0, off = 0, offCount = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const double v = *mask.pixel(x, y);
            // Half a pixel is added to test the pixel's centre; testing its corner would shift the
            // expected outline up and left on a small mask.
            if (onFigure((x + 0.5) / mask.width(), (y + 0.5) / mask.height())) {
                on += v;
                ++onCount;
            } else {
                off += v;
                ++offCount;
            }
        }
    // Both counts must be above zero, so the mask has to show figure and wall. The caller rules
    // out an empty mask first.
    return {on / onCount, off / offCount};
}

TEST(SubjectSegmenter, CutsAFigureFromAPlainBackground) {
    const Image mask = SubjectSegmenter::segment(figure());
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_EQ(mask.width(), SubjectSegmenter::workingSide);
    // The figure is 480 by 360, so its 4:3 shape must survive the scaling.
    EXPECT_EQ(mask.height(), SubjectSegmenter::workingSide * 3 / 4);
    const auto [figureShare, wallShare] = coverage(mask);
    EXPECT_GT(figureShare, 0.8);
    EXPECT_LT(wallShare, 0.05);
}

TEST(SubjectSegmenter, OddPicturesThrowOrGiveAMask) {
    for (const Image& odd : {testing::constantImage(3, 2, 0.5f, 0.5f, 0.5f), testing::constantImage(200, 100, 0.5f, 0.5f, 0.5f)}) {
        try {
            const Image mask = SubjectSegmenter::segment(odd);
            // A picture narrower than the working side keeps its own width: the first one gives a
            // mask 3 pixels wide, not an enlarged one.
            EXPECT_EQ(mask.width(), std::min(odd.width(), SubjectSegmenter::workingSide));
        } catch (const cv::Exception&) {
            SUCCEED(); // what grabCut refuses is caught by the mask detector
        }
    }
}

TEST(PeopleSegmenter, NumbersPeopleLeftToRight) {
    const Image one = testing::portrait();
    ASSERT_FALSE(one.isEmpty());
    // Two copies of the portrait side by side, the right one darker.
    const Image two = testing::opaqueImage(2 * one.width(), one.height(), [&](int x, int y, int c) {
        const bool right = x >= one.width();
        return one.pixel(right ? x - one.width() : x, y)[c] * (right ? 0.7f : 1.0f);
    });
    const auto people = PeopleSegmenter::detect(two);
    ASSERT_EQ(people.size(), 2u);
    EXPECT_LT(people[0].midX(), 0.5);
    EXPECT_GT(people[1].midX(), 0.5);
    // People are numbered from 1, so with two found both 0 and 3 name nobody.
    EXPECT_FALSE(PeopleSegmenter::person(two, 3));
    EXPECT_FALSE(PeopleSegmenter::person(two, 0));

    const auto second = PeopleSegmenter::person(two, 2);
    ASSERT_TRUE(second);
    double left = 0, right = 0;
    // Sums the mask on each side of the seam. The left sum must be exactly 0, so even a faint
    // trace of the first person fails the test.
    for (int y = 0; y < second->height(); ++y)
        for (int x = 0; x < second->width(); ++x) (x < second->width() / 2 ? left : right) += *second->pixel(x, y);
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 0);
}

TEST(PeopleSegmenter, SelectsThePersonNotTheCorners) {
    const Image picture = testing::portrait();
    const auto mask = PeopleSegmenter::all(picture);
    ASSERT_TRUE(mask);
    const auto people = PeopleSegmenter::detect(picture);
    ASSERT_FALSE(people.empty());
    // The middle of the person's box is mostly selected; the top corners, away from her, are not.
    const RectF& b = people[0];
    double middle = 0, count = 0;
    // The box is in fractions of the picture, hence the scaling by the mask's size. The sample is
    // the middle fifth of the box's width, from 30% to 50% of its height.
    for (int y = int((b.y + 0.3 * b.height) * mask->height()); y < int((b.y + 0.5 * b.height) * mask->height()); ++y)
        for (int x = int((b.x + 0.4 * b.width) * mask->width()); x < int((b.x + 0.6 * b.width) * mask->width()); ++x) {
            middle += *mask->pixel(x, y);
            ++count;
        }
    // If the strip held no pixels this would be 0/0, and a NaN fails the comparison too.
    EXPECT_GT(middle / count, 0.6);
    EXPECT_EQ(*mask->pixel(2, 2), 0);
    EXPECT_EQ(*mask->pixel(mask->width() - 3, 2), 0);
    EXPECT_FALSE(PeopleSegmenter::all(testing::constantImage(200, 150, 0.4f, 0.4f, 0.4f)));
}

} // namespace
} // namespace lumivale
