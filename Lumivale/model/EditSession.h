#pragma once

#include "analysis/Histogram.h"
#include "catalog/Photo.h"
#include "model/ClipSide.h"
#include "model/CropGuide.h"
#include "model/PanelTab.h"
#include "recipe/EditRecipe.h"
#include "render/PhotoSource.h"
#include "render/PreviewCache.h"

#include <QObject>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

namespace lumivale {

class AppModel;

// The edit screen's state: the shown photo's original, zoom and pan, the before, clipping and side-by-side
// views, the active tool, the brushes, the overlays and the side panel's tab. One per visit of the edit
// screen; UI thread only. Setters of observed properties notify only on a change (NaN always notifies;
// the source on every assignment).
class EditSession : public QObject {
    Q_OBJECT
public:
    explicit EditSession(AppModel& model, QObject* parent = nullptr);
    ~EditSession() override;
    const std::shared_ptr<PhotoSource>& source() const { return source_; }
    void setSource(const std::shared_ptr<PhotoSource>& value);
    const std::optional<QString>& loadedID() const { return loadedID_; }
    void setLoadedID(const std::optional<QString>& value);
    bool showBefore() const { return showBefore_; }
    void setShowBefore(bool value);
    bool peeking() const { return peeking_; }
    void setPeeking(bool value);
    bool showClipping() const { return showClipping_; }
    void setShowClipping(bool value);
    const std::optional<ClipSide>& clipDrag() const { return clipDrag_; }
    void setClipDrag(const std::optional<ClipSide>& value);
    bool sideBySide() const { return sideBySide_; }
    void setSideBySide(bool value);
    bool cropping() const { return cropping_; }
    void setCropping(bool value);
    const std::optional<double>& zoom() const { return zoom_; }
    void setZoom(const std::optional<double>& value);
    bool panelHidden() const { return panelHidden_; }
    void setPanelHidden(bool value);
    const QSizeF& pan() const { return pan_; }
    void setPan(const QSizeF& value);
    const std::optional<Histogram>& histogram() const { return histogram_; }
    void setHistogram(const std::optional<Histogram>& value);
    bool healing() const { return healing_; }
    void setHealing(bool value);
    const std::optional<int>& selectedSpot() const { return selectedSpot_; }
    void setSelectedSpot(const std::optional<int>& value);
    double brushSize() const { return brushSize_; }
    void setBrushSize(double value);
    double healFeather() const { return healFeather_; }
    void setHealFeather(double value);
    double healOpacity() const { return healOpacity_; }
    void setHealOpacity(double value);
    const std::optional<QString>& selectedMaskID() const { return selectedMaskID_; }
    void setSelectedMaskID(const std::optional<QString>& value);
    const std::optional<QString>& placingShapeID() const { return placingShapeID_; }
    void setPlacingShapeID(const std::optional<QString>& value);
    const std::optional<QString>& drawingShapeID() const { return drawingShapeID_; }
    void setDrawingShapeID(const std::optional<QString>& value);
    bool pickingPoint() const { return pickingPoint_; }
    void setPickingPoint(bool value);
    const CropGuide& cropGuide() const { return cropGuide_; }
    void setCropGuide(const CropGuide& value);
    bool pickingWhite() const { return pickingWhite_; }
    void setPickingWhite(bool value);
    bool levelFailed() const { return levelFailed_; }
    void setLevelFailed(bool value);
    const std::optional<QString>& selectedPointID() const { return selectedPointID_; }
    void setSelectedPointID(const std::optional<QString>& value);
    bool showMaskOverlay() const { return showMaskOverlay_; }
    void setShowMaskOverlay(bool value);
    qint64 maskVersion() const { return maskVersion_; }
    void setMaskVersion(qint64 value);
    bool findingMasks() const { return findingMasks_; }
    void setFindingMasks(bool value);
    double zoomDecodeScale() const { return zoomDecodeScale_; }
    void setZoomDecodeScale(double value);
    qint64 revealMasks() const { return revealMasks_; }
    void setRevealMasks(qint64 value);
    const PanelTab& panelTab() const { return panelTab_; }
    void setPanelTab(const PanelTab& value);
    double maskBrushSize() const { return maskBrushSize_; }
    void setMaskBrushSize(double value);
    double maskBrushFlow() const { return maskBrushFlow_; }
    void setMaskBrushFlow(double value);
    bool maskErase() const { return maskErase_; }
    void setMaskErase(bool value);
    bool openFailed() const { return openFailed_; }
    void setOpenFailed(bool value);

