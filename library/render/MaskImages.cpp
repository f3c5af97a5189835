/*
 * Turns a mask description into a grey plane over the render extent. combineMasks calls
 * buildMaskImage for the mask's own plane, recurses into the sub-masks and merges their planes
 * pixel by pixel, then applies the amount. buildMaskImage picks a shape function by kind and
 * finishes its result with inversion and luminance range. MaskBase travels through all of these
 * calls and makes the luminance, the guide and the fingerprint on first request, so a whole tree
 * of masks pays for them once. A missing result is passed up as nullopt rather than as an empty
 * image.
 */
#include "render/MaskImages.h"

#include "render/AIMaskKind.h"
#include "imaging/Blend.h"
#include "imaging/ColorCurves.h"
#include "imaging/Generators.h"
#include "imaging/Parallel.h"
#include "render/BrushRaster.h"
#include "render/ColorRangeMask.h"
#include "render/GuidedFilter.h"
#include "render/MaskImageCache.h"
#include "render/MaskPlanes.h"
#include "render/PhotoSource.h"
#include "render/RadialMask.h"
#include "render/RowKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::Renderer {

namespace {

// Shared by the brush, colour and AI refinements, so a change here moves the edges of all three.
constexpr double guidedEpsilon = 0.0015;
// Blurs narrower than this change nothing visible and are skipped.
constexpr double smallestBlur = 0.3;

// The feather as a fraction: 0 when off (or not a number), at most 1.
double featherFraction(const Mask& mask) {
    if (!(mask.feather > 0)) return 0;
    return std::min(mask.feather, 100.0) / 100.0;
}

// Written with comparisons that fail for a value that is not a number, so such a value becomes 0
// instead of spreading through later products.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Turns an empty image into none, so callers of the shape functions need to test just the
// optional.
std::optional<Image> present(Image image) {
    if (image.isEmpty()) return std::nullopt;
    return image;
}

// ---- Shapes --------------------------------------------------------------------------------------

std::optional<Image> linearShape(const Mask& mask, const Extent& e) {
    // Fractions of the photo become positions in the plane: with e.x = 100, e.width = 2000 and x0
    // = 0.25 the point lies at 600.
    const PointF from{e.x + e.width * mask.x0, e.y + e.height * mask.y0};
    const PointF to{e.x + e.width * mask.x1, e.y + e.height * mask.y1};
    return present(imaging::smoothLinearGradient(e, from, to, {1, 1, 1, 1}, {0, 0, 0, 1}, 1));
}

std::optional<Image> radialShape(const Mask& mask, const Extent& e) {
    // Diameters of 2 pixels or less (and values that are not numbers) become 2, so a radial mask never
    // collapses to nothing.
    auto diameter = [](double d) { return d > 2 ? std::min(d, 1e12) : 2.0; };
    // x1 and y1 hold radii as fractions of the width and the height. At a width of 3000, x1 = 0.2
    // gives a diameter of 1200, halved again to 600 for radialMask.
    const double dx = diameter(2.0 * e.width * mask.x1);
    const double dy = diameter(2.0 * e.height * mask.y1);
    const double cx = e.x + e.width * mask.x0, cy = e.y + e.height * mask.y0;
    // The feather goes into the shape itself instead of a later blur; a feather of 30 is passed as
    // 0.7.
    return present(radialMask(e, cx, cy, dx / 2, dy / 2, 1.0 - featherFraction(mask)));
}

// Rasterizes the strokes, places them on the extent with the feather as a blur, and with autoEdge
// on lets the result follow the photo's edges. Strokes of partial flow take a longer way, because
// the sharpening curve in refineBrushMask would otherwise change their strength along with their
// edges.
std::optional<Image> brushShape(const Mask& mask, MaskBase& base) {
    const Extent& e = base.extent();
    // The height cannot be 0 here, since buildMaskImage returns early for an empty extent.
    const double aspect = double(e.width) / e.height;
    const std::optional<Image> paint = rasterizeBrush(mask, false, aspect);
    if (!paint) return std::nullopt;
    const double L = base.longSide();
    // With L = 4000 and a feather of 50 this is 40 pixels.
    const double s = 0.02 * L * featherFraction(mask);
    const Image placed = placeMaskRaster(*paint, 0, e, s);
    if (!mask.autoEdge) return present(placed);

    const bool partialFlow =
        std::any_of(mask.strokes.begin(), mask.strokes.end(), [](const BrushStroke& st) { return st.flow < 100; });
    // When all strokes have full flow no second raster is made, and the paint itself is refined.
    const std::optional<Image> support = partialFlow ? rasterizeBrush(mask, true, aspect) : std::nullopt;
    if (!support) return present(refineBrushMask(placed, base));

    // Edges follow the area the strokes reach at full strength; the partial flow then scales that shape
    // by how much of the reachable paint was laid down, measured on wider blurs so it varies smoothly.
    const Image edge = refineBrushMask(placeMaskRaster(*support, 0, e, s), base);
    const Image paintWide = placeMaskRaster(*paint, 0.01 * L, e, s);
    const Image supportWide = MaskPlanes::redPlaneOver(placeMaskRaster(*support, 0.01 * L, e, s), e);
    // Paint of 0.3 over a support of 0.6 gives a share of 0.5. The floor of 0.002 prevents a
    // division by zero away from the strokes, where the share then comes out as 0.
    const Image share = MaskPlanes::combine(MaskPlanes::redPlaneOver(paintWide, e), supportWide, [](float p, float su) {
        return clamp01(p / std::max(su, 0.002f));
    });
    return present(MaskPlanes::combine(MaskPlanes::redPlaneOver(edge, e), share, [](float v, float k) { return v * k; }));
}

std::optional<Image> colorShape(const Mask& mask, MaskBase& base) {
    const Extent& e = base.extent();
    std::optional<Image> c = colorRangeMask(base.image(), mask, e);
    if (!c || c->isEmpty()) return std::nullopt;
    const double L = base.longSide();
    // Refining comes before the feather blur, so the softness the user asked for is not pulled
    // back to the edges. The radius is 16 pixels at L = 4000; the minimum of 1.5 takes over below
    // L = 375.
    if (mask.refine) c = guidedFilterClamped(*c, base.guide(), std::max(1.5, 0.004 * L), guidedEpsilon);
    const double f = featherFraction(mask);
    if (f > 0) c = MaskPlanes::blurred(*c, 0.01 * L * f);
    return present(*c);
}

// The AI mask image the source holds for the mask's kind, if any.
std::optional<Image> storedAIMask(const Mask& mask, const PhotoSource* source) {
    const std::optional<AIMaskKind> kind = aiKind(mask);
    if (!kind || !source) return std::nullopt;
    return source->aiMaskImage(*kind);
}

std::optional<Image> aiShape(const Mask& mask, MaskBase& base) {
    const std::optional<Image> stored = storedAIMask(mask, base.source());
    if (!stored || stored->isEmpty() || !(stored->width() > 0)) return std::nullopt;
    const Extent& e = base.extent();
    // The stored image may have any size. It is stretched over the whole extent, and its own
    // origin plays no part.
    Image shape = MaskPlanes::stretch(*stored, e);
    if (shape.isEmpty()) return std::nullopt;

    const double L = base.longSide();
    // For these three kinds the refine setting has no effect.
    const bool fineFeature = mask.kind == QLatin1String("eyes") || mask.kind == QLatin1String("lips") ||
                             mask.kind == QLatin1String("teeth");
    if (mask.refine && !fineFeature) {
        const bool sky = mask.kind == QLatin1String("sky");
        // At L = 4000 the sky uses 48 pixels and the other kinds 24.
        const double radius = std::max(1.5, L * (sky ? 0.012 : 0.006));
        // The sky's soft edge is sharpened again after refining.
        static const ColorCurves skyCurve =
            MaskPlanes::greyCurve([](float x) { return MaskPlanes::smoothstep(0.2f, 0.8f, x); });
        shape = guidedFilterClamped(shape, base.guide(), radius, guidedEpsilon, sky ? &skyCurve : nullptr);
    }
    const double sigma = L * 0.01 * featherFraction(mask);
    if (sigma > smallestBlur) shape = MaskPlanes::blurred(shape, sigma);
    // The background is the stored image turned over, after refining and blurring. The mask's own
    // invert is applied later in buildMaskImage, so an inverted background gives the stored shape
    // back.
    if (mask.kind == QLatin1String("background")) shape = MaskPlanes::map(shape, [](float v) { return 1.0f - v; });
    return present(shape);
}

std::optional<Image> shapeOf(const Mask& mask, MaskBase& base) {
    if (mask.kind == QLatin1String("linear")) return linearShape(mask, base.extent());
    if (mask.kind == QLatin1String("radial")) return radialShape(mask, base.extent());
    if (mask.kind == QLatin1String("brush")) return brushShape(mask, base);
    if (mask.kind == QLatin1String("color")) return colorShape(mask, base);
    // All other kinds end up here, unknown ones included; aiShape gives none when aiKind finds no
    // match.
    return aiShape(mask, base);
}

// The luminance-range table: the soft band between lumaMin and lumaMax of the gamma-encoded grey,
// looked up with the linear grey.
ColorCurves luminanceRangeCurve(double lumaMin, double lumaMax) {
    // The bounds are percentages of the encoded grey. A lumaMin of 30 fades in from 0.23 to 0.37
    // and passes half at 0.3. Bounds that cross by more than the soft band, such as 60 and 40, let
    // nothing through.
    const float lo = float(std::clamp(lumaMin, 0.0, 100.0) / 100.0);
    const float hi = float(std::clamp(lumaMax, 0.0, 100.0) / 100.0);
    return MaskPlanes::greyCurve([lo, hi](float i) {
        const float x = std::pow(i, 1.0f / 2.2f);
        // A bound at the end of the scale is left out altogether. With lo = 0 the fade would be
        // centred on black and let just half of it through.
        const float rise = lo > 0 ? MaskPlanes::smoothstep(lo - 0.07f, lo + 0.07f, x) : 1.0f;
        const float fall = hi < 1 ? 1.0f - MaskPlanes::smoothstep(hi - 0.07f, hi + 0.07f, x) : 1.0f;
        return clamp01(rise * fall);
    });
}

} // namespace

