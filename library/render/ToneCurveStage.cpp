/*
 * Bakes the tone sliders and point curves into one interleaved RGB table. Each entry passes
 * through the parametric table, the master curve, the optional region offset and last the three
 * channel curves, and that order shapes the result. toneCurve takes the bytes from curveData and
 * unpacks them into floats for ColorCurves.
 */
#include "render/ToneCurveStage.h"

#include "recipe/CurveSpline.h"
#include "recipe/ToneCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lumivale::Renderer {

namespace {

// Slider values from files: not a number means no change, and huge magnitudes cannot overflow.
double slider(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1e4, 1e4); }

} // namespace

std::optional<QByteArray> curveData(const Curves& curves, int count, double contrast, double whites, double blacks) {
    // NaN is not equal to 0, so a NaN slider passes this test and still yields a table.
    if (contrast == 0 && whites == 0 && blacks == 0 && curves == Curves{}) return std::nullopt;
    count = std::clamp(count, 2, 65536);

    Tone tone;
    tone.contrast = slider(contrast);
    tone.whites = slider(whites);
    tone.blacks = slider(blacks);
    const std::vector<float> base = ToneCurve::lut(tone, count);

    Curves regions = curves;
    regions.regionShadows = slider(curves.regionShadows);
    regions.regionDarks = slider(curves.regionDarks);
    regions.regionLights = slider(curves.regionLights);
    regions.regionHighlights = slider(curves.regionHighlights);
    const bool useRegions = regions.hasRegions();

    const CurveSpline master(curves.rgb), red(curves.red), green(curves.green), blue(curves.blue);
    std::vector<float> table(std::size_t(count) * 3);
    double previous = 0;
    for (int i = 0; i < count; ++i) {
        double t = master.value(base[std::size_t(i)]);
        // The running maximum applies only with regions in use; otherwise a master curve drawn to
        // fall stays falling. With previous at 0.52 and c at 0.50, the entry keeps 0.52.
        if (useRegions) {
            const double c = std::clamp(t + regions.regionOffset(t), 0.0, 1.0);
            // The running maximum keeps the table from falling where the region term would bend it down.
            t = std::max(previous, c);
            previous = t;
        }
        table[std::size_t(i) * 3] = float(red.value(t));
        table[std::size_t(i) * 3 + 1] = float(green.value(t));
        table[std::size_t(i) * 3 + 2] = float(blue.value(t));
    }
    // The copy below fills each byte, so no clearing is needed; 512 entries take 512 x 3 x 4 =
    // 6144 bytes.
    QByteArray bytes(qsizetype(table.size() * sizeof(float)), Qt::Uninitialized);
    std::memcpy(bytes.data(), table.data(), table.size() * sizeof(float));
    return bytes;
}

std::optional<ColorCurves> toneCurve(const EditRecipe& recipe) {
    const auto data = curveData(recipe.curves, 512, recipe.tone.contrast, recipe.tone.whites, recipe.tone.blacks);
    if (!data) return std::nullopt;
    std::vector<float> table(std::size_t(data->size()) / sizeof(float));
    std::memcpy(table.data(), data->constData(), table.size() * sizeof(float));
    return ColorCurves(table, ColorSpace::displayP3);
}

} // namespace lumivale::Renderer
