/*
 * Applies two per-pixel gains to a frame. The vignette turns the distance from the centre into a
 * mask and multiplies colour by 1 + mask x (gain - 1); the grain multiplies by 1 + a value read
 * from one or two prebuilt noise layers. Both write into a new image in parallel bands of rows,
 * which share only tables finished beforehand, and both copy a fourth channel unchanged.
 */
#include "render/VignetteGrain.h"

#include "imaging/ColorCurves.h"
#include "imaging/ColorFilters.h"
#include "imaging/GaussianBlur.h"
#include "imaging/NoiseField.h"
#include "imaging/Parallel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::Renderer {

namespace {

// A slider share 0..1 of a 0..100 value; NaN counts as 0.
double share(double value) {
    // The negated comparison matters: NaN fails value > 0 and so ends here, while value <= 0 would
    // let it through.
    if (!(value > 0)) return 0.0;
    return std::min(value, 100.0) / 100.0;
}

// The curve that holds the darkening back on bright parts: 1 up to a gamma-encoded luminance of 0.35,
// a smoothstep down to 1 - h at 0.9 and beyond.
ColorCurves highlightProtection(double h) {
    std::vector<float> values(1024);
    for (int i = 0; i < 1024; ++i) {
        const double x = i / 1023.0;
        // At x = 1 the quotient is 0.65 / 0.55 = 1.18, so the clamp is what holds the top of the
        // curve at its end value.
        const double t = std::clamp((std::pow(x, 0.45454545) - 0.35) / 0.55, 0.0, 1.0);
        const double s = t * t * (3 - 2 * t);
        // h may be above 1, and the clamp then stops the entry at 0: with h = 2 it is already 0
        // from s = 0.5 on.
        values[std::size_t(i)] = float(std::clamp(1 - s * h, 0.0, 1.0));
    }
    return ColorCurves::grey(values, ColorSpace::linearSRGB);
}

// The seed of the grain's random field; fixed, so the grain never changes between renders.
constexpr std::uint64_t grainSeed = 0x6772'6169'6eULL;

// One layer of grain: amplitude x (field - 0.5), where the field is the random field shifted by `shift`
// pixels and magnified by `magnify` about the plane's origin, read bilinearly at each pixel centre of the
// extent. The field values it needs are made once, up front.
class GrainLayer {
public:
    // The extent must not be empty, since front() and back() are read below, and magnify must be
    // positive.
    GrainLayer(const Extent& e, double magnify, double shift, float amplitude) : amplitude_(amplitude) {
        col_.resize(std::size_t(e.width));
        colT_.resize(std::size_t(e.width));
        row_.resize(std::size_t(e.height));
        rowT_.resize(std::size_t(e.height));
        const auto index = [&](int pixel, std::vector<int>& idx, std::vector<float>& frac, int i) {
            // With magnify 2 and shift 0, pixel 0 maps to 0.5 / 2 - 0.5 = -0.25, which gives index
            // -1 and fraction 0.75. A plain cast would truncate to 0 and leave a negative
            // fraction, hence the floor.
            const double u = (double(pixel) + 0.5) / magnify - 0.5 - shift;
            const double f = std::floor(u);
            idx[std::size_t(i)] = int(f);
            frac[std::size_t(i)] = float(u - f);
        };
        for (int x = 0; x < e.width; ++x) index(e.x + x, col_, colT_, x);
        for (int y = 0; y < e.height; ++y) index(e.y + y, row_, rowT_, y);
        x0_ = col_.front();
        y0_ = row_.front();
        // u rises with the pixel, so the first and last indices bound the range. The 2 counts both
        // ends and adds the right-hand neighbour of the last one: indices -1 to 3 need columns -1
        // to 4, which is 6.
        pw_ = col_.back() - x0_ + 2;
        const int ph = row_.back() - y0_ + 2;
        for (int& c : col_) c -= x0_;
        for (int& r : row_) r -= y0_;
        patch_.resize(std::size_t(pw_) * std::size_t(ph));
        imaging::parallelRows(ph, [&](int r0, int r1) {
            float v[4];
            for (int r = r0; r < r1; ++r)
                for (int c = 0; c < pw_; ++c) {
                    // The noise is asked for by field coordinates, not by patch position, so
                    // overlapping extents agree on their grain. Only the first value is kept, as
                    // the grain is monochrome.
                    imaging::noisePixel(x0_ + c, y0_ + r, grainSeed, v);
                    patch_[std::size_t(r) * pw_ + c] = v[0];
                }
        });
    }

