#pragma once

#include <array>
#include <cmath>

namespace lumivale::RawColor {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>; // row-major

struct Chromaticity {
    double x = 0.3127;
    double y = 0.3290;
};

// White balance as temperature and tint, the way raw converters have long expressed it: the colour
// temperature (Kelvin) of the nearest point of the Planckian locus in the CIE 1960 (u, v) diagram, found
// by Robertson's isotemperature lines, and the tint as the signed distance from the locus along that
// line, scaled by -3000 (so positive tint is magenta, negative green). Temperatures are held to the
// table's 1667 K to infinity; the two functions are inverses of each other.
Chromaticity whiteOf(double kelvin, double tint);
void temperatureOf(Chromaticity white, double& kelvin, double& tint);

// The camera's response (camera RGB) to a white of chromaticity `white` and luminance 1, through its
// XYZ-to-camera matrix; and back from a camera neutral to its chromaticity.
Vec3 neutralOf(const Mat3& cameraFromXyz, Chromaticity white);
Chromaticity chromaticityOfNeutral(const Mat3& cameraFromXyz, const Vec3& neutral);

// White-balance gains for a camera neutral: 1 / neutral, scaled so the smallest gain is 1 (a channel
// is then never pushed past the sensor's clipping point before the others).
Vec3 gainsOf(const Vec3& neutral);

Mat3 multiply(const Mat3& a, const Mat3& b);
Vec3 apply(const Mat3& m, const Vec3& v);
// None-safe inverse: a singular matrix gives the identity.
Mat3 inverse(const Mat3& m);

// sRGB (D65) linear to XYZ.
const Mat3& xyzFromSrgb();

// The decoder's base tone response ("boost"), applied per channel to linear values after exposure:
// boost 0 is the identity, boost 1 the full curve x(1 + a)/(1 + a x) with a = 1, which lifts the mid
// tones by about three quarters of a stop and rolls highlights off smoothly (1 stays 1; nothing ever
// exceeds 2). Negative values mirror positive ones; strictly rising for every boost in 0..1. Inline, so
// that the decoder's per-pixel loop vectorises.
inline float boostCurve(float x, float boost) {
    const float a = std::fabs(x);
    const float curved = a * 2.0f / (1.0f + a);
    return std::copysign((1.0f - boost) * a + boost * curved, x);
}

// The full curve (boost 1) of a linear value times `gain`, from the curve's output y for the value alone:
// with y = 2a / (1 + a), 2ga / (1 + ga) = 2gy / (2 + (g - 1)|y|). Lets a decode at another exposure
// come from this one's output without decoding again. The denominator stays above 0 for any gain above 0.
inline float boostCurveTimes(float y, float gain) {
    return 2.0f * gain * y / (2.0f + (gain - 1.0f) * std::fabs(y));
}

} // namespace lumivale::RawColor
