#include "render/HighlightsShadows.h"

#include "imaging/CoarseGaussian.h"
#include "imaging/ColorSpace.h"
#include "imaging/ColorFilters.h"
#include "imaging/Parallel.h"
#include "imageio/RawColor.h"
#include "imaging/Warp.h"
#include "render/LensCorrections.h"
#include "render/RowKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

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

// One alternate exposure: a decoded image, the decode worked out from the stage's input through the RAW
// tone curve at a gain (`curved`), or the stage's input times a gain when nothing else gave one.
struct Alternate {
    std::optional<Image> image;
    float gain = 1;
    bool curved = false;
    MaskTable table{};
};

Alternate makeAlternate(const Image& input, double ev, double slider, bool shadows,
                        const ExposureDecoder& exposureDecoder, const EditRecipe& recipe,
                        const ToneFunction& toneFunction) {
    Alternate a;
    // Beyond a few hundred every weight is already 1; infinities must not meet the table's zeros.
    const double strength = std::min(std::fabs(slider), 1e6) / 100;
    a.table = shadows ? shadowTable(strength) : highlightTable(strength);
    if (exposureDecoder.gainFromInput) {
        if (const std::optional<double> gain = exposureDecoder.gainFromInput(ev)) {
            a.gain = float(*gain);
            a.curved = true;
            return a;
        }
    }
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

double localLuminanceSigma(const Extent& picture) { return std::max(picture.width, picture.height) * 0.008; }

// Plane rectangle where the alternate has pixels within the stage's extent (the rest keeps the running
// result).
Extent coverage(const Extent& e, const Alternate& a) { return a.image ? intersection(e, a.image->extent()) : e; }

// Mixes one alternate into a row of the running result through the mask weights m, over the columns
// [c0, c1) of the stage's row `row` (plane row y).
void mixRow(const Alternate& a, const float* input, const float* m, int c0, int c1, int x0, int y, float* run) {
    if (!a.image && a.curved) {
        // As the decoder gives it: alpha 1.
        for (int c = c0; c < c1; ++c) {
            const float* in = input + 4 * std::size_t(c);
            float* r = run + 4 * std::size_t(c);
            for (int k = 0; k < 3; ++k) r[k] += (RawColor::boostCurveTimes(in[k], a.gain) - r[k]) * m[c];
            r[3] += (1.0f - r[3]) * m[c];
        }
        return;
    }
    if (!a.image) {
        // Exposure by gain: rgb times the gain, alpha kept.
        for (int c = c0; c < c1; ++c) {
            const float* in = input + 4 * std::size_t(c);
            float* r = run + 4 * std::size_t(c);
            for (int k = 0; k < 3; ++k) r[k] += (in[k] * a.gain - r[k]) * m[c];
            r[3] += (in[3] - r[3]) * m[c];
        }
        return;
    }
    const Image& img = *a.image;
    const float* alt = img.row(y - img.extent().y);
    const int shift = x0 - img.extent().x;
    if (img.channels() == 4) {
        const float* __restrict p = alt + 4 * std::ptrdiff_t(shift);
        float* __restrict r = run;
        for (int c = c0; c < c1; ++c) {
            const float k = m[c];
            const std::size_t i = 4 * std::size_t(c);
            r[i] += (p[i] - r[i]) * k;
            r[i + 1] += (p[i + 1] - r[i + 1]) * k;
            r[i + 2] += (p[i + 2] - r[i + 2]) * k;
            r[i + 3] += (p[i + 3] - r[i + 3]) * k;
        }
    } else {
        for (int c = c0; c < c1; ++c) {
            const float v = alt[c + shift];
            float* r = run + 4 * std::size_t(c);
            for (int k = 0; k < 3; ++k) r[k] += (v - r[k]) * m[c];
            r[3] += (1.0f - r[3]) * m[c];
        }
    }
}

// The recovery of the pixels of image inside e (within its extent), image being `picture` or a part of it.
Image recover(const Image& image, const Extent& e, const ExposureDecoder& exposureDecoder, const EditRecipe& recipe,
              const ToneFunction& toneFunction, double highlights, double shadows, const Extent& picture) {
    // A slider that is not a number has no strength to mix with.
    const bool doShadows = shadows != 0 && !std::isnan(shadows);
    const bool doHighlights = highlights != 0 && !std::isnan(highlights);
    if (!doShadows && !doHighlights) return image;

    // Local luminance: the grey of each pixel's luminance, blurred over a radius proportional to the
    // picture's longer side; computed once from the stage's input for both steps.
    const imaging::CoarseGaussian lum(image, localLuminanceSigma(picture),
                                      [](const float* p) { return imaging::luminance(p[0], p[1], p[2]); }, picture);

    // Both alternates come from the stage's input (or a fresh decode), never from each other.
    std::optional<Alternate> shadowAlt, highlightAlt;
    if (doShadows)
        shadowAlt = makeAlternate(image, shadows > 0 ? 2.0 : -1.5, shadows, true, exposureDecoder, recipe, toneFunction);
    if (doHighlights)
        highlightAlt =
            makeAlternate(image, highlights > 0 ? 1.0 : -2.0, highlights, false, exposureDecoder, recipe, toneFunction);

    Image out = Image::uninitialized(e, 4);
    if (out.isEmpty()) return image;
    const Extent& whole = image.extent();
    const int left = e.x - whole.x;
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        std::vector<float> wide(static_cast<std::size_t>(whole.width)), m(static_cast<std::size_t>(e.width)), scratch;
        const float* l = wide.data() + left;
        for (int row = y0; row < y1; ++row) {
            const int y = e.y + row;
            const float* src = image.pixel(left, y - whole.y);
            float* dst = out.mutableRow(row);
            std::copy_n(src, out.floatsPerRow(), dst);
            lum.readRow(y - whole.y, wide.data(), scratch);
            // Shadows first, then highlights over that result.
            for (const auto* step : {&shadowAlt, &highlightAlt}) {
                if (!*step) continue;
                const Alternate& a = **step;
                const Extent area = coverage(e, a);
                if (y < area.y || y >= area.y + area.height) continue;
                const int c0 = area.x - e.x, c1 = c0 + area.width;
                rows::lookup(a.table.data(), tableSize, float(tableSize - 1), l + c0, m.data() + c0, c1 - c0);
                mixRow(a, src, m.data(), c0, c1, e.x, y, dst);
            }
        }
    });
    return out;
}

} // namespace

