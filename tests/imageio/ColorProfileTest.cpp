#include "fixtures/FixtureImages.h"
#include "imageio/ColorProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <vector>

using namespace lumivale;

// The row converter takes a shortcut for matrix-shaper profiles; it must agree with lcms's own float
// transform to the working space (linear light, sRGB primaries), inside 0..1 and beyond it.
TEST(ColorProfile, RowConverterAgreesWithLcms) {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE srgb{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE working = cmsCreateRGBProfile(&white, &srgb, curves);
    cmsFreeToneCurve(linear);

    for (const QByteArray& icc : {fixtures::wideGamutProfile(), ColorProfile::displayP3Profile()}) {
        const auto convert = ColorProfile::rowConverter(icc);
        ASSERT_TRUE(convert);
        cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
        cmsHTRANSFORM reference = cmsCreateTransform(source, TYPE_RGBA_FLT, working, TYPE_RGBA_FLT,
                                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        for (float top : {1.0f, 1.5f}) { // a row with a value above 1 takes the exact path
            std::vector<float> ours;
            for (int i = 0; i <= 20; ++i)
                for (float other : {0.0f, 0.37f, top}) ours.insert(ours.end(), {i / 20.0f, other, 1 - i / 20.0f, 0.5f});
            std::vector<float> expected = ours;
            const int count = int(ours.size() / 4);
            convert(ours.data(), count);
            cmsDoTransform(reference, expected.data(), expected.data(), cmsUInt32Number(count));
            for (std::size_t i = 0; i < ours.size(); ++i) {
                if (i % 4 == 3) {
                    EXPECT_EQ(ours[i], 0.5f); // alpha kept
                    continue;
                }
                EXPECT_NEAR(ours[i], expected[i], 2e-4f + 1e-3f * std::fabs(expected[i])) << i << " top " << top;
            }
        }
        cmsDeleteTransform(reference);
        cmsCloseProfile(source);
    }
    cmsCloseProfile(working);
    EXPECT_FALSE(ColorProfile::rowConverter({}));
    EXPECT_FALSE(ColorProfile::rowConverter("not a profile"));
}