// ---- MaskBase ------------------------------------------------------------------------------------

MaskBase::MaskBase(const Image& base, PhotoSource* source, const Extent& extent)
    : base_(base), source_(source), extent_(extent) {}

double MaskBase::longSide() const { return std::max(extent_.width, extent_.height); }

const Image& MaskBase::luminance() {
    // Pixels of the extent that the base does not cover read as 0.
    if (!luminance_) luminance_ = MaskPlanes::luminanceOver(base_, extent_);
    return *luminance_;
}

const Image& MaskBase::guide() {
    if (!guide_) {
        // y^(1 / 2.2) from a table read against the square root of y (dense near black) for 0..1; exact,
        // mirrored for negatives, outside it, which the unbounded working space rarely holds.
        static const std::vector<float> table = [] {
            // Entry i stands for a square root of i / (size - 1), hence the exponent 2 / 2.2
            // instead of 1 / 2.2. For y = 0.25 the entry halfway along holds 0.5^(2 / 2.2), about
            // 0.53, which equals 0.25^(1 / 2.2).
            std::vector<float> t(rows::encodedTableSize);
            for (int i = 0; i < rows::encodedTableSize; ++i)
                t[std::size_t(i)] = float(std::pow(double(i) / (rows::encodedTableSize - 1), 2.0 / 2.2));
            return t;
        }();
        const Image& y = luminance();
        Image g = Image::uninitialized(y.extent(), 1);
        if (!g.isEmpty()) {
            imaging::parallelRows(y.height(), [&](int y0, int y1) {
                for (int row = y0; row < y1; ++row) {
                    const float* in = y.row(row);
                    float* out = g.mutableRow(row);
                    rows::lookupEncoded(table.data(), in, out, y.width());
                    // Corrects what the table cannot cover: 4 becomes about 1.88 and -4 about
                    // -1.88. Infinite values and values that are not numbers keep what the look-up
                    // gave.
                    for (int x = 0; x < y.width(); ++x)
                        if (!(in[x] >= 0.0f && in[x] <= 1.0f) && std::isfinite(in[x]))
                            out[x] = std::copysign(std::pow(std::fabs(in[x]), 1.0f / 2.2f), in[x]);
                }
            });
        }
        // An empty plane is stored as well, so a failed attempt is not repeated on later calls.
        guide_ = std::move(g);
    }
    return *guide_;
}

