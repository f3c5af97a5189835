/*
 * Paints heal spots as circles and edits them with the mouse. The list and the selection live
 * outside: they are read through callbacks for each paint and press, and the list is written back
 * whole. press decides what a mouse press does and drag computes the moved list; both are static
 * and leave the members alone. grab_, startSpot_ and pressPoint_ carry a drag from the press to
 * endDrag.
 */
#include "edit/HealOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

QPointF at(const QRectF& F, double x, double y) { return QPointF(F.x() + x * F.width(), F.y() + y * F.height()); }

double distance(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Left and top edges inside, right and bottom outside.
bool insidePhoto(const QPointF& P, const QRectF& F) {
    return P.x() >= F.left() && P.x() < F.right() && P.y() >= F.top() && P.y() < F.bottom();
}

} // namespace

HealOverlay::HealOverlay(QWidget* parent) : PhotoOverlay(parent) {}

HealOverlay::~HealOverlay() { endDrag(); }

// Counts only for spots added by later presses; existing spots keep their own values, so no
// repaint is needed.
void HealOverlay::setBrush(double brush, double feather, double opacity) {
    brush_ = brush;
    feather_ = feather;
    opacity_ = opacity;
}

HealOverlay::Press HealOverlay::press(const std::vector<Spot>& spots, std::optional<int> selected, const QPointF& P,
                                      const QRectF& F, double aspect, double brush, double feather, double opacity) {
    Press result;
    result.selected = selected;
    // Radii are fractions of the long side. On a 600 x 400 photo a radius of 0.012 is 7.2 points,
    // which the hit tests below widen to 10.
    const double Lp = PhotoOverlay::longSide(F, aspect);
    const int count = int(spots.size());
    // The source goes first, so it can be grabbed even where it lies over a spot. A selection
    // outside the list is skipped here.
    if (selected && *selected >= 0 && *selected < count) {
        const Spot& s = spots[size_t(*selected)];
        if (distance(P, at(F, s.sourceX, s.sourceY)) <= std::max(10.0, s.radius * Lp)) {
            result.grab = Grab{true, *selected};
            result.startSpot = s;
            return result;
        }
    }
    // Backwards, because later spots are painted over earlier ones: the topmost one wins.
    for (int i = count - 1; i >= 0; --i) {
        const Spot& s = spots[size_t(i)];
        if (distance(P, at(F, s.x, s.y)) <= std::max(10.0, s.radius * Lp)) {
            result.selected = i;
            result.grab = Grab{false, i};
            result.startSpot = s;
            return result;
        }
    }
    // Comes after the hit tests, so a circle reaching past the photo's edge can still be grabbed
    // there. Outside the photo nothing is grabbed and the selection stays.
    if (!insidePhoto(P, F)) return result;
    const double px = (P.x() - F.x()) / F.width(), py = (P.y() - F.y()) / F.height();
    // The source starts 2.6 radii to the right, or to the left when that would pass 0.98. With
    // brush 0.012 on a landscape photo the offset is 0.0312: a press at 0.5 puts it at 0.5312, one
    // at 0.96 at 0.9288.
    const double o = 2.6 * brush * Lp / F.width();
    double sx = px + o <= 0.98 ? px + o : px - o;
    // Needed for large brushes: with an offset of 0.65 a press at 0.5 turns left to -0.15, which
    // becomes 0.
    sx = std::min(1.0, std::max(0.0, sx));
    Spot added;
    added.x = px;
    added.y = py;
    added.radius = brush;
    added.sourceX = sx;
    added.sourceY = py;
    added.clone = false;
    added.feather = feather;
    added.opacity = opacity;
    std::vector<Spot> grown = spots;
    grown.push_back(added);
    result.spots = grown;
    result.selected = int(grown.size()) - 1;
    // The new spot is grabbed at once, so the same press can drag it into place together with its
    // source.
    result.grab = Grab{false, *result.selected};
    result.startSpot = added;
    return result;
}

std::vector<Spot> HealOverlay::drag(std::vector<Spot> spots, const Grab& grab, const Spot& start, double dx,
                                    double dy) {
    // The list is read again at each move and may no longer hold the grabbed index; it is then
    // returned unchanged.
    if (grab.index < 0 || grab.index >= int(spots.size())) return spots;
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    Spot& s = spots[size_t(grab.index)];
    if (!grab.source) {
        s.x = unit(start.x + dx);
        s.y = unit(start.y + dy);
    }
    // Source and spot move by the same amount, but each is clamped alone. From x 0.9 and source
    // 0.95, a dx of 0.08 gives 0.98 and 1.0, narrowing the gap; as each move starts from the spot
    // at the press, the gap returns when the pointer does.
    s.sourceX = unit(start.sourceX + dx);
    s.sourceY = unit(start.sourceY + dy);
    return spots;
}

void HealOverlay::paintEvent(QPaintEvent*) {
    const QRectF F = photoRect();
    if (!(F.width() > 0 && F.height() > 0) || !readSpots) return;
    const std::vector<Spot> spots = readSpots();
    const std::optional<int> selected = readSelected ? readSelected() : std::nullopt;
    const double Lp = longSide(F, aspect());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const QColor accent = palette().color(QPalette::Highlight);
    for (int i = 0; i < int(spots.size()); ++i) {
        const Spot& s = spots[size_t(i)];
        const QPointF C = at(F, s.x, s.y);
        const double rd = std::max(3.0, s.radius * Lp);
        // An empty selection equals no index, so every spot then takes the plain branch.
        if (selected == i) {
            const QPointF S = at(F, s.sourceX, s.sourceY);
            p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.6f), 1));
            p.drawLine(C, S);
            QPen dashed(Qt::white, 1.5, Qt::CustomDashLine);
            dashed.setDashPattern({4 / 1.5, 3 / 1.5}); // dash lengths count in pen widths
            p.setPen(dashed);
            p.drawEllipse(S, rd, rd);
            p.setPen(QPen(accent, 2));
            p.drawEllipse(C, rd, rd);
        } else {
            p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.85f), 1));
            p.drawEllipse(C, rd, rd);
        }
    }
}

void HealOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !photoUsable() || !readSpots) {
        event->ignore();
        return;
    }
    // One undo step per press, however long the drag that follows.
    if (onBegin) onBegin();
    const Press result = press(readSpots(), readSelected ? readSelected() : std::nullopt, event->position(),
                               photoRect(), aspect(), brush_, feather_, opacity_);
    // The list goes out before the selection, so that the index of an added spot already exists
    // when writeSelected runs.
    if (result.spots && writeSpots) writeSpots(*result.spots);
    if (writeSelected) writeSelected(result.selected);
    pressPoint_ = event->position();
    grab_ = result.grab;
    startSpot_ = result.startSpot;
    update();
}

void HealOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!grab_ || !startSpot_ || !readSpots) return;
    const QRectF F = photoRect();
    if (!(F.width() > 0 && F.height() > 0)) return;
    // Measured from the press, not from the last move, to match startSpot_.
    const QPointF t = event->position() - pressPoint_;
    if (writeSpots) writeSpots(drag(readSpots(), *grab_, *startSpot_, t.x() / F.width(), t.y() / F.height()));
    update();
}

void HealOverlay::mouseReleaseEvent(QMouseEvent*) { endDrag(); }

void HealOverlay::endDrag() {
    // The moves have already written their results, so ending a drag only forgets what was
    // grabbed.
    grab_.reset();
    startSpot_.reset();
}

} // namespace lumivale
