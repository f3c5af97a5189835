/*
 * Chooses tone and vibrance for a photo by rendering it small again and again and measuring each
 * result. autoAdjust strips the recipe to a neutral base, finds faces once, lets solveTone settle
 * the sliders and then measures saturation on the toned picture. The order matters, since each
 * slider is measured with the earlier ones applied: exposure, highlights and shadows, whites,
 * blacks, contrast, vibrance. Rendering goes through a function argument, so the solver itself
 * needs no photo source.
 */
#include "analysis/AutoSettings.h"

#include "render/PhotoSource.h"
#include "render/Renderer.h"
#include "vision/FaceDetector.h"

#include <algorithm>
#include <cmath>

namespace lumivale::AutoSettings {

namespace {

double brightness(const ToneStats& t) { return t.face ? (t.median + *t.face) / 2 : t.median; }

Tone tone(double exposure, double contrast, double highlights, double shadows, double whites, double blacks) {
    return Tone{exposure, contrast, highlights, shadows, whites, blacks};
}

double hundredths(double v) { return std::round(v * 100) / 100; }

// The returned function holds a reference, so it must not outlive source.
RenderFunction sourceRenderer(PhotoSource& source) {
    return [&source](const EditRecipe& recipe, double scale) {
        return Renderer::render(source, recipe, GeometryMode::final, std::nullopt, scale);
    };
}

} // namespace

std::vector<RectF> detectFaces(const Image& image) {
    std::vector<RectF> faces;
    // A positive score is the detector's own threshold for a face.
    for (const DetectedFace& f : FaceDetector::detect(image))
        if (f.score > 0) faces.push_back(f.bounds);
    return faces;
}

// Clears whatever would distort the measurement but leaves the other fields, so the renders keep
// one framing and the face rectangles stay valid.
EditRecipe measuringRecipe(const EditRecipe& recipe) {
    EditRecipe m = recipe;
    m.tone = Tone{};
    m.color.vibrance = 0;
    m.detail = Detail{};
    m.effects = Effects{};
    m.masks.clear();
    m.spots.clear();
    return m;
}

double renderScale(const PixelSize& size) {
    const double longSide = std::max(size.width, size.height);
    // Written as a negation so that NaN also gives 1, along with sizes of 0 and 1. A 6000 x 4000
    // photo is rendered at 512 / 6000, about 0.085.
    if (!(longSide > 1)) return 1;
    return std::min(1.0, 512 / longSide);
}

std::optional<Tone> solveTone(const EditRecipe& measuring, PhotoSource& source, const std::vector<RectF>& faces,
                              double scale) {
    return solveTone(measuring, faces, scale, sourceRenderer(source));
}

std::optional<Tone> solveTone(const EditRecipe& measuring, const std::vector<RectF>& faces, double scale,
                              const RenderFunction& render) {
    const auto measure = [&](const Tone& t) -> std::optional<ToneStats> {
        EditRecipe r = measuring;
        r.tone = t;
        const auto image = render(r, scale);
        if (!image || image->isEmpty()) return std::nullopt;
        return ToneStats::measure(*image, faces);
    };

    const auto neutral = measure(Tone{});
    if (!neutral) return std::nullopt;
    const double m = brightness(*neutral);
    const double target = neutral->face ? 0.5 : 0.45;
    // Goes only 70% of the way, so dark or bright scenes keep some of their character: a median of
    // 0.2 without a face aims for 0.2 + 0.7 * 0.25 = 0.375.
    const double d = m + 0.7 * (target - m);

    double exposure = 0;
    if (std::fabs(d - m) > 0.015) {
        const bool brightening = m < d;
        double lo = brightening ? 0 : -2, hi = brightening ? 2 : 0;
        bool failed = false;
        // Seven halvings narrow 2 stops to 1/64 stop, finer than the 0.05 steps the result is
        // rounded to.
        for (int step = 0; step < 7 && !failed; ++step) {
            const double mid = (lo + hi) / 2;
            const auto t = measure(tone(mid, 0, 0, 0, 0, 0));
            if (!t) {
                failed = true;
                break;
            }
            // Past the target, or (brightening) the brightest twentieth close to white: too bright.
            if (brightness(*t) > d || (brightening && t->p95 > 0.92)) hi = mid;
            else lo = mid;
        }
        exposure = failed ? 0 : hundredths(std::round(((lo + hi) / 2) / 0.05) * 0.05);
    }

    const auto exposed = measure(tone(exposure, 0, 0, 0, 0, 0));
    if (!exposed) return std::nullopt;
    const double highlights = highlightsFor(*exposed);
    const double shadows = shadowsFor(*exposed);

    double whites = 0;
    {
        // Bisection for the highest whites that keep p995 at or below 0.965; it relies on p995
        // rising with whites. If the limit is never passed, the result rounds to 70. A failed
        // render leaves 0 instead of ending the solve.
        double lo = -40, hi = 70;
        bool failed = false;
        for (int step = 0; step < 7; ++step) {
            const double mid = (lo + hi) / 2;
            const auto t = measure(tone(exposure, 0, highlights, shadows, mid, 0));
            if (!t) {
                failed = true;
                break;
            }
            (t->p995 > 0.965 ? hi : lo) = mid;
        }
        whites = failed ? 0 : hundredths(std::round((lo + hi) / 2));
    }

    double blacks = 0;
    {
        // The same search on the dark end, with the whites just found applied: it settles where
        // p005 reaches 0.02, or at -70 if the shadows stay above that.
        double lo = -70, hi = 25;
        bool failed = false;
        for (int step = 0; step < 7; ++step) {
            const double mid = (lo + hi) / 2;
            const auto t = measure(tone(exposure, 0, highlights, shadows, whites, mid));
            if (!t) {
                failed = true;
                break;
            }
            (t->p005 > 0.02 ? hi : lo) = mid;
        }
        blacks = failed ? 0 : hundredths(std::round((lo + hi) / 2));
    }

    // Stays 0 when the last measurement fails; the sliders already solved are still returned.
    double contrast = 0;
    if (const auto t = measure(tone(exposure, 0, highlights, shadows, whites, blacks))) contrast = contrastFor(t->p90 - t->p10);
    return tone(exposure, contrast, highlights, shadows, whites, blacks);
}

double highlightsFor(const ToneStats& t) {
    // With clippedHigh 0.02 and p995 0.98 this is 12 + 28 = 40, so highlights become -40.
    const double h = 600 * t.clippedHigh + 350 * (t.p995 - 0.9);
    if (!(h > 0)) return 0;
    return h > 70 ? -70 : 0.0 - std::round(h); // 0.0 - x: never a negative zero
}

double shadowsFor(const ToneStats& t) {
    // With clippedLow 0.01, median 0.2 and p05 0.06 this is 3 + 15 + 21 = 39. The two inner limits
    // keep a bright picture from lowering the sum.
    const double s = 300 * t.clippedLow + 150 * std::max(0.0, 0.3 - t.median) + 350 * std::max(0.0, 0.12 - t.p05);
    return s > 60 ? 60 : std::round(s);
}

double contrastFor(double spread) { return spread < 0.3 ? 35 : spread < 0.45 ? 18 : spread < 0.6 ? 8 : 0; }

double vibranceFor(double saturation) {
    // A saturation of 0.2 gives 15.4, rounded to 15; from 0.34 upward, and for NaN, nothing is
    // added.
    const double x = (0.34 - saturation) * 110;
    if (!(x > 0)) return 0;
    return std::round(std::min(30.0, x));
}

std::optional<EditRecipe> autoAdjust(const EditRecipe& recipe, PhotoSource& source) {
    return autoAdjust(recipe, source.orientedSize(), sourceRenderer(source));
}

std::optional<EditRecipe> autoAdjust(const EditRecipe& recipe, const PixelSize& orientedSize,
                                     const RenderFunction& render) {
    const EditRecipe measuring = measuringRecipe(recipe);
    const double scale = renderScale(orientedSize);
    const auto first = render(measuring, scale);
    if (!first || first->isEmpty()) return std::nullopt;
    const std::vector<RectF> faces = detectFaces(*first);
    const auto solved = solveTone(measuring, faces, scale, render);
    if (!solved) return std::nullopt;

    EditRecipe result = recipe;
    result.tone = *solved;
    if (!recipe.color.monochrome) {
        // Measured with the solved tone in place, because tone changes saturation too. If this
        // render or its measurement fails, the recipe's own vibrance stays, as it does for
        // monochrome.
        EditRecipe toned = measuring;
        toned.tone = *solved;
        if (const auto image = render(toned, scale); image && !image->isEmpty())
            if (const auto t = ToneStats::measure(*image, faces)) result.color.vibrance = vibranceFor(t->saturation);
    }
    return result;
}

} // namespace lumivale::AutoSettings