std::uint64_t MaskBase::fingerprint() {
    // Covers the base image alone; the render extent is a separate part of the cache key.
    if (!fingerprint_) fingerprint_ = imageFingerprint(base_);
    return *fingerprint_;
}

// ---- Building ------------------------------------------------------------------------------------

std::optional<Image> buildMaskImage(const Mask& mask, MaskBase& base) {
    const Extent& e = base.extent();
    if (e.isEmpty()) return std::nullopt;
    std::optional<Image> shape = shapeOf(mask, base);
    if (!shape) return std::nullopt;
    // Brings the shape to one channel on exactly the render extent, so the steps below and in
    // combineMasks can pair planes pixel by pixel.
    Image m = MaskPlanes::redPlaneOver(*shape, e);
    if (m.isEmpty()) return std::nullopt;

    const bool invert = mask.invert;
    const bool range = mask.lumaMin > 0 || mask.lumaMax < 100;
    if (range) {
        const ColorCurves curve = luminanceRangeCurve(mask.lumaMin, mask.lumaMax);
        // Inversion and range share one pass, with the inversion first: v = 0.25 turns into 0.75,
        // and a curve value of 0.5 leaves 0.375.
        m = MaskPlanes::combine(m, base.luminance(), [&curve, invert](float v, float y) {
            return (invert ? 1.0f - v : v) * curve.lookup(y, 0);
        });
    } else if (invert) {
        m = MaskPlanes::map(m, [](float v) { return 1.0f - v; });
    }
    return present(m);
}

