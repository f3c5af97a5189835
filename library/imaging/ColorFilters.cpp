/*
 * Implements per-pixel colour adjustments and the Lab colour difference, all on working-space
 * values. Most filters settle their parameters once, guarding against NaN or infinity where
 * needed, and then hand a small function to mapPixels. Hue and temperature changes are first
 * reduced to a single 3 x 3 matrix, so they share one pixel path. The difference filters instead
 * write a new one-channel plane over parallel row bands, converting pixels to Lab and comparing
 * them with deltaE94.
 */
#include "imaging/ColorFilters.h"

#include "imaging/Parallel.h"

#include <numbers>

namespace lumivale::imaging {

namespace {

Image mapMatrix(const Image& image, const Matrix3& m) {
    return mapPixels(image, [&](float* px) { m.apply(px[0], px[1], px[2]); });
}

// CIE 1960 uv of the Planckian locus (Krystek's rational approximation, 1000 .. 15000 K and smooth beyond).
void planckianUV(double t, double& u, double& v) {
    u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) / (1 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
    v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) / (1 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
}

// XYZ (Y = 1) of the white point of a neutral.
std::array<double, 3> whiteXYZ(const Neutral& n) {
    // NaN is tested first because std::clamp would let it through; infinities simply land on a
    // limit.
    const double t = std::isnan(n.temperature) ? 6500.0 : std::clamp(n.temperature, 1000.0, 25000.0);
    const double tint = std::isnan(n.tint) ? 0.0 : std::clamp(n.tint, -150.0, 150.0);
    double u, v, u1, v1;
    planckianUV(t, u, v);
    // A second point 1 K further along gives the direction of the locus by finite difference. Only
    // the direction matters, since the length is divided out below.
    planckianUV(t + 1.0, u1, v1);
    // Unit normal of the locus pointing to larger v (green).
    double nu = v1 - v, nv = -(u1 - u);
    const double len = std::hypot(nu, nv);
    nu /= len;
    nv /= len;
    // A curve has two opposite normals; choosing the one with positive nv makes a positive tint
    // raise v at every temperature.
    if (nv < 0) {
        nu = -nu;
        nv = -nv;
    }
    u += nu * tint / 3000.0;
    v += nv * tint / 3000.0;
    // CIE 1960 uv back to xy chromaticity: u = 0.1978, v = 0.3122 gives d = 1.898, so x is about
    // 0.3127 and y about 0.3290.
    const double d = 2 * u - 8 * v + 4;
    const double x = 3 * u / d, y = 2 * v / d;
    return {x / y, 1.0, (1 - x - y) / y};
}

// The cube root and the straight line meet at t = e, where both give 24/116, so the curve has no
// jump. The line also covers zero and negative inputs.
float labF(float t) {
    constexpr float e = 216.0f / 24389.0f;
    return t > e ? std::cbrt(t) : t * (24389.0f / 27.0f / 116.0f) + 16.0f / 116.0f;
}

} // namespace

Image exposureAdjust(const Image& image, double ev) {
    const float k = exposureGain(ev);
    return mapPixels(image, [k](float* px) {
        px[0] *= k;
        px[1] *= k;
        px[2] *= k;
    });
}

Image colorMatrix(const Image& image, const ColorMatrix& matrix) {
    return mapPixels(image, [&](float* px) { matrix.apply(px); });
}

Image colorControls(const Image& image, const ColorControls& controls) {
    return mapPixels(image, [&](float* px) { controls.apply(px); });
}

Image vibrance(const Image& image, double amount) {
    // An infinite amount counts as neutral here; it does not reach the -1 .. 1 clamp in
    // Vibrance::apply.
    const Vibrance v{std::isfinite(amount) ? float(amount) : 0.0f};
    return mapPixels(image, [&](float* px) { v.apply(px); });
}

Image applyMatrix(const Image& image, const Matrix3& matrix) { return mapMatrix(image, matrix); }

Image gammaAdjust(const Image& image, double power) {
    if (!std::isfinite(power) || !(power > 0)) return image;
    const float p = float(power);
    return mapPixels(image, [p](float* px) {
        // std::pow of a negative base with a fractional exponent is NaN, so the magnitude is
        // raised and the sign put back: with p = 2, -0.5 becomes -0.25.
        for (int c = 0; c < 3; ++c) px[c] = std::copysign(std::pow(std::fabs(px[c]), p), px[c]);
    });
}

Image colorClamp(const Image& image, const std::array<float, 4>& lo, const std::array<float, 4>& hi) {
    return mapPixels(image, [&](float* px) {
        // The upper limit is applied last, so it wins for ordinary values if lo exceeds hi.
        for (int c = 0; c < 4; ++c) px[c] = std::isnan(px[c]) ? lo[c] : std::min(std::max(px[c], lo[c]), hi[c]);
    });
}

Image colorInvert(const Image& image) {
    return mapPixels(image, [](float* px) {
        for (int c = 0; c < 3; ++c) px[c] = 1.0f - px[c];
    });
}

Image minimumComponent(const Image& image) {
    return mapPixels(image, [](float* px) { px[0] = px[1] = px[2] = std::min({px[0], px[1], px[2]}); });
}

Image maximumComponent(const Image& image) {
    return mapPixels(image, [](float* px) { px[0] = px[1] = px[2] = std::max({px[0], px[1], px[2]}); });
}

Matrix3 hueRotation(double radians) {
    if (!std::isfinite(radians)) return Matrix3{};
    // In each row of the matrix below the constant terms sum to 1 and the c and s terms cancel,
    // which is what fixes greys. An edit to one coefficient must be balanced within its row.
    const double c = std::cos(radians), s = std::sin(radians);
    const double lr = 0.2126, lg = 0.7152, lb = 0.0722;
    // The W3C hue-rotate matrix with Rec.709 weights: greys are fixed and luminance is kept.
    const double m[9] = {lr + c * (1 - lr) - s * lr,         lg - c * lg - s * lg,       lb - c * lb + s * (1 - lb),
                         lr - c * lr + s * 0.143,            lg + c * (1 - lg) + s * 0.140, lb - c * lb - s * 0.283,
                         lr - c * lr - s * (1 - lr),         lg - c * lg + s * lg,       lb + c * (1 - lb) + s * lb};
    Matrix3 out;
    for (int i = 0; i < 9; ++i) out.m[i] = float(m[i]);
    return out;
}

Image hueAdjust(const Image& image, double radians) { return mapMatrix(image, hueRotation(radians)); }

Matrix3 temperatureAndTintMatrix(const Neutral& neutral, const Neutral& target) {
    static const double bradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};
    Matrix3 toCone, scale;
    for (int i = 0; i < 9; ++i) toCone.m[i] = float(bradford[i]);
    const auto from = whiteXYZ(neutral), to = whiteXYZ(target);
    for (int i = 0; i < 3; ++i) {
        // Both whites are taken to Bradford cone responses, and their ratio is the gain for that
        // cone. Index 4 * i is the diagonal of the row-major matrix, so the cones are scaled
        // independently.
        double coneFrom = 0, coneTo = 0;
        for (int k = 0; k < 3; ++k) {
            coneFrom += bradford[3 * i + k] * from[k];
            coneTo += bradford[3 * i + k] * to[k];
        }
        scale.m[4 * i] = float(coneTo / coneFrom);
    }
    // Applied from right to left: linear sRGB to XYZ, to cones, scaled, then back the same way.
    // Equal neutrals make the gains 1, leaving the identity up to float rounding.
    return xyzToLinearSRGB() * toCone.inverted() * scale * toCone * linearSRGBToXYZ();
}

