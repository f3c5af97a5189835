/*
 * Checks Renderer::healSpots, which replaces discs of an image with pixels taken from elsewhere in
 * it. A clone spot copies its source as it is, while a heal spot keeps the source's detail but
 * scales it to the light around the destination. Spots are worked through in list order, each on
 * the result of the one before. The tests compare results with formulas or byte for byte with the
 * input, and cover source areas beyond the edge, unusable values and very long lists.
 */
#include "render/HealingSpots.h"

#include "SpatialTestImages.h"
#include "imaging/GaussianBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumivale {
namespace {

using namespace spatialtest;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Positions are fractions of the image's sides; a radius of 6.0 / 64 means 6 pixels on a 64 x 48
// image. The defaults give a hard edge at full strength.
Spot spotAt(double x, double y, double radius, double sourceX, double sourceY, bool clone, double feather = 0,
            double opacity = 100) {
    Spot s;
    s.x = x, s.y = y, s.radius = radius, s.sourceX = sourceX, s.sourceY = sourceY;
    s.clone = clone, s.feather = feather, s.opacity = opacity;
    return s;
}

// Measures from the pixel's centre and counts the rim as inside. For centre (16, 24) and radius 6,
// pixel (21, 24) is 5.5 away and inside, while (22, 24) is 6.5 away and outside.
bool insideDisc(int x, int y, double cx, double cy, double r) { return std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r; }

TEST(HealingSpots, NothingToDoLeavesTheImage) {
    const Image image = asymmetricImage(64, 48);
    // A valid spot that each later case spoils in one field, so that field alone must be what
    // stops it.
    const Spot heal = spotAt(0.3, 0.4, 0.05, 0.7, 0.6, false);
    struct Case {
        const char* name;
        std::vector<Spot> spots;
    } cases[] = {
        {"no spots", {}},
        {"opacity 0", {[&] { Spot s = heal; s.opacity = 0; return s; }()}},
        {"negative opacity", {[&] { Spot s = heal; s.opacity = -5; return s; }()}},
        {"opacity not a number", {[&] { Spot s = heal; s.opacity = nan; return s; }()}},
        {"radius under half a pixel", {[&] { Spot s = heal; s.radius = 0.4 / 64; return s; }()}},
        {"radius not a number", {[&] { Spot s = heal; s.radius = nan; return s; }()}},
        {"position not a number", {[&] { Spot s = heal; s.x = nan; return s; }()}},
        {"work square wholly outside", {[&] { Spot s = heal; s.x = 1.5; return s; }()}},
    };
    for (const Case& c : cases) {
        const Image out = Renderer::healSpots(image, c.spots);
        EXPECT_TRUE(sameBytes(out, image)) << c.name;
    }
}

TEST(HealingSpots, HardCloneIsAnExactShiftedCopyOfItsSource) {
    const Image image = asymmetricImage(64, 48);
    // Destination (16, 24), source (48, 12) in pixels: a whole-pixel shift.
    const Image out = Renderer::healSpots(image, {spotAt(0.25, 0.5, 6.0 / 64, 0.75, 0.25, true, 0, 100)});
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (int k = 0; k < 4; ++k) {
                // The shift is 48 - 16 = 32 columns and 12 - 24 = -12 rows.
                const float expected = insideDisc(x, y, 16, 24, 6) ? image.pixel(x + 32, y - 12)[k] : image.pixel(x, y)[k];
                // Whole-pixel shifts need no interpolation, so even the fourth channel must match
                // exactly.
                ASSERT_EQ(out.pixel(x, y)[k], expected) << x << "," << y << " channel " << k;
            }
}

TEST(HealingSpots, ClampedSlidersMatchTheirLimits) {
    const Image image = asymmetricImage(64, 48);
    auto heal = [&](double feather, double opacity) {
        return Renderer::healSpots(image, {spotAt(0.4, 0.5, 0.1, 0.6, 0.45, false, feather, opacity)});
    };
    EXPECT_TRUE(sameBytes(heal(40, 150), heal(40, 100)));
    EXPECT_TRUE(sameBytes(heal(150, 60), heal(100, 60)));
    EXPECT_TRUE(sameBytes(heal(-5, 60), heal(0, 60)));
    // A feather that is not a number acts as 0 and the spot still applies, whereas an opacity that
    // is not a number drops the spot.
    EXPECT_TRUE(sameBytes(heal(nan, 60), heal(0, 60)));
    // Makes sure opacity has an effect at all; otherwise the matches above would prove nothing.
    EXPECT_FALSE(sameBytes(heal(0, 60), heal(0, 100)));
}

TEST(HealingSpots, FeatherAndOpacityShapeTheMix) {
    const Image dark = constantImage(80, 80, 0.1f, 0.1f, 0.1f);
    Image image = dark;
    // The strip covers columns 60 to 79, and the source disc spans 62 to 78, so the clone reads
    // nothing but bright pixels.
    for (int y = 0; y < 80; ++y)
        for (int x = 60; x < 80; ++x) image.mutablePixel(x, y)[0] = image.mutablePixel(x, y)[1] = image.mutablePixel(x, y)[2] = 0.9f;
    // Clone the bright strip's inside onto the dark middle, radius 8, fully feathered, half opacity.
    const Image out = Renderer::healSpots(image, {spotAt(0.3, 0.5, 0.1, 0.875, 0.5, true, 100, 50)});
    // Distances from the spot's centre (24, 40) to the centres of pixels (24, 40) and (28, 40).
    const double centre = std::hypot(0.5, 0.5), halfway = std::hypot(4.5, 0.5);
    // At full feather the weight falls in a straight line from the centre to zero at the radius.
    // Here 0.5 x (1 - 0.707 / 8) = 0.456, so the pixel becomes 0.1 + 0.8 x 0.456 = 0.465.
    EXPECT_NEAR(out.pixel(24, 40)[0], 0.1 + 0.8 * 0.5 * (1 - centre / 8), 1e-4);
    EXPECT_NEAR(out.pixel(28, 40)[0], 0.1 + 0.8 * 0.5 * (1 - halfway / 8), 1e-4);
    EXPECT_EQ(out.pixel(33, 40)[0], 0.1f);                                         // beyond the radius
}

TEST(HealingSpots, HealLaysTheSourceTextureOverTheDestinationsLight) {
    // Flat dark left; bright, striped right; the halves far apart compared with the spot's blur.
    const Image image = opaqueImage(256, 64, [](int x, int, int c) {
        // Each channel has its own level, so a heal that used one common brightness would show as
        // a colour shift.
        if (x < 128) return 0.15f + 0.02f * c;
        // Stripes of 0.75 and 0.45, two columns each: the mean is 0.6 and the relative deviation
        // 0.25.
        return 0.6f * (1.0f + 0.25f * float((x % 4) < 2 ? 1 : -1));
    });
    const Image out = Renderer::healSpots(image, {spotAt(0.25, 0.5, 8.0 / 256, 0.75, 0.5, false, 0, 100)});
    ASSERT_TRUE(allFinite(out));
    for (int c = 0; c < 3; ++c) {
        // The window lies well inside the disc of radius 8 around (64, 32), clear of its edge.
        const Stats s = channelStats(out, c, 60, 28, 68, 36);
        EXPECT_NEAR(s.mean, 0.15 + 0.02 * c, 0.01) << c;    // the destination's light
        EXPECT_NEAR(s.deviation / s.mean, 0.25, 0.03) << c; // the source's relative texture
    }
    // Clone brings the source's brightness instead.
    const Image cloned = Renderer::healSpots(image, {spotAt(0.25, 0.5, 8.0 / 256, 0.75, 0.5, true, 0, 100)});
    EXPECT_NEAR(channelStats(cloned, 1, 60, 28, 68, 36).mean, 0.6, 0.01);
}

TEST(HealingSpots, HealCarriesDetailOverAGaussianLowPassOfTwiceTheRadius) {
    // Against the exact maths: healed = source x (low(destination) + 0.003) / (low(source) + 0.003), with
    // low the edge-repeated Gaussian of standard deviation 2r, for a small and a large radius.
    const Image image = opaqueImage(200, 150, [](int x, int y, int c) {
        return float(0.4 + 0.002 * x + 0.15 * std::sin(0.05 * y + c) + 0.05 * std::sin(0.9 * x + 0.7 * y * (c + 1)));
    });
    for (double r : {2.0, 12.0}) {
        const Spot spot = spotAt(60.0 / 200, 70.0 / 150, r / 200, 130.0 / 200, 50.0 / 150, false);
        const Image out = Renderer::healSpots(image, {spot});
        // The reference blurs the whole image at standard deviation 2r, that is 4 and 24 pixels.
        const Image low = imaging::gaussianBlur(image, 2 * r);
        for (int y = 70 - int(r); y < 70 + int(r); ++y)
            for (int x = 60 - int(r); x < 60 + int(r); ++x) {
                if (!insideDisc(x, y, 60, 70, r)) continue;
                for (int c = 0; c < 3; ++c) {
                    // The source lies 70 columns right and 20 rows up, from (60, 70) to (130, 50).
                    const double expected = image.pixel(x + 70, y - 20)[c] * (low.pixel(x, y)[c] + 0.003) /
                                            (low.pixel(x + 70, y - 20)[c] + 0.003);
                    // The tolerance is relative, 0.4 percent of the expected value, so dark and
                    // bright pixels are held to the same accuracy.
                    ASSERT_NEAR(out.pixel(x, y)[c], expected, 0.004 * expected) << "r " << r << " at " << x << "," << y;
                }
            }
    }
}

TEST(HealingSpots, SourceOutsideTheImageRepeatsItsEdge) {
    const Image image = asymmetricImage(64, 48);
    // Source centre 10 pixels left of the image: a hard clone reads the first column for those pixels.
    const Image out = Renderer::healSpots(image, {spotAt(0.5, 0.5, 4.0 / 64, -10.0 / 64, 0.5, true)});
    // Column 32 maps to column -10, which is held at 0. The spot does not shift vertically, so
    // each row reads its own row.
    for (int y = 21; y < 27; ++y) EXPECT_EQ(out.pixel(32, y)[1], image.pixel(0, y)[1]) << y;
}

TEST(HealingSpots, SpotAtTheBorderIsCutToTheImage) {
    const Image image = asymmetricImage(64, 48);
    const Image out = Renderer::healSpots(image, {spotAt(0.0, 1.0, 8.0 / 64, 0.5, 0.5, true)});
    EXPECT_EQ(out.extent(), image.extent());
    // The spot is centred on the bottom left corner (0, 48) and its source on (32, 24), so pixel
    // (0, 47) reads (32, 23).
    EXPECT_EQ(out.pixel(0, 47)[0], image.pixel(32, 23)[0]);
    EXPECT_EQ(out.pixel(20, 20)[0], image.pixel(20, 20)[0]);
}

TEST(HealingSpots, LaterSpotsSeeEarlierOnes) {
    const Image image = opaqueImage(64, 32, [](int x, int, int) { return x < 32 ? 0.2f : 0.8f; });
    // First copy bright onto (16, 16), then copy (16, 16) onto (48, 16)... which now is bright too; so
    // instead copy it onto a dark place: (8, 8) from (16, 16).
    const Image out = Renderer::healSpots(image, {spotAt(0.25, 0.5, 3.0 / 64, 0.75, 0.5, true),
                                                  spotAt(0.125, 0.25, 2.0 / 64, 0.25, 0.5, true)});
    EXPECT_EQ(out.pixel(16, 16)[0], 0.8f);
    // Had the second spot read the untouched input, this pixel would still be 0.2.
    EXPECT_EQ(out.pixel(8, 8)[0], 0.8f);
}

TEST(HealingSpots, NegativeOrTinySourceLightNeverBlowsUpOrFlipsSign) {
    // Source areas whose low-pass is 0, -0.003 (where the bias would cancel), or clearly negative.
    for (float sourceValue : {0.0f, -0.003f, -0.5f, -20.0f}) {
        const Image image = opaqueImage(96, 48, [&](int x, int y, int) {
            if (x < 48) return 0.8f;
            // The small pattern takes some pixels just below zero even when sourceValue is 0.
            // Scaling those by a positive ratio would leave them negative, so the result needs a
            // lower limit of its own.
            return sourceValue + 0.001f * float((x + y) % 3 - 1);
        });
        const Image out = Renderer::healSpots(image, {spotAt(0.25, 0.5, 10.0 / 96, 0.75, 0.5, false)});
        ASSERT_TRUE(allFinite(out)) << sourceValue;
        // Covers the whole left half, so pixels outside the disc are checked too.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                for (int k = 0; k < 3; ++k) ASSERT_GE(out.pixel(x, y)[k], 0.0f) << sourceValue;
    }
}

TEST(HealingSpots, HostileListsStayBounded) {
    const Image image = asymmetricImage(48, 32);
    // A radius of a million photos, and thousands of whole-photo spots: both finish, finite.
    const Image huge = Renderer::healSpots(image, {spotAt(0.5, 0.5, 1e6, 0.2, 0.3, false, 30)});
    EXPECT_TRUE(allFinite(huge));
    // A radius of 0.6 x 48 = 28.8 pixels reaches the centre of the corner pixels, so each spot
    // covers the entire image.
    std::vector<Spot> many(20000, spotAt(0.5, 0.5, 0.6, 0.4, 0.45, false, 50, 80));
    const Image out = Renderer::healSpots(image, many);
    EXPECT_TRUE(allFinite(out));
    // The long list must still change the image; being dropped altogether would also have been
    // fast and finite.
    EXPECT_FALSE(sameBytes(out, image));
    std::vector<Spot> absurd(3, spotAt(1e300, -1e300, 0.2, 1e300, nan, false));
    EXPECT_TRUE(sameBytes(Renderer::healSpots(image, absurd), image));
}

TEST(HealingSpots, SameBytesWithAnyThreadCount) {
    const Image image = asymmetricImage(200, 150);
    // The first and third discs overlap, and the third also reads from an area it writes to, so
    // results that depended on how the work is shared out could differ here.
    const std::vector<Spot> spots = {spotAt(0.3, 0.4, 0.08, 0.6, 0.5, false, 30, 90),
                                     spotAt(0.7, 0.2, 0.03, 0.1, 0.9, true, 60, 100),
                                     spotAt(0.5, 0.5, 0.2, 0.45, 0.55, false, 0, 70)};
    const Image one = withThreads(1, [&] { return Renderer::healSpots(image, spots); });
    const Image many = withThreads(8, [&] { return Renderer::healSpots(image, spots); });
    EXPECT_TRUE(sameBytes(one, many));
}

} // namespace
} // namespace lumivale
