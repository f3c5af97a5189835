/*
 * Tests the sRGB transfer curves, the Display P3 matrices and the conversions built from them. The
 * exact curves in double precision serve as the reference for the fast float forms, and those in
 * turn for the row forms, which must give the same results as one value or pixel at a time. Values
 * are extended range: negatives mirror the positive curve and numbers above 1 are not clipped.
 */
#include "imaging/ColorSpace.h"

#include "ImagingFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace lumivale;
using namespace lumivale::testing;

TEST(TransferFunction, FastFormsFollowTheExactCurveOverTheExtendedRange) {
    double worstEncode = 0, worstDecode = 0;
    for (double v = -300; v < 300; v += 0.0137) {
        // The scaled copies bring the sweep down to small values: v * 1e-5 stays below 0.0031308,
        // where the sRGB encoding is a straight line.
        for (double x : {v, v * 1e-3, v * 1e-5}) {
            const double e = imaging::srgbEncodeExact(x), d = imaging::srgbDecodeExact(x);
            // The error is relative, but the divisor never drops below 1e-6, so values near zero
            // do not blow it up.
            worstEncode = std::max(worstEncode, std::fabs(imaging::srgbEncode(float(x)) - e) / std::max(1e-6, std::fabs(e)));
            worstDecode = std::max(worstDecode, std::fabs(imaging::srgbDecode(float(x)) - d) / std::max(1e-6, std::fabs(d)));
        }
    }
    EXPECT_LT(worstEncode, 3e-5);
    EXPECT_LT(worstDecode, 3e-5);
}

