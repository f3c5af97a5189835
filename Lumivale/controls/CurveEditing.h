#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <optional>

namespace lumivale {

// The editing rules of the curve editor on a list of points (x and y in 0...1, x increasing), in the
// editor's points with y = 1 at the top. Pure functions, so they are tested without widgets.
struct CurveEditing {
    using Points = QList<QPointF>;
    // The curve's height at x through the given points.
    using Spline = std::function<double(const Points& points, double x)>;

    static constexpr double grabRadius = 12;   // points
    static constexpr double removeMargin = 24; // points beyond the square
    static constexpr double edgeLimit = 0.03;  // no new point this close to an end or a neighbour
    static constexpr double farLimit = 0.97;   // nor beyond this
    static constexpr double minimumGap = 0.02; // between a dragged point and its neighbours
    static constexpr int maximumPoints = 12;

    // Where a point is drawn.
    static QPointF position(const QPointF& point, const QSizeF& size);
    // The first point whose handle lies within 12 points of s, or none.
    static std::optional<int> grab(const Points& points, const QPointF& s, const QSizeF& size);

    struct GrabOrAdd {
        std::optional<int> index;     // the held point
        std::optional<Points> added;  // the list with a new point, when one was added
    };
    // A handle under s, else a new point on the curve at s's x where one is allowed, else nothing.
    static GrabOrAdd grabOrAdd(const Points& points, const QPointF& s, const QSizeF& size, const Spline& spline);
    // The point i moved to the pointer: ends keep their x, inner points keep 0.02 from their neighbours (a
    // point whose neighbours lie closer than 0.04 goes to their midpoint), y held within 0...1.
    static QPointF dragged(const Points& points, int i, const QPointF& pointer, const QSizeF& size);
    // Whether the pointer lies more than 24 points outside the square.
    static bool beyondRemoval(const QPointF& pointer, const QSizeF& size);
    // Neither the first nor the last point.
    static bool removable(const Points& points, int i);
    // The list after a drag ends: point i removed when it was marked, is valid, and at least 3 points are
    // left to remove it from; none when nothing changes.
    static std::optional<Points> afterDrag(const Points& points, std::optional<int> held, bool removeOnEnd);
    // 97 samples of the curve from x = 0 to 1, in the editor's points.
    static QList<QPointF> samples(const Points& points, const QSizeF& size, const Spline& spline);
};

} // namespace lumivale
