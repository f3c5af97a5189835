#include "render/GuidedFilter.h"

#include "imaging/GaussianBlur.h"
#include "imaging/Parallel.h"
#include "render/MaskPlanes.h"

#include <algorithm>
#include <cmath>

namespace lumivale::Renderer {

Image guidedFilter(const Image& input, const Image& guide, double radius, double epsilon) {
    const Extent e = input.extent();
    if (input.isEmpty() || e.width <= 2 || e.height <= 2) return input;
    const double r = std::isfinite(radius) ? std::max(0.5, radius) : 0.5;
    const float eps = std::isfinite(epsilon) ? float(epsilon) : 0.0f;
    const Image p = MaskPlanes::redPlane(input);
    const Image g = MaskPlanes::redPlaneOver(guide, e);
    if (p.isEmpty() || g.isEmpty()) return input;

    // The four means that A needs come from one blur of the packed planes (I, p, I p, I I).
    Image packed = Image::uninitialized(e, 4);
    if (packed.isEmpty()) return input;
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* gi = g.row(y);
            const float* pi = p.row(y);
            float* out = packed.mutableRow(y);
            for (int x = 0; x < e.width; ++x) {
                out[4 * x] = gi[x];
                out[4 * x + 1] = pi[x];
                out[4 * x + 2] = gi[x] * pi[x];
                out[4 * x + 3] = gi[x] * gi[x];
            }
        }
    });
    const Image means = imaging::gaussianBlur(packed, r);

    Image coefficients = Image::uninitialized(e, 4);
    if (coefficients.isEmpty()) return input;
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* m = means.row(y);
            float* out = coefficients.mutableRow(y);
            for (int x = 0; x < e.width; ++x) {
                const float mI = m[4 * x], mP = m[4 * x + 1], mIP = m[4 * x + 2], mII = m[4 * x + 3];
                const float variance = std::max(mII - mI * mI, 0.0f);
                const float a = (mIP - mI * mP) / (variance + eps);
                const float b = mP - a * mI;
                out[4 * x] = a;
                out[4 * x + 1] = b;
                out[4 * x + 2] = 0;
                out[4 * x + 3] = 0;
            }
        }
    });
    const Image meanCoefficients = imaging::gaussianBlur(coefficients, r);

    Image result = Image::uninitialized(e, 1);
    if (result.isEmpty()) return input;
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* m = meanCoefficients.row(y);
            const float* gi = g.row(y);
            float* out = result.mutableRow(y);
            for (int x = 0; x < e.width; ++x) out[x] = m[4 * x] * gi[x] + m[4 * x + 1];
        }
    });
    return result;
}

} // namespace lumivale::Renderer
