#include "render/LocalAdjustments.h"

#include "imaging/Blend.h"
#include "imaging/ColorCurves.h"
#include "imaging/ColorFilters.h"
#include "imaging/ColorSpace.h"
#include "imaging/Parallel.h"
#include "imaging/Sharpen.h"
#include "imaging/Warp.h"
#include "render/BlendThroughMask.h"
#include "render/Dehaze.h"
#include "render/MaskImageCache.h"
#include "render/MaskImages.h"
#include "render/MaskOverlayStyle.h"
#include "render/MaskPlanes.h"
#include "render/RowKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace lumivale::Renderer {

namespace {

// The Gaussian tail beyond this many standard deviations is far below what a float can show, so work
// limited to a region plus this apron matches work on the whole image.
constexpr double apronSigmas = 5.0;
constexpr float overlayStrength = 0.55f;

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// The local sliders, with values that are not finite numbers read as 0.
struct Sliders {
    double exposure, contrast, highlights, shadows, saturation, temperature, tint, clarity, sharpness, dehaze,
        whites, blacks, texture, hue;

    explicit Sliders(const Mask& m)
        : exposure(finiteOrZero(m.exposure)), contrast(finiteOrZero(m.contrast)),
          highlights(finiteOrZero(m.highlights)), shadows(finiteOrZero(m.shadows)),
          saturation(finiteOrZero(m.saturation)), temperature(finiteOrZero(m.temperature)),
          tint(finiteOrZero(m.tint)), clarity(finiteOrZero(m.clarity)), sharpness(finiteOrZero(m.sharpness)),
          dehaze(finiteOrZero(m.dehaze)), whites(finiteOrZero(m.whites)), blacks(finiteOrZero(m.blacks)),
          texture(finiteOrZero(m.texture)), hue(finiteOrZero(m.hue)) {}
};

// The local tone table: shadows and highlights lift or lower the thirds, whites and blacks the ends, then
// contrast; 512 entries, never falling.
std::vector<float> toneTable(const Sliders& s) {
    const double sF = s.shadows / 100 * 0.16 * 6.75, hF = s.highlights / 100 * 0.16 * 6.75;
    const double w = s.whites / 100 * 0.2, b = s.blacks / 100 * 0.12, c = s.contrast / 100;
    std::vector<float> table(512 * 3);
    float previous = 0;
    for (int i = 0; i < 512; ++i) {
        const double x = i / 511.0;
        double y = std::clamp(x + sF * x * (1 - x) * (1 - x) + hF * (1 - x) * x * x, 0.0, 1.0);
        double z = std::clamp(y + w * y * y + b * (1 - y) * (1 - y), 0.0, 1.0);
        if (c > 0) {
            const double sCurve = z < 0.5 ? 2 * z * z : 1 - 2 * (1 - z) * (1 - z);
            z = z + (sCurve - z) * c * 0.6;
        } else if (c < 0) {
            z = z + (0.5 - z) * (-c) * 0.4;
        }
        previous = std::max(previous, float(std::clamp(z, 0.0, 1.0)));
        table[3 * i] = table[3 * i + 1] = table[3 * i + 2] = previous;
    }
    return table;
}

// The tone table as one function of a linear Display P3 channel value (encode, look up, decode), in the
// form the row kernels read: sampled against the square root of the value, so dense where the encoding
// bends most; values below 0 and above 1 read the table's ends, as the curve's domain does.
std::vector<float> toneFunction(const Sliders& s) {
    const ColorCurves curve(toneTable(s), ColorSpace::linearSRGB);
    std::vector<float> values(rows::encodedTableSize);
    for (int i = 0; i < rows::encodedTableSize; ++i) {
        const double u = double(i) / (rows::encodedTableSize - 1);
        const double encoded = imaging::srgbEncodeExact(u * u);
        values[std::size_t(i)] = float(imaging::srgbDecodeExact(curve.lookup(float(encoded), 0)));
    }
    return values;
}

// Which of the per-pixel steps a pass runs: those before dehaze, those after it, or all.
enum class Part { first, second, both };

// The per-pixel part of a mask's sliders folded into at most two matrices around the tone function:
// white balance and exposure (and the step into Display P3 when there is a tone change), then the step
// back, saturation (a mix with the luminance is linear) and the hue turn.
struct PixelSteps {
    bool colour = false;
    Matrix3 colourMatrix;     // white balance, exposure
    bool tone = false;
    std::vector<float> toneValues;
    Matrix3 toTone;           // working space to linear Display P3
    bool finish = false;
    Matrix3 finishMatrix;     // back from Display P3 when toned, saturation, hue
    Matrix3 combinedBefore;   // colourMatrix then toTone

