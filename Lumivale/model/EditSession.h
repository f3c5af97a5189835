#pragma once

#include "analysis/Histogram.h"
#include "analysis/NoiseMeter.h"
#include "analysis/WhiteBalanceSolver.h"
#include "catalog/Photo.h"
#include "imaging/Image.h"
#include "model/ClipSide.h"
#include "model/CropGuide.h"
#include "model/PanelTab.h"
#include "recipe/EditRecipe.h"
#include "recipe/Geometry.h"
#include "render/GeometryMode.h"
#include "render/MaskOverlayStyle.h"
#include "render/PhotoSource.h"
#include "render/PreviewCache.h"
#include "render/SampleColor.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivale {

class AppModel;

// The edit screen's state: the shown photo's open original and the recently opened ones, zoom and pan,
// the before, clipping and side-by-side views, the active tool, brush, crop-guide and mask-overlay
// settings, the histogram of the shown render, AI mask finding and the side panel's tab. Created by the
// root view for each visit of the edit screen; lives on the UI thread. Views read and assign the properties
// directly; every observed property notifies only when its value changes (a NaN always does), except
// `source`, which notifies on every assignment. `cropGuide` and `maskOverlay` are mirrored in the settings.
//
// Opening originals, mask finding and the automatic tools run on the model's pools; their results come
// back to the UI thread from the event loop and go nowhere once the session is gone.
class EditSession : public QObject {
    Q_OBJECT

