/*
 * Builds a smooth tone curve through a list of points and evaluates it. The constructor does the
 * costly work once: it filters and sorts the points, gives each knot a slope and then limits the
 * slopes. After that, value finds the interval around x and reads the stored knots. The three
 * lists must keep equal lengths and at least two entries, because value reads their ends without a
 * test.
 */
#include "recipe/CurveSpline.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

CurveSpline::CurveSpline(const std::vector<CurvePoint>& input) {
    // A point that is not a number has no place on the curve (and would break the sort's ordering).
    std::vector<CurvePoint> sorted;
    sorted.reserve(input.size());
    for (const CurvePoint& p : input)
        if (std::isfinite(p.x) && std::isfinite(p.y)) sorted.push_back(p);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Compared with the sorted neighbour, not the last point kept.
        if (i > 0 && !(sorted[i].x - sorted[i - 1].x > 1e-6)) continue;
        xs.push_back(sorted[i].x);
        ys.push_back(sorted[i].y);
    }
    if (xs.size() < 2) {
        xs = {0, 1};
        ys = {0, 1};
    }
    const std::size_t n = xs.size();
    std::vector<double> d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i)
        d[i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
    ms.assign(n, 0.0);
    ms[0] = d[0];
    ms[n - 1] = d[n - 2];
    // Where the neighbouring segments change direction or one is flat, a slope of 0 keeps the
    // curve from overshooting the knot.
    for (std::size_t i = 1; i + 1 < n; ++i)
        ms[i] = d[i - 1] * d[i] <= 0 ? 0.0 : (d[i - 1] + d[i]) / 2;
    // Fritsch-Carlson: limit the slopes so that every interval stays monotone.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (d[i] == 0) {
            ms[i] = 0;
            ms[i + 1] = 0;
            continue;
        }
        const double a = ms[i] / d[i];
        const double b = ms[i + 1] / d[i];
        const double sum = a * a + b * b;
        // Slopes of 3 times d on both sides give a sum of 18 and t = 0.707, so both shrink to
        // about 2.12 times d.
        if (sum > 9) {
            const double t = 3 / std::sqrt(sum);
            ms[i] = t * a * d[i];
            ms[i + 1] = t * b * d[i];
        }
    }
}

double CurveSpline::value(double x) const {
    const std::size_t n = xs.size();
    if (x <= xs.front()) return ys.front();
    if (x >= xs.back()) return ys.back();
    std::size_t k = 0;
    while (k < n - 2 && x > xs[k + 1])
        ++k;
    const double h = xs[k + 1] - xs[k];
    const double t = (x - xs[k]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double y = (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * ms[k] +
                     (-2 * t3 + 3 * t2) * ys[k + 1] + (t3 - t2) * h * ms[k + 1];
    return std::clamp(y, 0.0, 1.0);
}

} // namespace lumivale