    explicit PixelSteps(const Sliders& s) {
        if (s.temperature != 0 || s.tint != 0) {
            colour = true;
            const double target = 6500 * std::exp2(std::clamp(-s.temperature / 100, -64.0, 64.0));
            colourMatrix = imaging::temperatureAndTintMatrix(Neutral{6500, 0}, Neutral{target, -s.tint});
        }
        if (s.exposure != 0) {
            const float gain = imaging::exposureGain(s.exposure);
            for (float& v : colourMatrix.m) v *= gain;
            colour = true;
        }
        if (s.contrast != 0 || s.highlights != 0 || s.shadows != 0 || s.whites != 0 || s.blacks != 0) {
            tone = true;
            toneValues = toneFunction(s);
            toTone = imaging::linearSRGBToLinearDisplayP3();
            finishMatrix = imaging::linearDisplayP3ToLinearSRGB();
        }
        if (s.saturation != 0) {
            finish = true;
            const float k = float(1 + s.saturation / 100);
            const float w[3] = {imaging::luminance(1, 0, 0), imaging::luminance(0, 1, 0), imaging::luminance(0, 0, 1)};
            Matrix3 saturation;
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col) saturation.m[3 * row + col] = (row == col ? k : 0.0f) + (1 - k) * w[col];
            finishMatrix = saturation * finishMatrix;
        }
        if (s.hue != 0) {
            finish = true;
            finishMatrix = imaging::hueRotation(s.hue / 100 * std::numbers::pi) * finishMatrix;
        }
        finish = finish || tone;
        combinedBefore = toTone * colourMatrix;
    }

    bool runs(Part part) const {
        if (part == Part::first) return colour;
        if (part == Part::second) return tone || finish;
        return colour || tone || finish;
    }

    // The steps of `part` on n pixels held as colour planes.
    void run(Part part, float* r, float* g, float* b, int n) const {
        if (part == Part::first) {
            if (colour) rows::matrix(colourMatrix, r, g, b, n);
            return;
        }
        if (tone) {
            rows::matrix(part == Part::both ? combinedBefore : toTone, r, g, b, n);
            for (float* plane : {r, g, b}) rows::lookupEncoded(toneValues.data(), plane, plane, n);
        } else if (part == Part::both && colour) {
            rows::matrix(colourMatrix, r, g, b, n);
        }
        if (finish) rows::matrix(finishMatrix, r, g, b, n);
    }
};

// Scratch colour planes for one row segment.
struct RowPlanes {
    explicit RowPlanes(int n) : values(static_cast<std::size_t>(n) * 6) {}
    float* plane(int i) { return values.data() + std::size_t(i) * values.size() / 6; }
    std::vector<float> values;
};

void split(const float* rgba, float* r, float* g, float* b, int n) {
    for (int i = 0; i < n; ++i) {
        r[i] = rgba[4 * i];
        g[i] = rgba[4 * i + 1];
        b[i] = rgba[4 * i + 2];
    }
}

void join(const float* r, const float* g, const float* b, float* rgba, int n) {
    for (int i = 0; i < n; ++i) {
        rgba[4 * i] = r[i];
        rgba[4 * i + 1] = g[i];
        rgba[4 * i + 2] = b[i];
    }
}

// The steps of `part` over a whole RGBA image; alpha unchanged.
Image runPixels(const Image& image, const PixelSteps& steps, Part part) {
    if (!steps.runs(part) || image.isEmpty() || image.channels() != 4) return image;
    Image out = Image::uninitialized(image.extent(), 4);
    if (out.isEmpty()) return image;
    const int width = image.width();
    float* data = out.mutableData();
    imaging::parallelRows(image.height(), [&](int y0, int y1) {
        RowPlanes planes(width);
        float *r = planes.plane(0), *g = planes.plane(1), *b = planes.plane(2);
        for (int y = y0; y < y1; ++y) {
            float* row = data + out.floatsPerRow() * std::size_t(y);
            std::memcpy(row, image.row(y), sizeof(float) * out.floatsPerRow());
            split(row, r, g, b, width);
            steps.run(part, r, g, b, width);
            join(r, g, b, row, width);
        }
    });
    return out;
}

// Radii of the spatial steps that follow the per-pixel ones; 0 for a step that does not run.
struct SpatialSteps {
    double textureRadius = 0, textureIntensity = 0;
    double clarityRadius = 0, clarityIntensity = 0;
    double sharpenRadius = 0, sharpenAmount = 0;

