/*
 * Sharpens the luminance of a four-channel image and can confine the effect to edges.
 * applySharpening works in a fixed order: the main pass, then limitHalos for low detail or a
 * second, finer pass for high detail, and last a blend with the input through edgeMask. Radii
 * follow the resolution scale, so a reduced render is sharpened in proportion. A step that yields
 * an empty image is passed over and the result so far is kept.
 */
#include "render/Sharpening.h"

#include "imaging/ColorCurves.h"
#include "imaging/Luminance.h"
#include "imaging/Morphology.h"
#include "imaging/Parallel.h"
#include "imaging/Sharpen.h"
#include "render/BlendThroughMask.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::Renderer {

namespace {

// Each colour channel of sharp pulled by k towards the range [lo, hi] of the same channel.
Image limitHalos(const Image& sharp, const Image& lo, const Image& hi, float k) {
    if (lo.extent() != sharp.extent() || hi.extent() != sharp.extent()) return sharp;
    Image out = Image::uninitialized(sharp.extent(), 4);
    if (out.isEmpty()) return sharp;
    const std::size_t rowFloats = sharp.floatsPerRow();
    float* outData = out.mutableData();
    imaging::parallelRows(sharp.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = sharp.row(y);
            const float* l = lo.row(y);
            const float* h = hi.row(y);
            float* d = outData + rowFloats * std::size_t(y);
            for (std::size_t i = 0; i < rowFloats; i += 4) {
                for (std::size_t c = i; c < i + 3; ++c) {
                    const float held = std::min(std::max(s[c], l[c]), h[c]);
                    d[c] = k * held + (1 - k) * s[c];  // exactly `held` at k = 1
                }
                d[i + 3] = s[i + 3];
            }
        }
    });
    return out;
}

// Where the sharpening may show: 1 along edges, 0 in flat areas.
Image edgeMask(const Image& pre, double masking) {
    // Tied to the longer side so that the mask follows the same features at any render size; 4000
    // pixels give s = 6.
    const double s = std::max(pre.width(), pre.height()) * 0.0015;
    const Image edge = imaging::localLuminanceDifference(pre, 2 * s, s);
    if (edge.isEmpty()) return {};

    const double strength = std::min(masking, 1e4) / 100 * 0.06;
    std::vector<float> table(1024);
    for (int i = 0; i < 1024; ++i) {
        // A smooth ramp over the edge strength. Masking 100 gives strength 0.06, so the mask is 0
        // up to 0.03 and reaches 1 at 0.092; the added 0.002 keeps the divisor above 0 for tiny
        // masking.
        const double t = std::clamp((i / 1023.0 - 0.5 * strength) / (strength + 0.002), 0.0, 1.0);
        table[std::size_t(i)] = float(std::clamp(3 * t * t - 2 * t * t * t, 0.0, 1.0));
    }
    return imaging::applyCurves(edge, ColorCurves::grey(table));
}

} // namespace

Image applySharpening(const Image& pre, const Detail& detail, double resolutionScale) {
    if (!(detail.sharpen > 0) || pre.isEmpty() || pre.channels() != 4) return pre;
    const double amount = std::min(detail.sharpen, 1e4) / 100;
    // The negated comparison sends a radius that is not a number to 0.5 as well.
    const double r = !(detail.sharpenRadius > 0.5) ? 0.5 : std::min(detail.sharpenRadius, 3.0);
    const double scale = std::isfinite(resolutionScale) && resolutionScale > 0 ? std::min(resolutionScale, 1.0) : 1.0;
    const double radius = 1.6 * r * scale;

    Image sharp = imaging::sharpenLuminance(pre, std::max(0.05, radius), 1.2 * amount);
    if (sharp.isEmpty()) sharp = pre;

    const double d = std::isnan(detail.sharpenDetail) ? 25.0 : detail.sharpenDetail;
    if (d < 24.5) {
        // Detail 15 gives k = 0.4, so a sharpened 0.9 over a local maximum of 0.8 comes down to
        // 0.86. Between 24.5 and 25.5 neither branch runs.
        const float k = d <= 0 ? 1.0f : float((25 - d) / 25);
        const Image lo = imaging::morphologyMinimum(pre, std::max(0.6, radius));
        const Image hi = imaging::morphologyMaximum(pre, std::max(0.6, radius));
        sharp = limitHalos(sharp, lo, hi, k);
    } else if (d > 25.5) {
        const double extra = std::min(d, 100.0);
        // Works on the already sharpened image with less than half the first radius. Its strength
        // grows from 0 at detail 25 to the full amount at 100; detail 70 gives 0.6 of it.
        const Image finer = imaging::sharpenLuminance(sharp, std::max(0.05, 0.7 * r * scale), amount * (extra - 25) / 75);
        if (!finer.isEmpty()) sharp = finer;
    }

    if (detail.sharpenMasking > 0) {
        // Edges are measured on the input, so halos made by the sharpening do not count as edges.
        const Image mask = edgeMask(pre, detail.sharpenMasking);
        if (!mask.isEmpty()) return blendThroughMask(sharp, pre, mask);
    }
    return sharp;
}

} // namespace lumivale::Renderer
