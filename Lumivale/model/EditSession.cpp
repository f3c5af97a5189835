#include "model/EditSession.h"

#include "model/AppModel.h"

#include <QPointer>
#include <cmath>

namespace lumivale {

namespace {

template <class T>
bool same(const T& a, const T& b) { return a == b; }
// A NaN is equal to nothing, itself included.
bool same(double a, double b) { return a == b; }

} // namespace

EditSession::EditSession(AppModel& model, QObject* parent) : QObject(parent), model_(model) {}

EditSession::~EditSession() = default;

void EditSession::setSource(const std::shared_ptr<PhotoSource>& value) {
    source_ = value;
    Q_EMIT sourceChanged();
}

void EditSession::setLoadedID(const std::optional<QString>& value) {
    if (same(loadedID_, value)) return;
    loadedID_ = value;
    Q_EMIT loadedIDChanged();
}

void EditSession::setShowBefore(bool value) {
    if (same(showBefore_, value)) return;
    showBefore_ = value;
    Q_EMIT showBeforeChanged();
}

void EditSession::setPeeking(bool value) {
    if (same(peeking_, value)) return;
    peeking_ = value;
    Q_EMIT peekingChanged();
}

void EditSession::setShowClipping(bool value) {
    if (same(showClipping_, value)) return;
    showClipping_ = value;
    Q_EMIT showClippingChanged();
}

void EditSession::setClipDrag(const std::optional<ClipSide>& value) {
    if (same(clipDrag_, value)) return;
    clipDrag_ = value;
    Q_EMIT clipDragChanged();
}

void EditSession::setSideBySide(bool value) {
    if (same(sideBySide_, value)) return;
    sideBySide_ = value;
    Q_EMIT sideBySideChanged();
}

void EditSession::setCropping(bool value) {
    if (same(cropping_, value)) return;
    cropping_ = value;
    Q_EMIT croppingChanged();
}

void EditSession::setZoom(const std::optional<double>& value) {
    if (same(zoom_, value)) return;
    zoom_ = value;
    Q_EMIT zoomChanged();
}

void EditSession::setPanelHidden(bool value) {
    if (same(panelHidden_, value)) return;
    panelHidden_ = value;
    Q_EMIT panelHiddenChanged();
}

void EditSession::setPan(const QSizeF& value) {
    if (same(pan_, value)) return;
    pan_ = value;
    Q_EMIT panChanged();
}

void EditSession::setHistogram(const std::optional<Histogram>& value) {
    if (same(histogram_, value)) return;
    histogram_ = value;
    Q_EMIT histogramChanged();
}

void EditSession::setHealing(bool value) {
    if (same(healing_, value)) return;
    healing_ = value;
    Q_EMIT healingChanged();
}

void EditSession::setSelectedSpot(const std::optional<int>& value) {
    if (same(selectedSpot_, value)) return;
    selectedSpot_ = value;
    Q_EMIT selectedSpotChanged();
}

void EditSession::setBrushSize(double value) {
    if (same(brushSize_, value)) return;
    brushSize_ = value;
    Q_EMIT brushSizeChanged();
}

void EditSession::setHealFeather(double value) {
    if (same(healFeather_, value)) return;
    healFeather_ = value;
    Q_EMIT healFeatherChanged();
}

void EditSession::setHealOpacity(double value) {
    if (same(healOpacity_, value)) return;
    healOpacity_ = value;
    Q_EMIT healOpacityChanged();
}

void EditSession::setSelectedMaskID(const std::optional<QString>& value) {
    if (same(selectedMaskID_, value)) return;
    selectedMaskID_ = value;
    Q_EMIT selectedMaskIDChanged();
}

void EditSession::setPlacingShapeID(const std::optional<QString>& value) {
    if (same(placingShapeID_, value)) return;
    placingShapeID_ = value;
    Q_EMIT placingShapeIDChanged();
}

void EditSession::setDrawingShapeID(const std::optional<QString>& value) {
    if (same(drawingShapeID_, value)) return;
    drawingShapeID_ = value;
    Q_EMIT drawingShapeIDChanged();
}

void EditSession::setPickingPoint(bool value) {
    if (same(pickingPoint_, value)) return;
    pickingPoint_ = value;
    Q_EMIT pickingPointChanged();
}

void EditSession::setCropGuide(const CropGuide& value) {
    if (same(cropGuide_, value)) return;
    cropGuide_ = value;
    Q_EMIT cropGuideChanged();
}

void EditSession::setPickingWhite(bool value) {
    if (same(pickingWhite_, value)) return;
    pickingWhite_ = value;
    Q_EMIT pickingWhiteChanged();
}

void EditSession::setLevelFailed(bool value) {
    if (same(levelFailed_, value)) return;
    levelFailed_ = value;
    Q_EMIT levelFailedChanged();
}

void EditSession::setSelectedPointID(const std::optional<QString>& value) {
    if (same(selectedPointID_, value)) return;
    selectedPointID_ = value;
    Q_EMIT selectedPointIDChanged();
}

void EditSession::setShowMaskOverlay(bool value) {
    if (same(showMaskOverlay_, value)) return;
    showMaskOverlay_ = value;
    Q_EMIT showMaskOverlayChanged();
}

void EditSession::setMaskVersion(qint64 value) {
    if (same(maskVersion_, value)) return;
    maskVersion_ = value;
    Q_EMIT maskVersionChanged();
}

void EditSession::setFindingMasks(bool value) {
    if (same(findingMasks_, value)) return;
    findingMasks_ = value;
    Q_EMIT findingMasksChanged();
}

void EditSession::setZoomDecodeScale(double value) {
    if (same(zoomDecodeScale_, value)) return;
    zoomDecodeScale_ = value;
    Q_EMIT zoomDecodeScaleChanged();
}

void EditSession::setRevealMasks(qint64 value) {
    if (same(revealMasks_, value)) return;
    revealMasks_ = value;
    Q_EMIT revealMasksChanged();
}

void EditSession::setPanelTab(const PanelTab& value) {
    if (same(panelTab_, value)) return;
    panelTab_ = value;
    Q_EMIT panelTabChanged();
}

void EditSession::setMaskBrushSize(double value) {
    if (same(maskBrushSize_, value)) return;
    maskBrushSize_ = value;
    Q_EMIT maskBrushSizeChanged();
}

void EditSession::setMaskBrushFlow(double value) {
    if (same(maskBrushFlow_, value)) return;
    maskBrushFlow_ = value;
    Q_EMIT maskBrushFlowChanged();
}

void EditSession::setMaskErase(bool value) {
    if (same(maskErase_, value)) return;
    maskErase_ = value;
    Q_EMIT maskEraseChanged();
}

void EditSession::setOpenFailed(bool value) {
    if (same(openFailed_, value)) return;
    openFailed_ = value;
    Q_EMIT openFailedChanged();
}

void EditSession::load(const std::optional<Photo>& photo, const QList<Photo>&) {
    if (!photo) {
        setSource(nullptr);
        setLoadedID(std::nullopt);
        return;
    }
    if (loadedID_ == photo->id && source_) return;
    setSource(nullptr);
    setLoadedID(photo->id);
    setOpenFailed(false);
    setZoom(std::nullopt);
    setPan(QSizeF(0, 0));
    setShowBefore(false);
    setHealing(false);
    setSelectedSpot(std::nullopt);
    setPickingPoint(false);
    setPickingWhite(false);
    setSelectedMaskID(std::nullopt);
    cache_ = std::make_shared<PreviewCache>();
    QPointer<EditSession> self(this);
    const QString id = photo->id;
    model_.runForUser([path = photo->url()] { return PhotoSource::open(path); },
                      [self, id](Outcome<std::shared_ptr<PhotoSource>> outcome) {
                          if (!self || self->loadedID_ != id) return;
                          if (outcome.ok() && *outcome.value) self->setSource(*outcome.value);
                          else self->setOpenFailed(true);
                      });
}

void EditSession::findMasks(const EditRecipe&) {}

void EditSession::cycleMaskOverlay() { setMaskVersion(maskVersion_ + 1); }

} // namespace lumivale
