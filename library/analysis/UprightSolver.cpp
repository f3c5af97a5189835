/*
 * Straightens a photo's verticals by trial: it renders candidate geometries, measures how
 * near-vertical edges lean, and halves a slider's range until the measured lean is close to
 * changing sign. solve first measures the frame with both sliders at zero and stops when it hardly
 * leans. The vertical slider is then searched by the slope, and the straighten slider by the
 * intercept with the found vertical already applied.
 */
#include "analysis/UprightSolver.h"

#include "imaging/Resample.h"
#include "vision/GreyBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace lumivale::UprightSolver {

namespace {

// The measurement of one trial geometry; none when its render or measurement fails.
std::optional<Lines> measure(const RenderFunction& render, const Geometry& geometry) {
    const auto image = render(geometry);
    if (!image || image->isEmpty()) return std::nullopt;
    return detectLines(*image);
}

enum class Fit { slope, intercept };

double value(const Lines& lines, Fit fit) { return fit == Fit::slope ? lines.slope : lines.intercept; }

// Seven halvings between the ends where the measured value changes sign; the bracket's middle, or the
// mid being tried when a render fails. nullopt when the ends do not bracket a sign change.
template <class Trial>
std::optional<double> bisect(const Trial& trial, double range, Fit fit) {
    const auto low = trial(-range), high = trial(range);
    if (!low || !high || !(value(*low, fit) * value(*high, fit) < 0)) return std::nullopt;
    // The direction decides which half is kept. With -2 at the low end and 3 at the high end this
    // is false, so a positive mid becomes the upper end; when the value falls, a positive mid
    // becomes the lower end.
    const bool fallsWithValue = value(*low, fit) >= value(*high, fit);
    double lo = -range, hi = range;
    // A range of 100 starts 200 wide and ends 200 / 128, about 1.56, wide, so the returned middle
    // is within about 0.78 of the sign change.
    for (int step = 0; step < 7; ++step) {
        const double mid = (lo + hi) / 2;
        const auto m = trial(mid);
        if (!m) return mid;
        ((value(*m, fit) > 0) != fallsWithValue ? hi : lo) = mid;
    }
    return (lo + hi) / 2;
}

} // namespace

std::optional<Lines> detectLines(const Image& image) {
    if (image.isEmpty()) return std::nullopt;
    const double W = image.width(), H = image.height();
    const double s = std::min(1.0, 400 / std::max(1.0, std::max(W, H)));
    const int w = std::max(16, int(W * s)), h = std::max(16, int(H * s));
    const Image sized = image.width() == w && image.height() == h ? image : imaging::lanczosResize(image, w, h);
    const std::vector<std::uint8_t> g = greyBitmap(sized);
    if (g.size() != std::size_t(w) * h) return std::nullopt;

    double sumP = 0, sumX = 0, sumXX = 0, sumA = 0, sumXA = 0;
    for (int y = 1; y <= h - 2; ++y) {
        const std::uint8_t* up = g.data() + std::size_t(y - 1) * w;
        const std::uint8_t* mid = up + w;
        const std::uint8_t* down = mid + w;
        for (int x = 1; x <= w - 2; ++x) {
            const int gx = (up[x + 1] + 2 * mid[x + 1] + down[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + down[x - 1]);
            const int gy = (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
            const double p = std::hypot(double(gx), double(gy));
            // The ratio of 3.7 admits leans up to about 15 degrees and also rules out gx = 0
            // before the division below.
            if (!(p > 80) || !(std::abs(gx) > 3.7 * std::abs(gy))) continue;
            // The quotient cancels the edge's polarity: gradients (100, 10) and (-100, -10) both
            // give about 5.7 degrees.
            const double a = std::atan(double(gy) / gx) * 180 / std::numbers::pi;
            const double px = (x - w / 2.0) / w;
            sumP += p;
            sumX += p * px;
            sumXX += p * px * px;
            sumA += p * a;
            sumXA += p * px * a;
        }
    }
    // Asks for an average strength above 1.5 per pixel, which also keeps the divisions by sumP
    // away from zero.
    if (sumP <= 1.5 * w * h) return std::nullopt;
    const double mx = sumX / sumP;
    const double vx = sumXX / sumP - mx * mx;
    // Edges spread evenly over the width have a variance of about 0.083; one near zero would blow
    // up the slope.
    if (vx <= 0.01) return std::nullopt;
    const double ma = sumA / sumP;
    const double slope = (sumXA / sumP - mx * ma) / vx;
    return Lines{ma - mx * slope, slope};
}

std::optional<Geometry> solve(const Geometry& geometry, const RenderFunction& render) {
    if (!render) return std::nullopt;
    Geometry base = geometry;
    base.crop = CropRect::full();
    base.straighten = 0;
    base.vertical = 0;

    const auto first = measure(render, base);
    if (!first) return std::nullopt;
    if (!(std::fabs(first->intercept) > 0.3) && !(std::fabs(first->slope) > 0.6)) return std::nullopt;

    // The base with one slider set to a trial value, rendered and measured.
    const auto trying = [&](double Geometry::*slider) {
        // base is captured by reference, so the straighten trials see the vertical value stored
        // before them; slider is copied because the outer lambda has returned by the time this one
        // runs.
        return [&, slider](double v) {
            Geometry g = base;
            g.*slider = v;
            return measure(render, g);
        };
    };
    const auto vertical = bisect(trying(&Geometry::vertical), 100, Fit::slope);
    base.vertical = vertical ? std::round(*vertical) + 0.0 : 0; // + 0.0: never a negative zero

    const auto straighten = bisect(trying(&Geometry::straighten), 10, Fit::intercept);
    base.straighten = straighten ? std::round(*straighten * 10) / 10 + 0.0 : 0;
    return base;
}

} // namespace lumivale::UprightSolver
