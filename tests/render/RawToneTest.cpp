/*
 * Checks RawTone, a table that relates linear light to the values the raw decoder's boost curve
 * makes of it. forSource measures the table from a photo and remembers the outcome, while
 * fromSamples builds one from given pairs. apply changes exposure as if the curve were undone, the
 * linear value scaled and the curve put back, so expected pixels are written as boostCurve of a
 * scaled value. The forSource tests write real files to a temporary folder; the others need none.
 */
#include "fixtures/FixtureImages.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/RawColor.h"
#include "render/PhotoSource.h"
#include "render/RawTone.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace lumivale;
using namespace lumivale::fixtures;

namespace {

// A response made from samples of a known curve: bent = the decoder's boost curve.
std::shared_ptr<const RawTone> knownTone() {
    std::vector<std::pair<float, float>> samples;
    for (int i = 0; i < 8000; ++i) {
        // Spaced evenly in ratio from 0.0003 to 3.9, so each doubling of v gets about 585 of the
        // 8000 samples and the dark end is covered as well as the bright one. Both ends stay
        // inside the limits of 0.0002 and 4.0, where samples are dropped.
        const float v = 0.0003f * std::pow(3.9f / 0.0003f, i / 7999.0f);
        samples.emplace_back(v, RawColor::boostCurve(v, 1));
    }
    return RawTone::fromSamples(samples);
}

Image pixel(float r, float g, float b) {
    Image image(1, 1, 4);
    float* p = image.mutableData();
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = 1;
    return image;
}

} // namespace

TEST(RawTone, MeasuresTheDecodersCurveOncePerPhoto) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.dng");
    ASSERT_TRUE(writeDNG(path, {}));
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    const auto tone = RawTone::forSource(*source);
    ASSERT_TRUE(tone);
    // Has to stop the test on failure, since front and back are undefined on an empty vector.
    ASSERT_GE(tone->linear().size(), 12u);
    EXPECT_LT(tone->linear().front(), 0.01);
    EXPECT_GT(tone->linear().back(), 0.8);
    // Strictly rising values mean that each bent value belongs to one linear value, which undoing
    // the curve relies on.
    for (std::size_t i = 1; i < tone->bent().size(); ++i) EXPECT_GT(tone->bent()[i], tone->bent()[i - 1]);
    for (double v : {0.005, 0.05, 0.18, 0.5, 0.9, 2.0})
        EXPECT_NEAR(RawTone::interpolate(tone->linear(), tone->bent(), v), RawColor::boostCurve(float(v), 1),
                    0.03 * RawColor::boostCurve(float(v), 1));
    EXPECT_EQ(tone->strip().width(), 4096);
    EXPECT_EQ(tone->strip().height(), 1);
    EXPECT_EQ(RawTone::forSource(*source), tone); // cached, not measured again
    // Another source of the same unchanged file finds the same measurement.
    EXPECT_EQ(RawTone::forSource(*PhotoSource::open(path)), tone);
}

TEST(RawTone, ConcurrentFirstUsesShareOneMeasurement) {
    QTemporaryDir dir;
    const QString a = dir.filePath("a.dng"), b = dir.filePath("b.dng");
    ASSERT_TRUE(writeDNG(a, {}));
    DngOptions turned;
    turned.exif.orientation = 8;
    ASSERT_TRUE(writeDNG(b, turned));
    const auto sa = PhotoSource::open(a), sb = PhotoSource::open(b);
    ASSERT_TRUE(sa && sb);
    std::shared_ptr<const RawTone> results[6];
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&, i] { results[i] = RawTone::forSource(i % 2 ? *sa : *sb); });
    // Joined before the next ASSERT, which may return early: destroying a thread that is still
    // joinable calls std::terminate. Joining also makes each thread's result visible here.
    for (auto& t : threads) t.join();
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(results[i]);
    // Even slots come from b and odd ones from a, so equal pointers show that threads on the same
    // file share one measurement.
    EXPECT_EQ(results[0], results[2]);
    EXPECT_EQ(results[1], results[3]);
    EXPECT_NE(results[0], results[1]);
}

TEST(RawTone, BitmapsAndTinyRawsHaveNone) {
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("a.jpg");
    ASSERT_TRUE(writeJPEG(jpeg, 64, 48));
    EXPECT_FALSE(RawTone::forSource(*PhotoSource::open(jpeg)));
    // So long and thin that its strip (360 pixels on the long side) is under 16 pixels high.
    DngOptions tiny;
    // Scaled to 360 pixels across, the 30 rows shrink to 30 * 360 / 18000 = 0.6.
    tiny.width = 18000;
    tiny.height = 30;
    const QString small = dir.filePath("tiny.dng");
    ASSERT_TRUE(writeDNG(small, tiny));
    const auto source = PhotoSource::open(small);
    ASSERT_TRUE(source);
    EXPECT_FALSE(RawTone::forSource(*source));
    EXPECT_FALSE(RawTone::forSource(*source)); // remembered as failed
}