    SpatialSteps(const Sliders& s, double longSide, double resolutionScale) {
        if (s.texture != 0) {
            textureRadius = longSide * 0.0025;
            textureIntensity = s.texture / 100 * 0.8;
        }
        if (s.clarity != 0) {
            clarityRadius = longSide * 0.012;
            clarityIntensity = s.clarity / 100 * 0.7;
        }
        if (s.sharpness > 0) {
            const double scale = std::isfinite(resolutionScale) ? resolutionScale : 1.0;
            sharpenRadius = std::max(0.05, 1.6 * scale);
            sharpenAmount = s.sharpness / 100 * 1.2;
        }
    }

    bool any() const { return textureRadius > 0 || clarityRadius > 0 || sharpenRadius > 0; }
    double widest() const { return std::max({textureRadius, clarityRadius, sharpenRadius}); }

    Image apply(Image image) const {
        if (textureRadius > 0) image = imaging::unsharpMask(image, textureRadius, textureIntensity);
        if (clarityRadius > 0) image = imaging::unsharpMask(image, clarityRadius, clarityIntensity);
        if (sharpenRadius > 0) image = imaging::sharpenLuminance(image, sharpenRadius, sharpenAmount);
        return image;
    }
};

double longSideOf(const Image& image) { return std::max(image.width(), image.height()); }

// The sliders over the whole image; `longSide` sizes the texture and clarity radii.
Image adjust(const Image& image, const Mask& mask, double resolutionScale, double longSide) {
    const Sliders sliders(mask);
    const PixelSteps pixels(sliders);
    Image out;
    if (sliders.dehaze > 0) out = runPixels(dehaze(runPixels(image, pixels, Part::first), sliders.dehaze), pixels, Part::second);
    else out = runPixels(image, pixels, Part::both);
    return SpatialSteps(sliders, longSide, resolutionScale).apply(std::move(out));
}

// Mixes adjusted colours into `current` through the mask, row segment by row segment inside `support`:
// fill(y, x0, n, r, g, b) gives the adjusted colour planes of the n pixels from plane position (x0, y),
// whose current colours it finds in r, g, b. Where the mask is 0 the current colour stays; alpha is kept.
// When `owned` the pixels are changed in place (current is this stage's own image); otherwise current is
// copied first, in the same pass, and becomes owned.
template <class Fill>
void mixInside(Image& current, bool& owned, const Image& mask, const Extent& support, const Fill& fill) {
    const Extent e = current.extent();
    Image out = owned ? std::move(current) : Image::uninitialized(e, 4);
    if (out.isEmpty()) return;
    const bool copy = !owned;
    float* data = out.mutableData();
    const std::size_t stride = out.floatsPerRow();
    const int x0 = support.x - e.x, n = support.width;
    const int first = support.y - e.y, last = first + support.height;
    auto work = [&](int y0, int y1) {
        RowPlanes planes(n);
        float *r = planes.plane(0), *g = planes.plane(1), *b = planes.plane(2);
        float *ar = planes.plane(3), *ag = planes.plane(4), *ab = planes.plane(5);
        for (int y = y0; y < y1; ++y) {
            float* row = data + stride * std::size_t(y);
            if (copy) std::memcpy(row, current.row(y), sizeof(float) * stride);
            if (y < first || y >= last) continue;
            float* segment = row + 4 * std::size_t(x0);
            split(segment, r, g, b, n);
            std::memcpy(ar, r, sizeof(float) * std::size_t(n));
            std::memcpy(ag, g, sizeof(float) * std::size_t(n));
            std::memcpy(ab, b, sizeof(float) * std::size_t(n));
            fill(e.y + y, e.x + x0, n, ar, ag, ab);
            const float* m = mask.row(y) + x0;
            rows::blendWhere(ar, m, r, n);
            rows::blendWhere(ag, m, g, n);
            rows::blendWhere(ab, m, b, n);
            join(r, g, b, segment, n);
        }
    };
    if (copy) imaging::parallelRows(e.height, work);
    else imaging::parallelBands(support.height, imaging::bandRows, [&](int a, int b) { work(first + a, first + b); });
    current = std::move(out);
    owned = true;
}

