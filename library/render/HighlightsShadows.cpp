#include "render/HighlightsShadows.h"

#include "imaging/ColorSpace.h"
#include "imaging/ColorFilters.h"
#include "imaging/GaussianBlur.h"
#include "imaging/Parallel.h"
#include "render/LensCorrections.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace lumivale::Renderer {

namespace {

constexpr int tableSize = 1024;
using MaskTable = std::array<float, tableSize>;

// Weight of the alternate exposure by perceptual luminance: shadows fade out by 0.55, highlights start
// at 0.45; at slider 100 at most 55 % (shadows) or 65 % (highlights) comes from the alternate.
MaskTable shadowTable(double strength) {
    MaskTable t{};
    for (int i = 0; i < tableSize; ++i) {
        const double y = std::pow(i / double(tableSize - 1), 1 / 2.2);
        const double v = std::clamp(y / 0.55, 0.0, 1.0);
        t[i] = float(std::clamp((1 - v * v * (3 - 2 * v)) * strength * 0.55, 0.0, 1.0));
    }
    return t;
}

MaskTable highlightTable(double strength) {
    MaskTable t{};
    for (int i = 0; i < tableSize; ++i) {
        const double y = std::pow(i / double(tableSize - 1), 1 / 2.2);
        const double v = std::clamp((y - 0.45) / 0.55, 0.0, 1.0);
        t[i] = float(std::clamp(v * v * (3 - 2 * v) * strength * 0.65, 0.0, 1.0));
    }
    return t;
}

// The table read as a colour curve over the domain 0..1 (ends held, linear between entries).
inline float lookUp(const MaskTable& table, float v) {
    float t = v * float(tableSize - 1);
    if (!(t > 0.0f)) return table[0]; // also NaN
    if (t >= float(tableSize - 1)) return table[tableSize - 1];
    const int i = int(t);
    const float f = t - float(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// One alternate exposure: a decoded image, or the stage's input times a gain when nothing else gave one.
struct Alternate {
    std::optional<Image> image;
    float gain = 1;
    MaskTable table{};
};

Alternate makeAlternate(const Image& input, double ev, double slider, bool shadows,
                        const ExposureDecoder& exposureDecoder, const EditRecipe& recipe,
                        const ToneFunction& toneFunction) {
    Alternate a;
    const double strength = std::fabs(slider) / 100;
    a.table = shadows ? shadowTable(strength) : highlightTable(strength);
    if (exposureDecoder) {
        if (std::optional<Image> decoded = exposureDecoder(ev); decoded && !decoded->isEmpty()) {
            a.image = applyLensCorrections(*decoded, recipe.detail);
            return a;
        }
    }
    if (toneFunction) {
        if (std::optional<Image> toned = toneFunction(input, ev); toned && !toned->isEmpty()) {
            a.image = std::move(toned);
            return a;
        }
    }
    a.gain = imaging::exposureGain(ev);
    return a;
}

// The grey of each pixel's luminance, blurred over a radius proportional to the longer side. Values that
// are not numbers count as black so that a stray NaN cannot spread through the blur.
Image localLuminance(const Image& image) {
    Image lum = Image::uninitialized(image.extent(), 1);
    if (lum.isEmpty()) return {};
    const int w = image.width(), c = image.channels();
    imaging::parallelRows(image.height(), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* src = image.row(y);
            float* dst = lum.mutableRow(y);
            for (int x = 0; x < w; ++x) {
                const float* p = src + std::size_t(x) * c;
                const float v = c == 4 ? imaging::luminance(p[0], p[1], p[2]) : p[0];
                dst[x] = std::min(std::max(-65504.0f, v), 65504.0f);
                if (std::isnan(v)) dst[x] = 0.0f;
            }
        }
    });
    return imaging::gaussianBlur(lum, std::max(image.width(), image.height()) * 0.008);
}

// Plane rectangle where the alternate has pixels within the stage's extent (the rest keeps the running
// result).
Extent coverage(const Extent& e, const Alternate& a) {
    if (!a.image) return e;
    const Extent& s = a.image->extent();
    const int x0 = std::max(e.x, s.x), y0 = std::max(e.y, s.y);
    const int x1 = std::min(e.x + e.width, s.x + s.width), y1 = std::min(e.y + e.height, s.y + s.height);
    return x1 > x0 && y1 > y0 ? Extent{x0, y0, x1 - x0, y1 - y0} : Extent{};
}

// Reads the alternate's pixel at plane (x, y) into out; the caller checked coverage.
inline void alternatePixel(const Alternate& a, const float* input, int x, int y, float* out) {
    if (!a.image) {
        out[0] = input[0] * a.gain;
        out[1] = input[1] * a.gain;
        out[2] = input[2] * a.gain;
        out[3] = input[3];
        return;
    }
    const Image& img = *a.image;
    const float* p = img.pixel(x - img.extent().x, y - img.extent().y);
    if (img.channels() == 4) {
        for (int k = 0; k < 4; ++k) out[k] = p[k];
    } else {
        out[0] = out[1] = out[2] = p[0];
        out[3] = 1.0f;
    }
}

} // namespace