Image temperatureAndTint(const Image& image, const Neutral& neutral, const Neutral& target) {
    return mapMatrix(image, temperatureAndTintMatrix(neutral, target));
}

std::array<float, 3> linearSRGBToLab(float r, float g, float b) {
    float x = r, y = g, z = b;
    linearSRGBToXYZ().apply(x, y, z);
    // Dividing by the D65 white makes a neutral give equal fx, fy and fz, hence a and b near 0; y
    // needs no division because the white has Y = 1.
    const float fx = labF(x / 0.95047f), fy = labF(y), fz = labF(z / 1.08883f);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

float deltaE94(const std::array<float, 3>& lab, const std::array<float, 3>& ref) {
    const float dl = lab[0] - ref[0], da = lab[1] - ref[1], db = lab[2] - ref[2];
    const float c1 = std::hypot(lab[1], lab[2]), cRef = std::hypot(ref[1], ref[2]);
    const float dc = c1 - cRef;
    // The squared hue difference is what remains of the a, b distance after the chroma part;
    // rounding can push it just below zero, which would upset the square root.
    const float dh2 = std::max(0.0f, da * da + db * db - dc * dc);
    // The weights use only the reference chroma, so swapping the arguments changes the result:
    // (50, 3, 4) against (50, 0, 0) gives 5, the reverse gives 5 / 1.225, about 4.08.
    const float sc = 1 + 0.045f * cRef, sh = 1 + 0.015f * cRef;
    return std::sqrt(dl * dl + (dc / sc) * (dc / sc) + dh2 / (sh * sh));
}

Image labDeltaE(const Image& image, const std::array<float, 3>& referenceRGB) {
    if (image.isEmpty()) return {};
    const auto ref = linearSRGBToLab(referenceRGB[0], referenceRGB[1], referenceRGB[2]);
    // The plane starts without defined contents, so the loops must write every pixel of every row.
    Image out = Image::uninitialized(image.extent(), 1);
    if (out.isEmpty()) return {};
    const int c = image.channels();
    parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = image.row(y);
            float* d = out.mutableRow(y);
            for (int x = 0; x < image.width(); ++x) {
                const float* p = s + std::size_t(x) * c;
                d[x] = c == 4 ? deltaE94(linearSRGBToLab(p[0], p[1], p[2]), ref)
                              : deltaE94(linearSRGBToLab(p[0], p[0], p[0]), ref);
            }
        }
    });
    return out;
}