int partApron(const Extent& picture) { return imaging::CoarseGaussian::reach(localLuminanceSigma(picture)); }

Image recoverHighlightsShadows(const Image& image, const ExposureDecoder& exposureDecoder, const EditRecipe& recipe,
                               const ToneFunction& toneFunction, double highlights, double shadows) {
    if (highlights == 0 && shadows == 0) return image;
    if (image.isEmpty() || image.channels() != 4) return image;
    return recover(image, image.extent(), exposureDecoder, recipe, toneFunction, highlights, shadows, image.extent());
}

Image recoverHighlightsShadowsPart(const Image& image, const Extent& part, const PartExposureDecoder& partDecoder,
                                   const EditRecipe& recipe, double highlights, double shadows,
                                   const decltype(ExposureDecoder::gainFromInput)& gainFromInput,
                                   const std::optional<Extent>& picture) {
    const Extent e = intersection(image.extent(), part);
    if (e.isEmpty()) return {};
    if (image.channels() != 4 || (highlights == 0 && shadows == 0)) return imaging::crop(image, e);
    ExposureDecoder decoder;
    if (partDecoder) decoder = [&](double offset) { return partDecoder(offset, e); };
    decoder.gainFromInput = gainFromInput;
    return imaging::crop(
        recover(image, e, decoder, recipe, ToneFunction{}, highlights, shadows, picture.value_or(image.extent())), e);
}

} // namespace lumivale::Renderer
