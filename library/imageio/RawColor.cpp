/*
 * Converts between colour temperature with tint and chromaticity, and between chromaticity and a
 * camera's neutral colour, with the small matrix helpers this needs. whiteOf and temperatureOf
 * walk the same table of isotemperature lines in opposite directions, so their interpolation and
 * tint scale have to stay in step. neutralOf and chromaticityOfNeutral are a similar pair around
 * one camera matrix, and gainsOf turns a neutral into channel multipliers.
 */
#include "imageio/RawColor.h"

#include <algorithm>
#include <cmath>

namespace lumivale::RawColor {

namespace {

// Robertson's isotemperature lines: reciprocal megakelvin, u, v of the locus point, and the slope of
// the isotemperature line (Wyszecki and Stiles).
struct Line {
    double r, u, v, t;
};
constexpr Line lines[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45}};

// Tint units per unit of distance in the u, v plane. The sign makes positive tint move towards
// smaller u and larger v: tint 30 is an offset of -0.01 along a line whose slope is negative.
constexpr double tintScale = -3000.0;

} // namespace

Chromaticity whiteOf(double kelvin, double tint) {
    if (!std::isfinite(kelvin) || kelvin <= 0) kelvin = 6500;
    if (!std::isfinite(tint)) tint = 0;
    // The table ends at 600, so temperatures below about 1667 K are treated as 1667 K.
    const double r = std::clamp(1.0e6 / kelvin, 0.0, 600.0);
    const double offset = tint / tintScale;
    double u = 0, v = 0;
    for (int i = 0; i < 30; ++i) {
        if (r < lines[i + 1].r || i == 29) {
            // f is the weight of line i. For 5000 K, r is 200, the search stops at the pair 200
            // and 225, and f = 1 gives u = 0.21142, v = 0.32312, which is x = 0.3451, y = 0.3516
            // at tint 0.
            const double f = (lines[i + 1].r - r) / (lines[i + 1].r - lines[i].r);
            u = lines[i].u * f + lines[i + 1].u * (1 - f);
            v = lines[i].v * f + lines[i + 1].v * (1 - f);
            double u1 = 1, v1 = lines[i].t;
            const double l1 = std::hypot(u1, v1);
            u1 /= l1;
            v1 /= l1;
            double u2 = 1, v2 = lines[i + 1].t;
            const double l2 = std::hypot(u2, v2);
            u2 /= l2;
            v2 /= l2;
            // Blending two unit vectors gives a slightly shorter one, so it is normalised again;
            // otherwise the same tint would move the white by varying distances between lines.
            double u3 = u1 * f + u2 * (1 - f), v3 = v1 * f + v2 * (1 - f);
            const double l3 = std::hypot(u3, v3);
            u += u3 / l3 * offset;
            v += v3 / l3 * offset;
            break;
        }
    }
    const double d = u - 4 * v + 2;
    return {1.5 * u / d, v / d};
}

void temperatureOf(Chromaticity white, double& kelvin, double& tint) {
    const double d = -2 * white.x + 12 * white.y + 3;
    const double u = 4 * white.x / d, v = 6 * white.y / d;
    double lastDt = 0, lastDu = 0, lastDv = 0;
    kelvin = 6500;
    tint = 0;
    for (int i = 1; i <= 30; ++i) {
        double du = 1, dv = lines[i].t;
        const double len = std::hypot(du, dv);
        du /= len;
        dv /= len;
        double uu = u - lines[i].u, vv = v - lines[i].v;
        // Signed distance of the point from line i, positive while the point lies on the side of
        // higher reciprocal temperature. The first value that is not positive means the point lies
        // between lines i - 1 and i.
        double dt = -uu * dv + vv * du;
        if (dt <= 0 || i == 30) {
            // A point still beyond the last line is pinned to it, giving about 1667 K. At the
            // other end, i == 1 sets f to 0, so the result never exceeds 100,000 K.
            if (dt > 0) dt = 0;
            dt = -dt;
            // Here f weighs the previous line. With distances 3 before and 1 after, between 200
            // and 225, f = 0.25, so r = 218.75 and the temperature is about 4571 K.
            const double f = i == 1 ? 0.0 : dt / (lastDt + dt);
            kelvin = 1.0e6 / std::max(1e-9, lines[i - 1].r * f + lines[i].r * (1 - f));
            uu = u - (lines[i - 1].u * f + lines[i].u * (1 - f));
            vv = v - (lines[i - 1].v * f + lines[i].v * (1 - f));
            du = du * (1 - f) + lastDu * f;
            dv = dv * (1 - f) + lastDv * f;
            const double l = std::hypot(du, dv);
            du /= l;
            dv /= l;
            tint = (uu * du + vv * dv) * tintScale;
            return;
        }
        lastDt = dt;
        lastDu = du;
        lastDv = dv;
    }
}

// Matrices are row-major, and the product applies b first, then a.
Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
    return m;
}

Vec3 apply(const Mat3& m, const Vec3& v) {
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Divides the cofactors by the determinant. A singular or non-finite matrix gives the identity, so
// callers get no infinities but also no sign that the inversion failed.
Mat3 inverse(const Mat3& m) {
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double det = a * A + b * B + c * C;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return {A / det,  -(b * i - c * h) / det, (b * f - c * e) / det,
            B / det,  (a * i - c * g) / det,  -(a * f - c * d) / det,
            C / det,  -(a * h - b * g) / det, (a * e - b * d) / det};
}

// Takes linear sRGB to XYZ with a D65 white: each row's sum is one component of white, about
// (0.9505, 1, 1.0888).
const Mat3& xyzFromSrgb() {
    static const Mat3 m{0.4124564, 0.3575761, 0.1804375, 0.2126729, 0.7151522,
                        0.0721750, 0.0193339, 0.1191920, 0.9503041};
    return m;
}

// Scales the white to Y = 1 before applying the matrix; the floor on y prevents a division by
// zero.
Vec3 neutralOf(const Mat3& cameraFromXyz, Chromaticity white) {
    const double y = std::max(1e-6, white.y);
    return RawColor::apply(cameraFromXyz, {white.x / y, 1.0, (1 - white.x - white.y) / y});
}

Chromaticity chromaticityOfNeutral(const Mat3& cameraFromXyz, const Vec3& neutral) {
    const Vec3 xyz = RawColor::apply(inverse(cameraFromXyz), neutral);
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // Written as a negation so that a NaN sum also takes the default.
    if (!(sum > 1e-12)) return {};
    return {xyz[0] / sum, xyz[1] / sum};
}

// Divides by the least gain so that no channel is scaled below 1: a neutral of (0.4, 0.8, 0.5)
// gives 2.5, 1.25, 2 and then 2, 1, 1.6. A channel at or near zero, or negative, starts from 1
// instead of a huge or negative gain.
Vec3 gainsOf(const Vec3& neutral) {
    Vec3 gains{1, 1, 1};
    for (int c = 0; c < 3; ++c) gains[c] = neutral[c] > 1e-9 ? 1.0 / neutral[c] : 1.0;
    const double least = std::min({gains[0], gains[1], gains[2]});
    for (double& g : gains) g /= least;
    return gains;
}

} // namespace lumivale::RawColor