    // x and y count from the extent's corner, not from the plane's origin. The read is const, so
    // bands can share one layer.
    float value(int x, int y) const {
        const float* p0 = patch_.data() + std::size_t(row_[std::size_t(y)]) * pw_ + col_[std::size_t(x)];
        const float* p1 = p0 + pw_;
        const float tx = colT_[std::size_t(x)], ty = rowT_[std::size_t(y)];
        const float top = p0[0] + (p0[1] - p0[0]) * tx;
        const float bottom = p1[0] + (p1[1] - p1[0]) * tx;
        return amplitude_ * (top + (bottom - top) * ty) - amplitude_ * 0.5f;
    }

private:
    float amplitude_;
    int x0_ = 0, y0_ = 0, pw_ = 0;
    // Per output column and row, the patch index of the left or upper neighbour; colT_ and rowT_
    // hold the fraction towards the next one.
    std::vector<int> col_, row_;
    std::vector<float> colT_, rowT_;
    std::vector<float> patch_;
};

} // namespace

Image applyVignette(const Image& image, const Effects& effects) {
    const double a = effects.vignette;
    if (a == 0 || std::isnan(a) || image.isEmpty()) return image;
    const Extent E = image.extent();
    const double D = std::max(E.width, E.height);
    if (D < 2) return image;

    const double m = share(effects.vignetteMidpoint);
    const double f = share(effects.vignetteFeather);
    const double r0 = D * (0.46 * m + 0.05);
    // The mask is 0 up to r0 and 1 from r1. With D = 1000 and midpoint and feather at 50, r0 is
    // 280 and r1 is 760. The 0.02 keeps the span above zero at feather 0, where the mask would
    // otherwise divide by zero.
    const double r1 = r0 + D * (0.92 * f + 0.02);
    const double q = share(effects.vignetteRoundness);
    // For a 3000 x 2000 frame at roundness 0, sx is 1 and sy is 2/3, so the middle of the top
    // edge, 1000 away, counts as 1500, like the middle of a side. At roundness 100 both are 1.
    const double sx = E.width / D + (1 - E.width / D) * q;
    const double sy = E.height / D + (1 - E.height / D) * q;
    const double midX = E.x + E.width / 2.0, midY = E.y + E.height / 2.0;

    // Only darkening is held back. When this is false the curve is built with h = 0 and not looked
    // up.
    const bool protect = a < 0 && effects.vignetteHighlights > 0;
    const ColorCurves curve = highlightProtection(protect ? std::min(effects.vignetteHighlights / 100.0, 1000.0) : 0);
    const float gainMinusOne = imaging::exposureGain(a / 100.0 * 2.0) - 1.0f;

    // Squared distances in the gradient's own space, per column, made once.
    std::vector<double> dx2(std::size_t(E.width));
    for (int x = 0; x < E.width; ++x) {
        const double dx = (E.x + x + 0.5 - midX) / sx;
        dx2[std::size_t(x)] = dx * dx;
    }
    const double span = r1 - r0;
    const int channels = image.channels();
    Image out = Image::uninitialized(E, channels);
    if (out.isEmpty()) return image;
    imaging::parallelRows(E.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const double dy = (E.y + y + 0.5 - midY) / sy;
            const double dy2 = dy * dy;
            const float* s = image.row(y);
            float* d = out.mutableRow(y);
            for (int x = 0; x < E.width; ++x) {
                const float* px = s + std::size_t(x) * channels;
                float* o = d + std::size_t(x) * channels;
                const double r = std::sqrt(dx2[std::size_t(x)] + dy2);
                float mask = float(std::clamp((r - r0) / span, 0.0, 1.0));
                if (channels == 4) {
                    // The lookup uses the unchanged pixel and scales the mask, not the gain, so a
                    // bright part moves back towards a factor of 1. Where the mask is 0 the lookup
                    // is skipped.
                    if (protect && mask > 0) mask *= curve.lookup(imaging::luminance(px[0], px[1], px[2]), 0);
                    const float factor = 1.0f + mask * gainMinusOne;
                    o[0] = px[0] * factor;
                    o[1] = px[1] * factor;
                    o[2] = px[2] * factor;
                    o[3] = px[3];
                } else {
                    if (protect && mask > 0) mask *= curve.lookup(px[0], 0);
                    o[0] = px[0] * (1.0f + mask * gainMinusOne);
                }
            }
        }
    });
    return out;
}