    // Plain storage, observed by nobody.
    std::function<void(EditRecipe&)> peekChange;
    QSizeF viewSize;
    std::optional<QSizeF> panStart;
    double previewScale = 0.25;
    // The shown source's kept first render steps.
    std::shared_ptr<PreviewCache> previewCache() const { return cache_; }

    // Opens the photo's original off the UI thread; the source arrives through sourceChanged.
    void load(const std::optional<Photo>& photo, const QList<Photo>& neighbours);
    void findMasks(const EditRecipe& recipe);
    void cycleMaskOverlay();

Q_SIGNALS:
    void sourceChanged();
    void loadedIDChanged();
    void showBeforeChanged();
    void peekingChanged();
    void showClippingChanged();
    void clipDragChanged();
    void sideBySideChanged();
    void croppingChanged();
    void zoomChanged();
    void panelHiddenChanged();
    void panChanged();
    void histogramChanged();
    void healingChanged();
    void selectedSpotChanged();
    void brushSizeChanged();
    void healFeatherChanged();
    void healOpacityChanged();
    void selectedMaskIDChanged();
    void placingShapeIDChanged();
    void drawingShapeIDChanged();
    void pickingPointChanged();
    void cropGuideChanged();
    void pickingWhiteChanged();
    void levelFailedChanged();
    void selectedPointIDChanged();
    void showMaskOverlayChanged();
    void maskVersionChanged();
    void findingMasksChanged();
    void zoomDecodeScaleChanged();
    void revealMasksChanged();
    void panelTabChanged();
    void maskBrushSizeChanged();
    void maskBrushFlowChanged();
    void maskEraseChanged();
    void openFailedChanged();

private:
    AppModel& model_;
    std::shared_ptr<PreviewCache> cache_ = std::make_shared<PreviewCache>();
    std::shared_ptr<PhotoSource> source_ = nullptr;
    std::optional<QString> loadedID_ = std::nullopt;
    bool showBefore_ = false;
    bool peeking_ = false;
    bool showClipping_ = false;
    std::optional<ClipSide> clipDrag_ = std::nullopt;
    bool sideBySide_ = false;
    bool cropping_ = false;
    std::optional<double> zoom_ = std::nullopt;
    bool panelHidden_ = false;
    QSizeF pan_ = QSizeF(0, 0);
    std::optional<Histogram> histogram_ = std::nullopt;
    bool healing_ = false;
    std::optional<int> selectedSpot_ = std::nullopt;
    double brushSize_ = 1.2;
    double healFeather_ = 30;
    double healOpacity_ = 100;
    std::optional<QString> selectedMaskID_ = std::nullopt;
    std::optional<QString> placingShapeID_ = std::nullopt;
    std::optional<QString> drawingShapeID_ = std::nullopt;
    bool pickingPoint_ = false;
    CropGuide cropGuide_ = CropGuide::thirds;
    bool pickingWhite_ = false;
    bool levelFailed_ = false;
    std::optional<QString> selectedPointID_ = std::nullopt;
    bool showMaskOverlay_ = true;
    qint64 maskVersion_ = 0;
    bool findingMasks_ = false;
    double zoomDecodeScale_ = 1;
    qint64 revealMasks_ = 0;
    PanelTab panelTab_ = PanelTab::edit;
    double maskBrushSize_ = 4;
    double maskBrushFlow_ = 100;
    bool maskErase_ = false;
    bool openFailed_ = false;
};

} // namespace lumivale