    Q_PROPERTY(std::shared_ptr<lumivale::PhotoSource> source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(std::optional<QString> loadedID READ loadedID WRITE setLoadedID NOTIFY loadedIDChanged)
    Q_PROPERTY(bool openFailed READ openFailed WRITE setOpenFailed NOTIFY openFailedChanged)
    Q_PROPERTY(bool showBefore READ showBefore WRITE setShowBefore NOTIFY showBeforeChanged)
    Q_PROPERTY(bool peeking READ peeking WRITE setPeeking NOTIFY peekingChanged)
    Q_PROPERTY(bool showClipping READ showClipping WRITE setShowClipping NOTIFY showClippingChanged)
    Q_PROPERTY(std::optional<lumivale::ClipSide> clipDrag READ clipDrag WRITE setClipDrag NOTIFY clipDragChanged)
    Q_PROPERTY(bool sideBySide READ sideBySide WRITE setSideBySide NOTIFY sideBySideChanged)
    Q_PROPERTY(bool cropping READ cropping WRITE setCropping NOTIFY croppingChanged)
    Q_PROPERTY(std::optional<double> zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(bool panelHidden READ panelHidden WRITE setPanelHidden NOTIFY panelHiddenChanged)
    Q_PROPERTY(QSizeF pan READ pan WRITE setPan NOTIFY panChanged)
    Q_PROPERTY(std::optional<lumivale::Histogram> histogram READ histogram WRITE setHistogram NOTIFY histogramChanged)
    Q_PROPERTY(bool healing READ healing WRITE setHealing NOTIFY healingChanged)
    Q_PROPERTY(std::optional<int> selectedSpot READ selectedSpot WRITE setSelectedSpot NOTIFY selectedSpotChanged)
    Q_PROPERTY(double brushSize READ brushSize WRITE setBrushSize NOTIFY brushSizeChanged)
    Q_PROPERTY(double healFeather READ healFeather WRITE setHealFeather NOTIFY healFeatherChanged)
    Q_PROPERTY(double healOpacity READ healOpacity WRITE setHealOpacity NOTIFY healOpacityChanged)
    Q_PROPERTY(std::optional<QString> selectedMaskID READ selectedMaskID WRITE setSelectedMaskID NOTIFY selectedMaskIDChanged)
    Q_PROPERTY(std::optional<QString> placingShapeID READ placingShapeID WRITE setPlacingShapeID NOTIFY placingShapeIDChanged)
    Q_PROPERTY(std::optional<QString> drawingShapeID READ drawingShapeID WRITE setDrawingShapeID NOTIFY drawingShapeIDChanged)
    Q_PROPERTY(bool pickingPoint READ pickingPoint WRITE setPickingPoint NOTIFY pickingPointChanged)
    Q_PROPERTY(lumivale::CropGuide cropGuide READ cropGuide WRITE setCropGuide NOTIFY cropGuideChanged)
    Q_PROPERTY(bool pickingWhite READ pickingWhite WRITE setPickingWhite NOTIFY pickingWhiteChanged)
    Q_PROPERTY(bool levelFailed READ levelFailed WRITE setLevelFailed NOTIFY levelFailedChanged)
    Q_PROPERTY(std::optional<QString> selectedPointID READ selectedPointID WRITE setSelectedPointID NOTIFY selectedPointIDChanged)
    Q_PROPERTY(bool showMaskOverlay READ showMaskOverlay WRITE setShowMaskOverlay NOTIFY showMaskOverlayChanged)
    Q_PROPERTY(lumivale::Renderer::MaskOverlayStyle maskOverlay READ maskOverlay WRITE setMaskOverlay NOTIFY maskOverlayChanged)
    Q_PROPERTY(qint64 maskVersion READ maskVersion WRITE setMaskVersion NOTIFY maskVersionChanged)
    Q_PROPERTY(bool findingMasks READ findingMasks WRITE setFindingMasks NOTIFY findingMasksChanged)
    Q_PROPERTY(double zoomDecodeScale READ zoomDecodeScale WRITE setZoomDecodeScale NOTIFY zoomDecodeScaleChanged)
    Q_PROPERTY(qint64 revealMasks READ revealMasks WRITE setRevealMasks NOTIFY revealMasksChanged)
    Q_PROPERTY(lumivale::PanelTab panelTab READ panelTab WRITE setPanelTab NOTIFY panelTabChanged)
    Q_PROPERTY(double maskBrushSize READ maskBrushSize WRITE setMaskBrushSize NOTIFY maskBrushSizeChanged)
    Q_PROPERTY(double maskBrushFlow READ maskBrushFlow WRITE setMaskBrushFlow NOTIFY maskBrushFlowChanged)
    Q_PROPERTY(bool maskErase READ maskErase WRITE setMaskErase NOTIFY maskEraseChanged)

public:
    // One entry of the recent list: a photo's id, its open original and the preview cache its renders share.
    struct OpenedSource {
        QString id;
        std::shared_ptr<PhotoSource> source;
        std::shared_ptr<PreviewCache> previewCache;
    };

    using RenderFunction = std::function<std::optional<Image>(PhotoSource& source, const EditRecipe& recipe,
                                                              GeometryMode mode,
                                                              const std::optional<QString>& selectedMaskID,
                                                              double scale)>;

    // The slow work, given to the session so tests can hold, order and record it. Both run on workers.
    struct Services {
        // Opens the original at a path; null when it does not open. Default: PhotoSource::open.
        std::function<std::shared_ptr<PhotoSource>(const QString& path)> open;
        // Renders as Renderer::render does (no preview cache). Default: Renderer::render.
        RenderFunction render;
        // Renders as `render` does (final geometry, no mask) restarting from the shown source's preview
        // cache, as the preview does; the histogram uses it. Default: Renderer::render with the cache; unset:
        // `render`.
        std::function<std::optional<Image>(PhotoSource& source, PreviewCache& cache, const EditRecipe& recipe,
                                           double scale)>
            renderShown;

        static Services real();
    };

    // The proxy long sides of the automatic tools and the eyedroppers' sampling render.
    static constexpr double whiteBalanceLongSide = 640;
    static constexpr double levelLongSide = 1024;
    static constexpr double uprightLongSide = 800;
    static constexpr double samplingLongSide = 1536;
    // The most originals the recent list keeps open.
    static constexpr int maxOpened = 5;

    // Reads the settings "cropGuide" and "maskOverlayStyle" from the model and sets the renderer's overlay
    // style. The model must outlive the session.
    explicit EditSession(AppModel& model, QObject* parent = nullptr);
    EditSession(AppModel& model, Services services, QObject* parent = nullptr);
    ~EditSession() override;

    // ---- Observed properties ---------------------------------------------------------------------------
    // The shown photo's original; null while it opens, when it did not open, or without a photo.
    const std::shared_ptr<PhotoSource>& source() const { return source_; }
    // Notifies on every assignment. Renders of the shown source share previewCache().
    void setSource(std::shared_ptr<PhotoSource> source);
    // The preview cache of the shown source; null without one.
    const std::shared_ptr<PreviewCache>& previewCache() const { return previewCache_; }
    const std::optional<QString>& loadedID() const { return loadedID_; }
    void setLoadedID(const std::optional<QString>& id);
    // The open of the still-wanted photo returned nothing; false again on every change of photo.
    bool openFailed() const { return openFailed_; }
    void setOpenFailed(bool failed);
    bool showBefore() const { return showBefore_; }
    void setShowBefore(bool on);
    bool peeking() const { return peeking_; }
    void setPeeking(bool on);
    bool showClipping() const { return showClipping_; }
    void setShowClipping(bool on);
    const std::optional<ClipSide>& clipDrag() const { return clipDrag_; }
    void setClipDrag(const std::optional<ClipSide>& side);
    bool sideBySide() const { return sideBySide_; }
    void setSideBySide(bool on);
    bool cropping() const { return cropping_; }
    void setCropping(bool on);
    // None: fitted; otherwise screen pixels per photo pixel.
    const std::optional<double>& zoom() const { return zoom_; }
    void setZoom(const std::optional<double>& zoom);
    bool panelHidden() const { return panelHidden_; }
    void setPanelHidden(bool hidden);
    const QSizeF& pan() const { return pan_; }
    void setPan(const QSizeF& pan);
    const std::optional<Histogram>& histogram() const { return histogram_; }
    void setHistogram(const std::optional<Histogram>& histogram);
    bool healing() const { return healing_; }
    void setHealing(bool on);
    const std::optional<int>& selectedSpot() const { return selectedSpot_; }
    void setSelectedSpot(const std::optional<int>& index);
    double brushSize() const { return brushSize_; }
    void setBrushSize(double size);
    double healFeather() const { return healFeather_; }
    void setHealFeather(double feather);
    double healOpacity() const { return healOpacity_; }
    void setHealOpacity(double opacity);
    const std::optional<QString>& selectedMaskID() const { return selectedMaskID_; }
    void setSelectedMaskID(const std::optional<QString>& id);
    const std::optional<QString>& placingShapeID() const { return placingShapeID_; }
    void setPlacingShapeID(const std::optional<QString>& id);
    const std::optional<QString>& drawingShapeID() const { return drawingShapeID_; }
    void setDrawingShapeID(const std::optional<QString>& id);
    bool pickingPoint() const { return pickingPoint_; }
    void setPickingPoint(bool on);
    CropGuide cropGuide() const { return cropGuide_; }
    // Also writes the setting "cropGuide" when the guide is unchanged.
    void setCropGuide(CropGuide guide);
    bool pickingWhite() const { return pickingWhite_; }
    void setPickingWhite(bool on);
    bool levelFailed() const { return levelFailed_; }
    void setLevelFailed(bool failed);
    const std::optional<QString>& selectedPointID() const { return selectedPointID_; }
    void setSelectedPointID(const std::optional<QString>& id);
    bool showMaskOverlay() const { return showMaskOverlay_; }
    void setShowMaskOverlay(bool on);
    Renderer::MaskOverlayStyle maskOverlay() const { return maskOverlay_; }
    // Every assignment, an unchanged style included, sets the renderer's style, writes the setting
    // "maskOverlayStyle" and raises maskVersion.
    void setMaskOverlay(Renderer::MaskOverlayStyle style);
    qint64 maskVersion() const { return maskVersion_; }
    void setMaskVersion(qint64 version);
    bool findingMasks() const { return findingMasks_; }
    void setFindingMasks(bool on);
    // How many people the shown photo's person masks can tell apart, once a people mask asked for them
    // (findMasks counts them beside the masks); none until then and after a change of photo.
    std::optional<int> peopleFound() const { return peopleFound_; }
    void setPeopleFound(std::optional<int> count);
    double zoomDecodeScale() const { return zoomDecodeScale_; }
    void setZoomDecodeScale(double scale);
    qint64 revealMasks() const { return revealMasks_; }
    void setRevealMasks(qint64 count);
    PanelTab panelTab() const { return panelTab_; }
    void setPanelTab(PanelTab tab);
    double maskBrushSize() const { return maskBrushSize_; }
    void setMaskBrushSize(double size);
    double maskBrushFlow() const { return maskBrushFlow_; }
    void setMaskBrushFlow(double flow);
    bool maskErase() const { return maskErase_; }
    void setMaskErase(bool on);

    // ---- Not observed ---------------------------------------------------------------------------------
    // The change a panel section applies to the shown recipe while its hold-to-peek is pressed.
    std::function<void(EditRecipe&)> peekChange;
    // The canvas size in points, recorded by the edit view when it renders.
    QSizeF viewSize{0, 0};
    // The style at which the current round of overlay cycling began.
    std::optional<Renderer::MaskOverlayStyle> overlayRoundStart;
    // The pan at the start of a drag on the canvas.
    std::optional<QSizeF> panStart;
    // The decode scale of the fitted view, set by the edit view on each fitted render.
    double previewScale = 0.25;
    // The recently opened originals, newest first, at most maxOpened, one per photo id.
    std::vector<OpenedSource> opened;

    // ---- Loading ---------------------------------------------------------------------------------------
    // Shows a photo (or none) and opens its neighbours in advance, starting at once, also while the shown
    // photo's own original opens. Returns at once; an original that must be opened arrives later through
    // sourceChanged.
    void load(const std::optional<Photo>& photo, const QList<Photo>& neighbours = {});
    // Puts the pair at the front of opened, dropping the id's older entry and the oldest beyond maxOpened.
    void remember(const QString& id, std::shared_ptr<PhotoSource> source);
    // Opens in advance every photo neither in opened nor being opened here already, one at a time in the
    // order given, at the lowest priority (AppModel::runAhead); returns at once. A photo chosen while its
    // open here runs is shown from that open rather than opened a second time; one chosen before its open
    // started is opened as the shown photo. A change of photo drops the neighbours not started yet.
    void prefetch(const QList<Photo>& photos);
    // While held, neighbours wait in their queue (one already opening goes on): the edit screen holds them
    // while the shown photo's first preview renders, since an open beside that render slows it.
    void holdAhead(bool held);

    // ---- Automatic tools ------------------------------------------------------------------------------
    // Each renders a proxy of the shown source on the user-initiated pool and resolves on the UI thread:
    // none without a source, when a render or a measurement fails, or when another photo is shown by then.

    // The temperature and tint that make the point (fractions of the shown frame from the left and top;
    // the whole photo unless both are given) neutral.
    QFuture<std::optional<WhiteBalanceSolver::Balance>> solveWhiteBalance(std::optional<double> x,
                                                                          std::optional<double> y,
                                                                          const EditRecipe& recipe);
    // The straighten angle that levels the horizon. Clears levelFailed once its proxy was rendered.
    QFuture<std::optional<double>> autoLevel(const EditRecipe& recipe);
    // The geometry that makes converging verticals upright.
    QFuture<std::optional<Geometry>> autoUpright(const EditRecipe& recipe);
    // The suggested noise-reduction amount and whether the noise is coarse.
    QFuture<std::optional<NoiseMeter::Reading>> measureNoise(const EditRecipe& recipe);
    // The eyedroppers' colour at (x, y) (fractions from the left and top) of a render in mode, at most
    // samplingLongSide pixels long.
    QFuture<std::optional<SampledColor>> sampleColor(const EditRecipe& recipe, GeometryMode mode, double x, double y);
    // Measures the histogram of the shown source rendered with the recipe (final geometry, no mask overlay,
    // at previewScale) on the user-initiated pool into `histogram`; none without a source or when the render
    // gives nothing. Only the newest measurement lands, and only while its photo is shown.
    void measureHistogram(const EditRecipe& recipe);
    // Whether the newest measurement asked for has not landed yet (histogramMeasured follows when it does).
    bool measuringHistogram() const { return histogramLanded_ != histogramAsked_; }
    // Computes the AI masks the recipe needs and the shown source lacks, one computation at a time; a
    // request made while one runs is kept (the newest only) and runs when it ends, if its photo is still
    // shown. maskVersion rises when a computation ends while the photo it began for is still shown.
    void findMasks(const EditRecipe& recipe);
    // The overlay key: shows the overlay, steps through the styles, and hides it when the round is complete.
    void cycleMaskOverlay();

    // The proxy scale for a long side: proxy / the longer oriented side, at most 1; 1 for a longer side of
    // at most 1 pixel or a size that is not finite.
    static double proxyScale(double longSide, const PixelSize& orientedSize);
    // The recipes the proxies render: white balance keeps the whole geometry; Level and Upright keep the
    // white balance and tone, Level of the geometry only its turns and flips.
    static EditRecipe whiteBalanceProxy(const EditRecipe& recipe);
    static EditRecipe levelProxy(const EditRecipe& recipe);
    static EditRecipe uprightProxy(const EditRecipe& recipe);

Q_SIGNALS:
    void sourceChanged();
    void loadedIDChanged();
    void openFailedChanged();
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
    // The newest histogram measurement landed (whether or not the histogram changed), or was dropped
    // because its photo left.
    void histogramMeasured();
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
    void maskOverlayChanged();
    void maskVersionChanged();
    void findingMasksChanged();
    void peopleFoundChanged();
    void zoomDecodeScaleChanged();
    void revealMasksChanged();
    void panelTabChanged();
    void maskBrushSizeChanged();
    void maskBrushFlowChanged();
    void maskEraseChanged();

private:
    using Signal = void (EditSession::*)();

    template <class T>
    bool assign(T& member, const T& value, Signal signal);

    std::shared_ptr<PreviewCache> cacheFor(const std::shared_ptr<PhotoSource>& source) const;
    bool isOpened(const QString& id) const;
    // The shown photo's open came back: remember it, and show it while the photo is still wanted.
    void takeOpened(const QString& id, std::shared_ptr<PhotoSource> source, const QList<Photo>& neighbours);
    void openNextAhead();
    void prefetchArrived(const QString& id, std::shared_ptr<PhotoSource> source);

    AppModel& model_;
    Services services_;

    std::shared_ptr<PhotoSource> source_;
    std::shared_ptr<PreviewCache> previewCache_;
    std::optional<QString> loadedID_;
    bool openFailed_ = false;
    bool showBefore_ = false;
    bool peeking_ = false;
    bool showClipping_ = false;
    std::optional<ClipSide> clipDrag_;
    bool sideBySide_ = false;
    bool cropping_ = false;
    std::optional<double> zoom_;
    bool panelHidden_ = false;
    QSizeF pan_{0, 0};
    std::optional<Histogram> histogram_;
    bool healing_ = false;
    std::optional<int> selectedSpot_;
    double brushSize_ = 1.2;
    double healFeather_ = 30;
    double healOpacity_ = 100;
    std::optional<QString> selectedMaskID_;
    std::optional<QString> placingShapeID_;
    std::optional<QString> drawingShapeID_;
    bool pickingPoint_ = false;
    CropGuide cropGuide_ = CropGuide::thirds;
    bool pickingWhite_ = false;
    bool levelFailed_ = false;
    std::optional<QString> selectedPointID_;
    bool showMaskOverlay_ = true;
    Renderer::MaskOverlayStyle maskOverlay_ = Renderer::MaskOverlayStyle::red;
    qint64 maskVersion_ = 0;
    bool findingMasks_ = false;
    std::optional<int> peopleFound_;
    double zoomDecodeScale_ = 1;
    qint64 revealMasks_ = 0;
    PanelTab panelTab_ = PanelTab::edit;
    double maskBrushSize_ = 4;
    double maskBrushFlow_ = 100;
    bool maskErase_ = false;

    // The newest mask request refused while a computation ran, with the photo it was made for.
    struct MaskRequest {
        std::optional<QString> photoID;
        EditRecipe recipe;
    };
    std::optional<MaskRequest> pendingMasks_;
    // Raised by every histogram measurement asked for; an older one's result is dropped.
    quint64 histogramAsked_ = 0;
    quint64 histogramLanded_ = 0; // the measurement that landed last

    // The neighbours waiting for their open, in order.
    QList<Photo> ahead_;
    // The one neighbour open running, with the neighbours of a load that waits for it instead of opening the
    // same file again.
    struct RunningAhead {
        QString id;
        std::optional<QList<Photo>> shownWith;
    };
    std::optional<RunningAhead> runningAhead_;
    bool aheadHeld_ = false;
};

} // namespace lumivale