Image labDeltaE(const Image& image, const Image& reference) {
    if (image.isEmpty()) return {};
    Image out = Image::uninitialized(image.extent(), 1);
    if (out.isEmpty()) return {};
    const Extent& e = image.extent();
    const Extent& re = reference.extent();
    const int c = image.channels(), rc = reference.channels();
    parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float* d = out.mutableRow(y);
            for (int x = 0; x < e.width; ++x) {
                const float* p = image.pixel(x, y);
                const auto lab = c == 4 ? linearSRGBToLab(p[0], p[1], p[2]) : linearSRGBToLab(p[0], p[0], p[0]);
                // All zeros is also the Lab value of black, so a pixel with no counterpart needs
                // no conversion.
                std::array<float, 3> ref = {0, 0, 0};
                // Positions are matched on the shared plane, not by row and column: with e.x = 10
                // and re.x = 4, column 0 reads reference column 6. The 64-bit arithmetic keeps
                // distant extents from overflowing, and the range test must precede the narrowing
                // to int.
                const long long rx = (long long)e.x + x - re.x, ry = (long long)e.y + y - re.y;
                if (!reference.isEmpty() && rx >= 0 && ry >= 0 && rx < re.width && ry < re.height) {
                    const float* q = reference.pixel(int(rx), int(ry));
                    ref = rc == 4 ? linearSRGBToLab(q[0], q[1], q[2]) : linearSRGBToLab(q[0], q[0], q[0]);
                }
                d[x] = deltaE94(lab, ref);
            }
        }
    });
    return out;
}

} // namespace lumivale::imaging
