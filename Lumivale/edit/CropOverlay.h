#pragma once

#include "edit/PhotoOverlay.h"
#include "recipe/CropRect.h"

#include <QLineF>
#include <functional>
#include <vector>

namespace lumivale {

// The crop tool over the photo frame: the outside shaded, guide lines and a border inside the crop, a move
// drag inside it and a resize drag on each corner handle. Every step writes the whole rectangle through
// writeCrop; onBegin runs once per drag, at its first move of at least 1 point.
class CropOverlay : public PhotoOverlay {
    Q_OBJECT
public:
    enum class Corner { topLeft, topRight, bottomLeft, bottomRight };
    static constexpr Corner corners[] = {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight};

    explicit CropOverlay(QWidget* parent = nullptr);
    ~CropOverlay() override;

    std::function<CropRect()> readCrop;
    std::function<void(const CropRect&)> writeCrop;
    std::function<void()> onBegin;
    // Width over height of the pixels the crop must keep; none (or a value that is no positive number)
    // for a free crop.
    void setLockedAspect(std::optional<double> aspect);
    // The guide by its stored name: "Thirds", "Golden ratio", "Grid", "Diagonals" or "None".
    void setGuide(const QString& guide);

    // ---- Rules ----
    // The crop brought into range and mapped into the photo rectangle F.
    static QRectF displayRect(const CropRect& crop, const QRectF& F);
    static CropRect move(const CropRect& start, double dx, double dy);
    // The dragged corner moved by (dx, dy) fractions, the opposite corner fixed, at least 0.05 on a side,
    // within the frame, keeping the locked ratio (pixels) on a frame of frameAspect.
    static CropRect resize(const CropRect& start, Corner corner, double dx, double dy,
                           std::optional<double> lockedAspect, double frameAspect);
    // The guide's lines inside R, in drawing order.
    static std::vector<QLineF> guideLines(const QString& guide, const QRectF& R);
    // The 32-point square of a corner's handle.
    static QRectF handleRect(Corner corner, const QRectF& R);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void endDrag() override;

private:
    CropRect currentCrop() const;

    std::optional<double> lockedAspect_;
    QString guide_ = QStringLiteral("Thirds");
    // The drag under way: what it holds and where it began.
    std::optional<Corner> grabbedCorner_;
    bool grabbedMove_ = false;
    QPointF pressPoint_;
    std::optional<CropRect> start_;
};

} // namespace lumivale
