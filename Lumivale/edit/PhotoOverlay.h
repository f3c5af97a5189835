#pragma once

#include <QRectF>
#include <QWidget>
#include <optional>

namespace lumivale {

// The common ground of the on-photo tools: a transparent child laid over the whole preview that knows
// where the photo lies. The photo's rectangle is the frame the edit view gives while zoomed, else the
// photo's aspect fitted into the overlay less the padding. A photo without area takes no input. A drag
// ends when the overlay is hidden or destroyed, so no tool stays half-way.
class PhotoOverlay : public QWidget {
    Q_OBJECT
public:
    explicit PhotoOverlay(QWidget* parent = nullptr);

    void setAspect(double aspect);
    void setPadding(double padding);
    void setFrame(const std::optional<QRectF>& frame);
    double aspect() const { return aspect_; }

    // The photo's rectangle in the overlay, points.
    QRectF photoRect() const;
    // The photo's rectangle for these values (a frame that is no rectangle counts as none).
    static QRectF photoRect(const std::optional<QRectF>& frame, double aspect, const QSizeF& size, double padding);
    // The photo's long side in points: its width, or its height when it stands upright.
    static double longSide(const QRectF& photo, double aspect);

    // Ends the drag in progress, if any, as a release would; called on hide, destruction and when the
    // photo changes under the drag.
    virtual void endDrag() {}

protected:
    // A press the tool may act on: there is a photo to act on.
    bool photoUsable() const;
    void hideEvent(QHideEvent* event) override;

private:
    double aspect_ = 1.5;
    double padding_ = 0;
    std::optional<QRectF> frame_;
};

} // namespace lumivale