TEST(TransferFunction, KnownValuesMirrorAndNaN) {
    EXPECT_NEAR(imaging::srgbEncodeExact(0.18), 0.461356, 1e-6);
    EXPECT_NEAR(imaging::srgbEncodeExact(1.0), 1.0, 1e-12);
    EXPECT_NEAR(imaging::srgbDecodeExact(0.5), 0.214041, 1e-6);
    EXPECT_FLOAT_EQ(imaging::srgbEncode(-0.18f), -imaging::srgbEncode(0.18f));
    // Encoding turns NaN into 0, whereas decoding below lets infinity through.
    EXPECT_FLOAT_EQ(imaging::srgbEncode(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_FLOAT_EQ(imaging::srgbDecode(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

TEST(DisplayP3, KeepsWhiteAndGreyAndWidensSRGBPrimaries) {
    const Matrix3& toP3 = imaging::linearSRGBToLinearDisplayP3();
    float r = 1, g = 1, b = 1;
    toP3.apply(r, g, b);
    EXPECT_NEAR(r, 1, 1e-5);
    EXPECT_NEAR(g, 1, 1e-5);
    EXPECT_NEAR(b, 1, 1e-5);
    // Pure sRGB red lies inside P3: all three P3 components are within 0..1.
    r = 1, g = 0, b = 0;
    toP3.apply(r, g, b);
    EXPECT_NEAR(r, 0.8225, 1e-3);
    EXPECT_NEAR(g, 0.0332, 1e-3);
    EXPECT_NEAR(b, 0.0171, 1e-3);
    // The two matrices must undo each other, so their product is compared with the identity.
    const Matrix3 round = imaging::linearDisplayP3ToLinearSRGB() * toP3;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(round.m[i], i % 4 == 0 ? 1 : 0, 1e-5);
}

TEST(ConvertColorSpace, RoundTripsThroughEverySpace) {
    const Image in = asymmetricImage(13, 7);
    for (ColorSpace space : {ColorSpace::sRGB, ColorSpace::linearDisplayP3, ColorSpace::displayP3}) {
        const Image there = imaging::convertColorSpace(in, ColorSpace::linearSRGB, space);
        const Image back = imaging::convertColorSpace(there, space, ColorSpace::linearSRGB);
        EXPECT_LT(maxAbsDiff(back, in), 2e-4) << int(space);
        // A conversion that did nothing would pass the round trip perfectly, so the intermediate
        // image must differ from the input.
        EXPECT_GT(maxAbsDiff(there, in), 1e-3) << int(space);
    }
    // Equal spaces must leave the bytes alone; decoding and encoding again could change them by
    // rounding.
    EXPECT_TRUE(sameBytes(imaging::convertColorSpace(in, ColorSpace::sRGB, ColorSpace::sRGB), in));
}

TEST(ToneCurves, EncodeColourAndKeepAlpha) {
    const Image in = constantImage(2, 2, 0.18f, 1.0f, -0.5f, 0.25f);
    const Image enc = imaging::linearToSRGBToneCurve(in);
    // The curve acts on the stored value and does not divide by alpha first: 0.18 encodes to 0.461
    // although alpha is 0.25.
    EXPECT_NEAR(enc.pixel(1, 1)[0], 0.461356f, 1e-4);
    EXPECT_NEAR(enc.pixel(1, 1)[2], -imaging::srgbEncodeExact(0.5), 1e-4);
    EXPECT_EQ(enc.pixel(1, 1)[3], 0.25f);
    EXPECT_LT(maxAbsDiff(imaging::sRGBToLinearToneCurve(enc), in), 1e-5);
}

TEST(TransferFunction, RowFormsMatchThePerValueFormsBitForBit) {
    std::vector<float> in;
    for (double v = -400; v < 400; v += 0.173) in.insert(in.end(), {float(v), float(v * 1e-3), float(v * 1e-6)});
    // Values where a vector form is likely to part from the scalar one: signed zero, a subnormal,
    // the joints of the two sRGB curves at 0.0031308 and 0.04045, both sides of 256, near
    // overflow, the infinities and NaN.
    const float specials[] = {0.0f, -0.0f, 1e-40f, 0.0031308f, 0.04045f, 255.99f, 256.0f, 3e38f,
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    in.insert(in.end(), std::begin(specials), std::end(specials));
    std::vector<float> enc(in.size()), dec(in.size());
    imaging::srgbEncodeRow(in.data(), enc.data(), in.size());
    imaging::srgbDecodeRow(in.data(), dec.data(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float e = imaging::srgbEncode(in[i]), d = imaging::srgbDecode(in[i]);
        // Compares bytes because == would accept -0 for 0 and would reject a NaN that matches.
        ASSERT_EQ(std::memcmp(&enc[i], &e, 4), 0) << in[i];
        ASSERT_EQ(std::memcmp(&dec[i], &d, 4), 0) << in[i];
    }
}

TEST(SpaceConverter, RowFormsMatchThePerPixelForms) {
    const Image in = asymmetricImage(37, 1);
    for (ColorSpace space : {ColorSpace::linearSRGB, ColorSpace::sRGB, ColorSpace::displayP3}) {
        const imaging::SpaceConverter conv(space);
        // The row form splits colour into three planes laid end to end: red at 0 to 36, green at
        // 37 to 73, blue at 74 to 110. The way back interleaves them into four floats a pixel.
        std::vector<float> planes(3 * 37), back(4 * 37);
        conv.fromWorkingRow(in.row(0), 37, planes.data());
        for (int i = 0; i < 37; ++i) {
            float r = in.pixel(i, 0)[0], g = in.pixel(i, 0)[1], b = in.pixel(i, 0)[2];
            conv.fromWorking(r, g, b);
            ASSERT_EQ(planes[i], r);
            ASSERT_EQ(planes[37 + i], g);
            ASSERT_EQ(planes[74 + i], b);
        }
        // The planes carry no alpha, so the original row is passed along to supply it.
        conv.toWorkingRow(planes.data(), in.row(0), 37, back.data());
        for (int i = 0; i < 37; ++i) {
            float r = planes[i], g = planes[37 + i], b = planes[74 + i];
            conv.toWorking(r, g, b);
            ASSERT_EQ(back[4 * i], r);
            ASSERT_EQ(back[4 * i + 2], b);
            ASSERT_EQ(back[4 * i + 3], in.pixel(i, 0)[3]);
        }
    }
}