std::optional<Image> combineMasks(const Mask& mask, MaskBase& base) {
    std::optional<Image> p = buildMaskImage(mask, base);
    // Without a shape of its own the mask ends here, and its sub-masks are not built, not even the
    // plus ones.
    if (!p) return std::nullopt;
    // The three lists are applied in this fixed order. Starting at 0.6, a plus of 0.8 gives 0.8, a
    // minus of 0.25 leaves 0.6 and an intersect of 0.5 leaves 0.3.
    for (const Mask& sub : mask.plus)
        if (const auto m = combineMasks(sub, base)) p = MaskPlanes::combine(*p, *m, [](float a, float b) { return std::max(a, b); });
    // Each sub-mask arrives already scaled by its own amount, so one with an amount of 50 removes
    // at most half.
    for (const Mask& sub : mask.minus)
        if (const auto m = combineMasks(sub, base)) p = MaskPlanes::combine(*p, *m, [](float a, float b) { return a * (1.0f - b); });
    for (const Mask& sub : mask.intersect)
        if (const auto m = combineMasks(sub, base)) p = MaskPlanes::combine(*p, *m, [](float a, float b) { return a * b; });

    const double a = mask.amount;
    if (a >= 100 || std::isnan(a)) return present(*p);
    // An amount of 0 or less gives a plane of zeros, which still counts as a mask image and
    // differs from none.
    const float factor = a <= 0 ? 0.0f : float(a / 100.0);
    return present(MaskPlanes::map(*p, [factor](float v) { return v * factor; }));
}

std::optional<Image> combineMasks(const Mask& mask, const Image& base, PhotoSource* source, const Extent& extent) {
    // The derived planes last for this call only. To build several masks on one photo, share a
    // MaskBase through the other overload.
    MaskBase inputs(base, source, extent);
    return combineMasks(mask, inputs);
}

std::optional<Image> buildMaskImage(const Mask& mask, const Image& base, PhotoSource* source, const Extent& extent) {
    MaskBase inputs(base, source, extent);
    return buildMaskImage(mask, inputs);
}

Image placeMaskRaster(const Image& raster, double extraSigma, const Extent& extent, double featherSigma) {
    // Two Gaussian blurs in a row equal one whose variance is the sum of theirs, so a single pass
    // is enough: 30 and 40 give 50.
    const double sigma = std::sqrt(extraSigma * extraSigma + featherSigma * featherSigma);
    return sigma > smallestBlur ? MaskPlanes::stretchBlurred(raster, extent, sigma) : MaskPlanes::stretch(raster, extent);
}

Image refineBrushMask(const Image& mask, MaskBase& base) {
    const Extent& e = base.extent();
    const Image src = MaskPlanes::redPlaneOver(mask, e);
    if (src.isEmpty()) return mask;
    static const ColorCurves edgeCurve =
        MaskPlanes::greyCurve([](float x) { return MaskPlanes::smoothstep(0.15f, 0.7f, x); });
    // The radius is 40 pixels at L = 4000, and the minimum of 1.5 applies below L = 150.
    return guidedFilterClamped(src, base.guide(), std::max(1.5, 0.01 * base.longSide()), guidedEpsilon, &edgeCurve);
}

Image refineBrushMask(const Image& mask, const Image& base, const Extent& extent) {
    // No source is needed, as the refinement reads just the guide, the extent and its longer side.
    MaskBase inputs(base, nullptr, extent);
    return refineBrushMask(mask, inputs);
}

Image multiplyImages(const Image& a, const Image& b) { return imaging::blend(BlendMode::multiply, a, b); }

} // namespace lumivale::Renderer
