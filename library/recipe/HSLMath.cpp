/*
 * Runs colours through the mixer, one at a time or as a sampled cube. adjust takes RGB to hue,
 * saturation and lightness, blends the sliders of the bands around that hue with bandWeights,
 * shifts the three values and returns to RGB through hueToRGB. cube calls adjust for each grid
 * point, so both give the same colours up to float rounding.
 */
#include "recipe/HSLMath.h"

#include "recipe/HSL.h"

#include <algorithm>
#include <cmath>

namespace lumivale::HSLMath {

namespace {

// A band's slider value; lists set in code may be shorter than the eight bands.
double band(const std::vector<double>& list, int index) {
    return std::size_t(index) < list.size() ? list[std::size_t(index)] : 0.0;
}

} // namespace

std::array<double, 8> bandWeights(double hue) {
    std::array<double, 8> weights{};
    // An infinite or NaN hue gets no weight in any band.
    if (!std::isfinite(hue)) return weights;
    hue = std::fmod(hue, 360.0);
    if (hue < 0) hue += 360.0;
    if (hue >= 360.0) hue = 0; // fmod of a tiny negative can round up to 360
    const auto& centres = HSL::bandHues();
    for (int j = 0; j < 8; ++j) {
        const double e = centres[std::size_t(j)];
        const double d = j == 7 ? 360.0 : centres[std::size_t(j) + 1];
        // Hue 340 falls between the last centre, 320, and 360, so g is 0.5 and index 8 wraps to 0:
        // Magenta and Red get half each.
        if (hue >= e && hue < d) {
            const double g = (hue - e) / (d - e);
            weights[std::size_t(j)] = 1 - g;
            weights[std::size_t((j + 1) % 8)] += g;
            break;
        }
    }
    return weights;
}

double hueToRGB(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 1.0 / 2) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

RGB adjust(double r, double g, double b, const std::vector<double>& hue,
           const std::vector<double>& saturation, const std::vector<double>& luminance) {
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double chroma = max - min;
    // Besides keeping greys, this guards the divisions below, where chroma is zero for any grey
    // and the saturation divisor for black or white.
    if (chroma <= 1e-5) return {r, g, b};
    const double l = (max + min) / 2;
    const double s = l > 0.5 ? chroma / (2 - max - min) : chroma / (max + min);
    double h;
    // Adding 6 keeps the hue from going negative: 1, 0, 0.5 gives 60 * 5.5 = 330.
    if (r == max)
        h = 60 * ((g - b) / chroma + (g < b ? 6 : 0));
    else if (g == max)
        h = 60 * ((b - r) / chroma + 2);
    else
        h = 60 * ((r - g) / chroma + 4);

    const std::array<double, 8> w = bandWeights(h);
    double sumH = 0, sumS = 0, sumL = 0;
    for (int j = 0; j < 8; ++j) {
        if (w[std::size_t(j)] <= 0) continue;
        sumH += w[std::size_t(j)] * band(hue, j);
        sumS += w[std::size_t(j)] * band(saturation, j);
        sumL += w[std::size_t(j)] * band(luminance, j);
    }
    // Weakly saturated colours move less, greys not at all.
    const double v = std::min(2.5 * s, 1.0);
    // A slider at 100 turns the hue by 30 degrees at full weight; pure red at -100 lands on -30,
    // wrapped to 330.
    double h2 = std::fmod(h + sumH / 100 * 30 * v, 360.0);
    if (h2 < 0) h2 += 360;
    // The shift shrinks to half towards black and white: with sumL 100 and v 1, lightness 0.5
    // rises by 0.3 but 0.9 by 0.18.
    const double l2 = l + (1 - 0.5 * std::abs(2 * l - 1)) * (sumL / 100 * 0.3 * v);
    const double s2 = std::clamp((sumS / 100 * v + 1) * s, 0.0, 1.0);
    if (l2 <= 0) return {0, 0, 0};
    if (l2 > 1) return {1, 1, 1};
    const double q = l2 < 0.5 ? l2 * (1 + s2) : l2 + s2 - l2 * s2;
    const double p = 2 * l2 - q;
    const double t = h2 / 360;
    return {hueToRGB(p, q, t + 1.0 / 3), hueToRGB(p, q, t), hueToRGB(p, q, t - 1.0 / 3)};
}

QByteArray cube(const std::vector<double>& hue, const std::vector<double>& saturation,
                const std::vector<double>& luminance, int n) {
    // A size of 1 would divide by zero in step; 256 already takes 256 MiB.
    if (n < 2 || n > 256) return QByteArray();
    const std::size_t entries = std::size_t(n) * n * n;
    QByteArray bytes(qsizetype(entries * 4 * sizeof(float)), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(bytes.data());
    const double step = 1.0 / (n - 1);
    for (int bi = 0; bi < n; ++bi)
        for (int gi = 0; gi < n; ++gi)
            for (int ri = 0; ri < n; ++ri) {
                const RGB c = adjust(ri * step, gi * step, bi * step, hue, saturation, luminance);
                *out++ = float(c.r);
                *out++ = float(c.g);
                *out++ = float(c.b);
                *out++ = 1.0f;
            }
    return bytes;
}

} // namespace lumivale::HSLMath
