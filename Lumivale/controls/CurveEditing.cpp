/*
 * Holds the geometry of editing a tone curve by its points, which run from 0 to 1 on both axes
 * with y upwards, while the view's y runs down. A press goes through grabOrAdd, moves through
 * dragged, and the end through afterDrag; none of them changes the list it is given. The points
 * must be sorted by x, since neighbours are found by index.
 */
#include "controls/CurveEditing.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

QPointF CurveEditing::position(const QPointF& point, const QSizeF& size) {
    return {point.x() * size.width(), (1 - point.y()) * size.height()};
}

std::optional<int> CurveEditing::grab(const Points& points, const QPointF& s, const QSizeF& size) {
    for (int i = 0; i < points.size(); ++i) {
        // Distance is measured in view units, so the reach is the same at any view size. The first
        // point within it wins, even if a later one is nearer.
        const QPointF d = position(points[i], size) - s;
        if (std::hypot(d.x(), d.y()) < grabRadius) return i;
    }
    return std::nullopt;
}

CurveEditing::GrabOrAdd CurveEditing::grabOrAdd(const Points& points, const QPointF& s, const QSizeF& size,
                                                const Spline& spline) {
    // An empty result means nothing was grabbed or added; a grab gives only an index, an addition
    // the index and the new list.
    if (!(size.width() > 0) || !(size.height() > 0)) return {};
    if (const auto i = grab(points, s, size)) return {i, std::nullopt};
    const double u = s.x() / size.width();
    if (!(u > edgeLimit && u < farLimit) || points.size() >= maximumPoints) return {};
    const auto next = std::find_if(points.begin(), points.end(), [u](const QPointF& p) { return p.x() > u; });
    if (next == points.end() || next == points.begin()) return {};
    const int j = int(next - points.begin());
    // Both neighbours must be further than edgeLimit away, so a new point never lands on top of
    // one.
    if (!(u - points[j - 1].x() > edgeLimit && points[j].x() - u > edgeLimit)) return {};
    Points added = points;
    // Taking y from the spline puts the point on the drawn curve, and inserting at j keeps the x
    // order.
    added.insert(j, QPointF(u, spline(points, u)));
    return {j, added};
}

QPointF CurveEditing::dragged(const Points& points, int i, const QPointF& pointer, const QSizeF& size) {
    double x;
    // The end points keep their x at 0 and 1 and move only up and down.
    if (i == 0) {
        x = 0;
    } else if (i == points.size() - 1) {
        x = 1;
    } else {
        const double lo = points[i - 1].x() + minimumGap;
        const double hi = points[i + 1].x() - minimumGap;
        if (lo > hi) {
            // Neighbours closer than twice the gap (an imported curve): the point cannot keep the gap on both
            // sides, so it stays between them.
            x = (points[i - 1].x() + points[i + 1].x()) / 2;
        } else {
            x = std::min(hi, std::max(lo, std::clamp(pointer.x() / size.width(), 0.0, 1.0)));
        }
    }
    const double y = std::clamp(1 - pointer.y() / size.height(), 0.0, 1.0);
    return {x, y};
}

bool CurveEditing::beyondRemoval(const QPointF& pointer, const QSizeF& size) {
    return pointer.x() < -removeMargin || pointer.x() > size.width() + removeMargin || pointer.y() < -removeMargin ||
           pointer.y() > size.height() + removeMargin;
}

bool CurveEditing::removable(const Points& points, int i) { return i > 0 && i < points.size() - 1; }

std::optional<CurveEditing::Points> CurveEditing::afterDrag(const Points& points, std::optional<int> held,
                                                            bool removeOnEnd) {
    // Three points are the least that allow a removal, so two remain. nullopt means the curve
    // stays as it is.
    if (!removeOnEnd || !held || *held < 0 || *held >= points.size() || points.size() < 3) return std::nullopt;
    Points left = points;
    left.removeAt(*held);
    return left;
}

QList<QPointF> CurveEditing::samples(const Points& points, const QSizeF& size, const Spline& spline) {
    QList<QPointF> line;
    // 96 steps need 97 samples, so both ends are included; i = 48 gives x = 0.5.
    line.reserve(97);
    for (int i = 0; i <= 96; ++i) {
        const double x = i / 96.0;
        line.append(QPointF(x * size.width(), (1 - spline(points, x)) * size.height()));
    }
    return line;
}

} // namespace lumivale