TEST(RawTone, ApplyReExposesThroughTheCurve) {
    const auto tone = knownTone();
    ASSERT_TRUE(tone);
    // The pixel holds values that are already bent; they stand for linear 0.1, 0.2 and -0.05.
    const Image image = pixel(RawColor::boostCurve(0.1f, 1), RawColor::boostCurve(0.2f, 1), -RawColor::boostCurve(0.05f, 1));
    const auto same = tone->apply(image, 0);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->data(), image.data()); // the very same pixels

    const auto brighter = tone->apply(image, 1);
    ASSERT_TRUE(brighter);
    EXPECT_NEAR(brighter->data()[0], RawColor::boostCurve(0.2f, 1), 0.004);
    EXPECT_NEAR(brighter->data()[1], RawColor::boostCurve(0.4f, 1), 0.004);
    EXPECT_NEAR(brighter->data()[2], -RawColor::boostCurve(0.1f, 1), 0.004); // sign kept
    EXPECT_FLOAT_EQ(brighter->data()[3], 1.0f);
}

TEST(RawTone, PushedPastWhitePixelsTurnWhite) {
    const auto tone = knownTone();
    ASSERT_TRUE(tone);
    const float white = RawColor::boostCurve(1.0f, 1);
    // +2 EV: a brightest channel of 0.75 becomes 3 (pure white), 0.5 becomes 2 (halfway to white).
    const auto far = tone->apply(pixel(RawColor::boostCurve(0.75f, 1), RawColor::boostCurve(0.1f, 1), 0), 2);
    ASSERT_TRUE(far);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(far->data()[c], white, 0.01);
    const auto half = tone->apply(pixel(RawColor::boostCurve(0.5f, 1), RawColor::boostCurve(0.1f, 1), 0), 2);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->data()[0], white, 0.01);
    // Green is 0.1 * 4 = 0.4 in linear light, and going halfway to white makes it 0.4 * 0.5 + 0.5
    // = 0.7. Blue starts at 0 and so ends at 0.5.
    EXPECT_NEAR(half->data()[1], RawColor::boostCurve(0.5f * 0.4f + 0.5f, 1), 0.01);
    EXPECT_NEAR(half->data()[2], RawColor::boostCurve(0.5f, 1), 0.01);
}

TEST(RawTone, SamplesOutsideTheRangeAreIgnoredAndTooFewGiveNone) {
    std::vector<std::pair<float, float>> samples;
    for (int i = 0; i < 200; ++i) {
        samples.emplace_back(0.0002f, 0.5f);                     // at the lower limit
        samples.emplace_back(4.0f, 9.0f);                        // at the upper limit
        samples.emplace_back(0.5f, std::nanf(""));               // not a number
    }
    EXPECT_FALSE(RawTone::fromSamples(samples));
    // Points whose median does not rise are dropped; the rest still make a response.
    for (int i = 0; i < 8000; ++i) {
        const float v = 0.0003f * std::pow(3.9f / 0.0003f, i / 7999.0f);
        // Flat from 0.1 up: equal medians do not count as rising, so the bright part adds no
        // further points.
        samples.emplace_back(v, v < 0.1f ? RawColor::boostCurve(v, 1) : RawColor::boostCurve(0.1f, 1));
    }
    const auto tone = RawTone::fromSamples(samples);
    EXPECT_FALSE(tone); // nothing rises past 0.1, so the last point is not above 0.8
}

TEST(RawTone, InterpolationFollowsTheTable) {
    const std::vector<double> xs{0.1, 0.2, 0.4}, ys{0.2, 0.3, 0.5};
    // The first point's slope is 0.2 / 0.1 = 2, so 0.05 gives 0.1.
    EXPECT_DOUBLE_EQ(RawTone::interpolate(xs, ys, 0.05), 0.1);                    // below: through the origin
    EXPECT_NEAR(RawTone::interpolate(xs, ys, 0.6), 0.5 + 0.2 / 0.2 * 0.2, 1e-12); // above: last segment
    EXPECT_NEAR(RawTone::interpolate(xs, ys, 0.2), 0.3, 1e-12);
    // sqrt(0.02) is the geometric mean of 0.1 and 0.2, so the result is that of 0.2 and 0.3, about
    // 0.2449; a straight line would give about 0.2414.
    EXPECT_NEAR(RawTone::interpolate(xs, ys, std::sqrt(0.02)), std::sqrt(0.06), 1e-9); // log-log between
    // One point makes no segment, so the input comes back unchanged; a line through the origin
    // would give 0.42.
    EXPECT_DOUBLE_EQ(RawTone::interpolate({0.5}, {0.7}, 0.3), 0.3);               // too few points
}