Image recoverHighlightsShadows(const Image& image, const ExposureDecoder& exposureDecoder, const EditRecipe& recipe,
                               const ToneFunction& toneFunction, double highlights, double shadows) {
    if (highlights == 0 && shadows == 0) return image;
    if (image.isEmpty() || image.channels() != 4) return image;
    // A slider that is not a number has no strength to mix with.
    const bool doShadows = shadows != 0 && !std::isnan(shadows);
    const bool doHighlights = highlights != 0 && !std::isnan(highlights);
    if (!doShadows && !doHighlights) return image;

    const Image lum = localLuminance(image);
    if (lum.isEmpty()) return image;

    // Both alternates come from the stage's input (or a fresh decode), never from each other.
    std::optional<Alternate> shadowAlt, highlightAlt;
    if (doShadows)
        shadowAlt = makeAlternate(image, shadows > 0 ? 2.0 : -1.5, shadows, true, exposureDecoder, recipe, toneFunction);
    if (doHighlights)
        highlightAlt =
            makeAlternate(image, highlights > 0 ? 1.0 : -2.0, highlights, false, exposureDecoder, recipe, toneFunction);

    const Extent e = image.extent();
    const Extent shadowArea = shadowAlt ? coverage(e, *shadowAlt) : Extent{};
    const Extent highlightArea = highlightAlt ? coverage(e, *highlightAlt) : Extent{};
    Image out = Image::uninitialized(e, 4);
    if (out.isEmpty()) return image;
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int row = y0; row < y1; ++row) {
            const int y = e.y + row;
            const float* src = image.row(row);
            const float* l = lum.row(row);
            float* dst = out.mutableRow(row);
            for (int col = 0; col < e.width; ++col) {
                const int x = e.x + col;
                const float* in = src + 4 * std::size_t(col);
                float r[4] = {in[0], in[1], in[2], in[3]};
                float alt[4];
                if (shadowAlt && shadowArea.contains(x, y)) {
                    alternatePixel(*shadowAlt, in, x, y, alt);
                    const float m = lookUp(shadowAlt->table, l[col]);
                    for (int k = 0; k < 4; ++k) r[k] += (alt[k] - r[k]) * m;
                }
                if (highlightAlt && highlightArea.contains(x, y)) {
                    alternatePixel(*highlightAlt, in, x, y, alt);
                    const float m = lookUp(highlightAlt->table, l[col]);
                    for (int k = 0; k < 4; ++k) r[k] += (alt[k] - r[k]) * m;
                }
                float* o = dst + 4 * std::size_t(col);
                for (int k = 0; k < 4; ++k) o[k] = r[k];
            }
        }
    });
    return out;
}

} // namespace lumivale::Renderer