// The mask's sliders mixed into current through its mask image. Only the part of the photo the mask
// reaches is adjusted (with an apron for the spatial steps), which gives the same pixels as adjusting
// everything and blending.
void adjustThroughMask(Image& current, bool& owned, const Mask& mask, double resolutionScale, const Image& maskImage) {
    const Extent e = current.extent();
    // The mask's values held to 0..1 (the blend reads them so), 0 where it has none.
    const Image m = MaskPlanes::map(MaskPlanes::redPlaneOver(maskImage, e), [](float v) {
        return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    });
    if (m.isEmpty() || current.channels() != 4) {
        current = blendThroughMask(applyLocalAdjustments(current, mask, resolutionScale), current, maskImage);
        owned = true;
        return;
    }
    const Extent support = MaskPlanes::supportOf(m);
    if (support.isEmpty()) return;

    const Sliders sliders(mask);
    const double longSide = longSideOf(current);
    if (sliders.dehaze > 0) {
        // Dehaze measures the whole photo, so it cannot be limited to the mask's region.
        current = blendThroughMask(adjust(current, mask, resolutionScale, longSide), current, m);
        owned = true;
        return;
    }
    const SpatialSteps spatial(sliders, longSide, resolutionScale);
    if (!spatial.any()) {
        const PixelSteps pixels(sliders);
        if (!pixels.runs(Part::both)) return;
        mixInside(current, owned, m, support, [&](int, int, int n, float* r, float* g, float* b) {
            pixels.run(Part::both, r, g, b, n);
        });
        return;
    }
    const int apron = int(std::ceil(apronSigmas * spatial.widest())) + 2;
    const long long rx0 = std::max<long long>(e.x, (long long)support.x - apron);
    const long long ry0 = std::max<long long>(e.y, (long long)support.y - apron);
    const long long rx1 = std::min<long long>((long long)e.x + e.width, (long long)support.x + support.width + apron);
    const long long ry1 = std::min<long long>((long long)e.y + e.height, (long long)support.y + support.height + apron);
    const Extent region{int(rx0), int(ry0), int(rx1 - rx0), int(ry1 - ry0)};
    const Image adjusted = adjust(imaging::crop(current, region), mask, resolutionScale, longSide);
    if (adjusted.isEmpty() || adjusted.channels() != 4) return;
    mixInside(current, owned, m, support, [&](int y, int x, int n, float* r, float* g, float* b) {
        split(adjusted.pixel(x - region.x, y - region.y), r, g, b, n);
    });
}

Image drawOverlay(const Image& current, const Image& overlay) {
    const Extent& e = current.extent();
    const Image m = MaskPlanes::redPlaneOver(overlay, e);
    if (m.isEmpty()) return current;
    const MaskOverlayStyle style = maskOverlayStyle.load(std::memory_order_relaxed);
    if (style == MaskOverlayStyle::blackAndWhite) {
        Image out = Image::uninitialized(e, 4);
        if (out.isEmpty()) return current;
        imaging::parallelRows(e.height, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const float* s = m.row(y);
                float* d = out.mutableRow(y);
                for (int x = 0; x < e.width; ++x) {
                    d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = s[x];
                    d[4 * x + 3] = 1.0f;
                }
            }
        });
        return out;
    }
    float colour[4] = {1, 1, 1, 1};
    switch (style) {
    case MaskOverlayStyle::red: colour[0] = 1, colour[1] = 0.1f, colour[2] = 0.1f; break;
    case MaskOverlayStyle::green: colour[0] = 0.1f, colour[1] = 1, colour[2] = 0.15f; break;
    case MaskOverlayStyle::blue: colour[0] = 0.1f, colour[1] = 0.25f, colour[2] = 1; break;
    case MaskOverlayStyle::white:
    case MaskOverlayStyle::blackAndWhite: break;
    }
    if (current.channels() != 4) return current;
    Image out = Image::uninitialized(e, 4);
    if (out.isEmpty()) return current;
    imaging::parallelRows(e.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* s = m.row(y);
            const float* in = current.row(y);
            float* d = out.mutableRow(y);
            for (int x = 0; x < e.width; ++x) imaging::maskPixel(colour, in + 4 * x, overlayStrength * s[x], d + 4 * x);
        }
    });
    return out;
}

} // namespace

Image applyLocalAdjustments(const Image& image, const Mask& mask, double resolutionScale) {
    if (image.isEmpty()) return image;
    return adjust(image, mask, resolutionScale, longSideOf(image));
}

Image applyMasks(const Image& image, const std::vector<Mask>& masks, const std::optional<QString>& selectedMaskID,
                 PhotoSource* source, double resolutionScale) {
    if (masks.empty() || image.isEmpty()) return image;
    MaskBase base(image, source, image.extent());
    Image current = image;
    bool owned = false;  // whether current is this stage's own copy, to change in place
    std::optional<Image> overlay;
    for (const Mask& mask : masks) {
        const bool selected = selectedMaskID && *selectedMaskID == mask.id;
        const bool adjusts = mask.enabled && mask.hasAdjustments();
        if (!selected && !adjusts) continue;
        const std::optional<Image> maskImage = combineMasksCached(mask, base);
        if (!maskImage) continue;
        if (adjusts) adjustThroughMask(current, owned, mask, resolutionScale, *maskImage);
        if (selected) overlay = maskImage;
    }
    if (!overlay) return current;
    return drawOverlay(current, *overlay);
}

} // namespace lumivale::Renderer