Image applyGrain(const Image& image, const Effects& effects, double resolutionScale) {
    const double grain = effects.grain;
    if (!(grain > 0) || image.isEmpty()) return image;
    const Extent E = image.extent();
    const float a = float(std::min(grain, 1000.0) / 100.0 * 0.6);
    // Size 0 or NaN gives 0.8, 25 gives 1.7 and 100 gives 4.4.
    const double z = effects.grainSize > 0 ? std::min(effects.grainSize, 100.0) / 25.0 * 0.9 + 0.8 : 0.8;
    const double r = share(effects.grainRoughness);
    if (!(resolutionScale > 0) || !std::isfinite(resolutionScale)) resolutionScale = 1.0;
    const double k = std::min(resolutionScale, 16.0) * z;

    // Magnification is held to at least 1, because a bilinear read at wider steps would skip field
    // values.
    const GrainLayer fine(E, std::max(1.0, k), 0.0, a);
    const int channels = image.channels();
    Image out = Image::uninitialized(E, channels);
    if (out.isEmpty()) return image;
    const auto multiply = [&](int y, const auto& grainAt) {
        const float* s = image.row(y);
        float* d = out.mutableRow(y);
        for (int x = 0; x < E.width; ++x) {
            const float g = 1.0f + grainAt(x);
            for (int c = 0; c < channels; ++c) {
                const std::size_t i = std::size_t(x) * channels + c;
                d[i] = c == 3 ? s[i] : s[i] * g;
            }
        }
    };

    // Roughness 0 with k = 1.7 gives 0.5 x 1.7 x 1.2 = 1.02 pixels, falling to 0 at roughness 50.
    // A sigma of 0.15 or less is not blurred and ends in the last branch with the plain fine
    // layer.
    const double sigma = r < 0.5 ? (0.5 - r) * k * 1.2 : 0.0;
    if (sigma > 0.15) {
        // A soft grain: the fine layer is blurred as a plane of its own.
        Image plane = Image::uninitialized(E, 1);
        if (plane.isEmpty()) return image;
        imaging::parallelRows(E.height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                float* row = plane.mutableRow(y);
                for (int x = 0; x < E.width; ++x) row[x] = fine.value(x, y);
            }
        });
        const Image blurred = imaging::gaussianBlur(plane, sigma);
        imaging::parallelRows(E.height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const float* row = blurred.row(y);
                // The plane already holds the amplitude and is centred on 0, so its values go in
                // as they are.
                multiply(y, [&](int x) { return row[x]; });
            }
        });
    } else if (r > 0.5) {
        // A rough grain: a coarser, independent layer on top.
        const GrainLayer coarse(E, std::max(1.0, 3 * k), 517.0, float(a * (r - 0.5) * 1.6));
        imaging::parallelRows(E.height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) multiply(y, [&](int x) { return fine.value(x, y) + coarse.value(x, y); });
        });
    } else {
        imaging::parallelRows(E.height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) multiply(y, [&](int x) { return fine.value(x, y); });
        });
    }
    return out;
}

} // namespace lumivale::Renderer
