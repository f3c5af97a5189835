/*
 * Works on a single luminance plane. smoothBelow flattens its small variations, an unsharp step
 * then strengthens the detail that is left, and the difference between the final and the initial
 * plane is added back to the colour channels. Either step can be skipped; with both skipped, or
 * when the plane or the output comes out empty, the caller gets the input image back.
 */
#include "imaging/NoiseReduction.h"

#include "imaging/GaussianBlur.h"
#include "imaging/Luminance.h"
#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>

namespace lumivale::imaging {

namespace {

// Needs level > 0, because luminance differences are divided by it.
Image smoothBelow(const Image& luma, float level) {
    Image out = Image::uninitialized(luma.extent(), 1);
    if (out.isEmpty()) return {};
    float spatial[5][5];
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) spatial[dy + 2][dx + 2] = float(std::exp(-(dx * dx + dy * dy) / (2 * 1.44)));
    const float inverse = 1.0f / level;
    const int w = luma.width(), h = luma.height();
    parallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* rows[5];
            // Rows above the top or below the bottom repeat the edge row; the column clamp further
            // down does the same sideways.
            for (int k = 0; k < 5; ++k) rows[k] = luma.row(std::clamp(y + k - 2, 0, h - 1));
            float* d = out.mutableRow(y);
            for (int x = 0; x < w; ++x) {
                const float centre = rows[2][x];
                float sum = 0, weights = 0;
                for (int k = 0; k < 5; ++k)
                    for (int i = 0; i < 5; ++i) {
                        const float v = rows[k][std::clamp(x + i - 2, 0, w - 1)];
                        const float t = (v - centre) * inverse;
                        // With level 0.1, a neighbour 0.05 away gives t = 0.5 and u = 0.75, so its
                        // spatial weight is multiplied by 0.5625; from 0.1 away u is 0 and it
                        // drops out.
                        const float u = std::max(0.0f, 1.0f - t * t);
                        const float weight = spatial[k][i] * u * u;
                        sum += weight * v;
                        weights += weight;
                    }
                d[x] = sum / weights;  // the centre always weighs in, so weights > 0
            }
        }
    });
    return out;
}

} // namespace

Image noiseReduction(const Image& image, double noiseLevel, double sharpness) {
    const bool smooth = std::isfinite(noiseLevel) && noiseLevel > 0;
    const bool sharpen = std::isfinite(sharpness) && sharpness != 0;
    if (image.isEmpty() || (!smooth && !sharpen)) return image;
    const Image luma = luminancePlane(image);
    if (luma.isEmpty()) return image;
    // The cap keeps a huge noise level within float range.
    Image result = smooth ? smoothBelow(luma, float(std::min(noiseLevel, 1e30))) : luma;
    if (result.isEmpty()) return image;
    if (sharpen) {
        const Image blurred = gaussianBlur(result, 1.0);
        const float k = float(sharpness);
        Image sharp = Image::uninitialized(result.extent(), 1);
        if (sharp.isEmpty()) return image;
        parallelRows(result.height(), [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const float* r = result.row(y);
                const float* b = blurred.row(y);
                float* d = sharp.mutableRow(y);
                for (int x = 0; x < result.width(); ++x) d[x] = r[x] + k * (r[x] - b[x]);
            }
        });
        result = sharp;
    }
    // One channel is its own luminance, so the finished plane already is the answer.
    if (image.channels() == 1) return result;
    Image out = addToColourChannels(image, [&](int y) {
        return [before = luma.row(y), after = result.row(y)](int x) { return after[x] - before[x]; };
    });
    return out.isEmpty() ? image : out;
}

} // namespace lumivale::imaging
