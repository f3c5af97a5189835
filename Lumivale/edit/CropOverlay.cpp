#include "edit/CropOverlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace lumivale {

CropOverlay::CropOverlay(QWidget* parent) : PhotoOverlay(parent) {}

CropOverlay::~CropOverlay() { endDrag(); }

void CropOverlay::setLockedAspect(std::optional<double> aspect) {
    if (aspect && !(std::isfinite(*aspect) && *aspect > 0)) aspect.reset();
    lockedAspect_ = aspect;
}

void CropOverlay::setGuide(const QString& guide) {
    guide_ = guide;
    update();
}

QRectF CropOverlay::displayRect(const CropRect& crop, const QRectF& F) {
    const CropRect c = crop.clamped();
    return QRectF(F.x() + c.x * F.width(), F.y() + c.y * F.height(), c.width * F.width(), c.height * F.height());
}

CropRect CropOverlay::move(const CropRect& start, double dx, double dy) {
    CropRect moved = start;
    moved.x = std::min(std::max(start.x + dx, 0.0), 1 - start.width);
    moved.y = std::min(std::max(start.y + dy, 0.0), 1 - start.height);
    return moved;
}

CropRect CropOverlay::resize(const CropRect& start, Corner corner, double dx, double dy,
                             std::optional<double> lockedAspect, double frameAspect) {
    const double L = start.x, T = start.y, Rt = start.x + start.width, B = start.y + start.height;
    const bool movesLeft = corner == Corner::topLeft || corner == Corner::bottomLeft;
    const bool movesTop = corner == Corner::topLeft || corner == Corner::topRight;
    const double cw = std::max(0.05, movesLeft ? Rt - std::clamp(L + dx, 0.0, 1.0) : std::clamp(Rt + dx, 0.0, 1.0) - L);
    const double ch = std::max(0.05, movesTop ? B - std::clamp(T + dy, 0.0, 1.0) : std::clamp(B + dy, 0.0, 1.0) - T);
    const double maxW = movesLeft ? Rt : 1 - L;
    const double maxH = movesTop ? B : 1 - T;
    // A ratio on a frame without a usable aspect cannot be kept: the crop is free then.
    const double u = lockedAspect && frameAspect > 0 ? *lockedAspect / frameAspect : 0;
    double w = 0, h = 0;
    if (!(u > 0) || !std::isfinite(u)) {
        w = std::min(cw, maxW);
        h = std::min(ch, maxH);
    } else {
        if (cw / ch > u) {
            h = ch;
            w = h * u;
        } else {
            w = cw;
            h = w / u;
        }
        if (w > maxW) {
            w = maxW;
            h = w / u;
        }
        if (h > maxH) {
            h = maxH;
            w = h * u;
        }
    }
    return CropRect{movesLeft ? Rt - w : L, movesTop ? B - h : T, w, h};
}

std::vector<QLineF> CropOverlay::guideLines(const QString& guide, const QRectF& R) {
    std::vector<double> fractions;
    std::vector<QLineF> lines;
    if (guide == QLatin1String("Thirds")) fractions = {1.0 / 3, 2.0 / 3};
    else if (guide == QLatin1String("Golden ratio")) fractions = {0.382, 0.618};
    else if (guide == QLatin1String("Grid")) fractions = {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875};
    else if (guide == QLatin1String("Diagonals")) {
        lines.emplace_back(R.topLeft(), R.bottomRight());
        lines.emplace_back(R.topRight(), R.bottomLeft());
        fractions = {0.5};
    }
    for (double f : fractions) {
        const double x = R.left() + R.width() * f;
        const double y = R.top() + R.height() * f;
        lines.emplace_back(x, R.top(), x, R.bottom());
        lines.emplace_back(R.left(), y, R.right(), y);
    }
    return lines;
}

QRectF CropOverlay::handleRect(Corner corner, const QRectF& R) {
    QPointF c;
    switch (corner) {
    case Corner::topLeft: c = R.topLeft(); break;
    case Corner::topRight: c = R.topRight(); break;
    case Corner::bottomLeft: c = R.bottomLeft(); break;
    case Corner::bottomRight: c = R.bottomRight(); break;
    }
    return QRectF(c.x() - 16, c.y() - 16, 32, 32);
}

CropRect CropOverlay::currentCrop() const { return readCrop ? readCrop() : CropRect::full(); }

void CropOverlay::paintEvent(QPaintEvent*) {
    const QRectF F = photoRect();
    if (!(F.width() > 0 && F.height() > 0)) return;
    const QRectF R = displayRect(currentCrop(), F);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(QRectF(rect()));
    shade.addRect(R);
    p.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.6f));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    for (const QLineF& line : guideLines(guide_, R)) p.drawLine(line);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(R);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (Corner corner : corners) {
        const QRectF handle = handleRect(corner, R).adjusted(10, 10, -10, -10);
        p.drawRoundedRect(handle, 2, 2);
    }
}

void CropOverlay::mousePressEvent(QMouseEvent* event) {
    const QRectF F = photoRect();
    if (event->button() != Qt::LeftButton || !photoUsable()) {
        event->ignore();
        return;
    }
    const QRectF R = displayRect(currentCrop(), F);
    const QPointF P = event->position();
    grabbedCorner_.reset();
    grabbedMove_ = false;
    // Handles lie over the move area; the last drawn wins.
    for (auto it = std::rbegin(corners); it != std::rend(corners); ++it)
        if (handleRect(*it, R).contains(P)) {
            grabbedCorner_ = *it;
            break;
        }
    if (!grabbedCorner_ && R.contains(P)) grabbedMove_ = true;
    if (!grabbedCorner_ && !grabbedMove_) {
        event->ignore();
        return;
    }
    pressPoint_ = P;
    start_.reset();
    event->accept();
}

void CropOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!grabbedCorner_ && !grabbedMove_) return;
    const QRectF F = photoRect();
    if (!(F.width() > 0 && F.height() > 0)) return;
    const QPointF t = event->position() - pressPoint_;
    if (!start_) {
        if (std::hypot(t.x(), t.y()) < 1) return;
        start_ = currentCrop().clamped();
        if (onBegin) onBegin();
    }
    const double dx = t.x() / F.width(), dy = t.y() / F.height();
    const CropRect next = grabbedCorner_ ? resize(*start_, *grabbedCorner_, dx, dy, lockedAspect_, aspect())
                                         : move(*start_, dx, dy);
    if (writeCrop) writeCrop(next.clamped());
    update();
}

void CropOverlay::mouseReleaseEvent(QMouseEvent*) { endDrag(); }

void CropOverlay::endDrag() {
    grabbedCorner_.reset();
    grabbedMove_ = false;
    start_.reset();
}

} // namespace lumivale
