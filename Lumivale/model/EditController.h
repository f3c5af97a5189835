#pragma once

#include "model/EditRules.h"
#include "model/PreviewRenderer.h"
#include "recipe/EditRecipe.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>

namespace lumivale {

class AppModel;
class Debouncer;
class EditSession;
enum class PanelTab;

// The edit screen's actions and tasks over the app model and one edit session, without widgets: the
// keys, the toolbar's toggles, zoom and pan, the tool switches, the overlays' writes (one undo step per
// gesture), the eyedroppers, the crop aspects reported to the model, and the four keyed tasks (open the
// focused photo, sharpen a resting zoom, find AI masks, measure the histogram). The views show what it
// says and call it.
class EditController : public QObject {
    Q_OBJECT
public:
    // How long a zoom and a recipe rest before the sharper decode and the histogram follow.
    static constexpr int zoomRestMs = 160;
    static constexpr int histogramRestMs = 70;
    // While a drag or zoom runs and full frames at its decode scale take longer than slowFrameMs, frames
    // come a decode rung lower; the full rung follows fullRungRestMs after the last change, or at the
    // drag's end.
    static constexpr double slowFrameMs = 40;
    static constexpr int fullRungRestMs = 150;
    // Neighbours wait at most this long for the shown photo's first frame (a screen that never asks for one).
    static constexpr int firstFrameHoldMs = 1000;
    // A zoomed AI-denoised photo's full-size denoised picture is read once the zoom has rested this long.
    static constexpr int denoisedAheadRestMs = 1000;

    EditController(AppModel& model, EditSession& session, std::shared_ptr<Debouncer> debouncer = nullptr,
                   QObject* parent = nullptr);
    ~EditController() override;

    AppModel& model() const { return model_; }
    EditSession& session() const { return session_; }

    // The canvas: its padding, the display's pixels per point and its size (the fitted decode scale follows).
    double padding() const { return padding_; }
    void setPadding(double padding) { padding_ = padding; }
    double displayScale() const { return displayScale_; }
    void setDisplayScale(double scale);
    void setViewSize(const QSizeF& size);

    // Runs the keyed tasks and the crop-aspect report once; they follow their keys from then on.
    void start();

    // ---- What the screen shows ----
    EditRules::ViewState viewState() const;
    EditRecipe viewRecipe() const;
    std::optional<QString> shapeMaskID() const;
    bool sideBySideActive() const;
    EditRules::ShownImagePlan shownImagePlan() const;
    EditRules::ToolLayer toolLayer() const;
    std::optional<QSizeF> outputSize() const;
    std::optional<QRectF> zoomedFrame() const;
    double fitScale() const;
    double sourceAspect() const;
    double cropFrameAspect() const;
    double cropPhotoAspect() const;
    // The eyedroppers' photo: the shown output's aspect, 3:2 without one.
    double pickAspect() const;
    std::optional<double> lockedCropAspect() const;
    // The preview's pixel scale: none at fit, else zoom over the decode scale.
    std::optional<double> pixelScale() const;
    QString windowTitle() const;
    QString subtitle() const;
    EditRules::Notice notice() const;
    bool filmstripHidden() const;

    // ---- Actions ----
    void backToLibrary();
    void toggleCrop();
    void toggleHeal();
    void showMasks();
    void addMask(const QString& kind);
    void toggleWhitePicker();
    void toggleMonochrome();
    void toggleInfo();
    void previousPhoto();
    void nextPhoto();
    void toggleBefore();
    void toggleSideBySide();
    void toggleClipping();
    void togglePanel();
    void toggleFilmstrip();
    void cycleOverlay();
    void smallerBrush();
    void largerBrush();
    void openTab(PanelTab tab);
    void showExport();

    // Zoom and pan.
    void toggleZoom();
    void zoomBy(double factor);
    void zoomToFit();
    void scrollBy(const QSizeF& delta);
    void dragPan(const QSizeF& translation);
    void endDragPan();

    // ---- The overlays' bindings ----
    // One undo step for the focused photo (a gesture's start).
    void checkpoint();
    CropRect crop() const;
    void setCrop(const CropRect& crop);
    std::vector<Spot> spots() const;
    void setSpots(const std::vector<Spot>& spots);
    std::optional<int> selectedSpot() const;
    void setSelectedSpot(std::optional<int> index);
    // The mask the tool edits (a default mask when its id is gone); writes are dropped then.
    Mask shapeMask() const;
    void setShapeMask(const Mask& mask);
    // The drawing overlay's start and end: the start is one undo step.
    void drawing(bool on);
    void pickWhite(double x, double y);
    void pickPoint(double x, double y);
    void pickMaskColor(double x, double y);

    // ---- Keys ----
    struct Key {
        QKeySequence sequence;
        std::function<void(EditController&)> action;
    };
    // The screen's single keys and Ctrl keys, each acting only while no sheet has the keyboard.
    static const QList<Key>& keys();
    // Runs the key's action; false when none acts (no such key, or a sheet is up).
    bool pressKey(const QKeySequence& sequence);

    PreviewRenderer& renderer() const { return *renderer_; }
    // Asks the renderer for the frame the state wants (or only a repaint when it has it).
    void requestFrame();
    // Whether frames come a rung lower now (a drag with slow full frames).
    bool lowered() const { return lowered_; }

Q_SIGNALS:
    // Something the screen shows has changed: redraw, rebuild the tool layer, ask for a frame.
    void changed();
    // The pan or zoom moved (the last frame shows magnified until the new one comes).
    void viewMoved();

private:
    void connectSession();
    void loadFocused();
    void zoomChanged();
    void findMasks();
    void scheduleHistogram();
    void measureHistogram();
    void reportCropAspects();
    void setZoomState(const EditRules::Zoom& zoom);
    void clampPan();
    std::optional<PixelSize> orientedSize() const;
    std::optional<QString> focusedID() const;
    void storeRecipe(const EditRecipe& recipe);
    std::optional<PreviewRenderer::Request> fullRequest();
    PreviewRenderer::Request lowerRung(const PreviewRenderer::Request& full) const;
    void showFullRung();
    void noteFrame(const PreviewRenderer::Frame& frame);
    void holdAheadForFirstFrame();
    void releaseAhead();
    void readDenoisedAhead();

    AppModel& model_;
    EditSession& session_;
    std::shared_ptr<Debouncer> debouncer_;
    PreviewRenderer* renderer_ = nullptr;
    double padding_ = 20;
    double displayScale_ = 2;
    std::optional<QString> loadKey_;
    std::optional<QList<int>> maskKey_;
    std::optional<QRect> lastRegion_; // the zoomed region last asked for, at lastRegionScale_
    double lastRegionScale_ = 0;
    bool started_ = false;
    std::optional<PreviewRenderer::Request> lastFull_; // the full-rung frame last asked for
    bool settling_ = false;   // a change came less than fullRungRestMs ago
    bool lowered_ = false;    // frames come a rung lower until the changes rest
    double fullFrameMs_ = 0;  // how long the last full-rung frame took
    // Its decode scale: its time says nothing of frames at another (a zoom from fit, a zoom step).
    double fullFrameScale_ = 0;
    bool holdingAhead_ = false;            // the session's neighbours wait for the shown photo's first frame
    std::optional<QString> framedPhotoID_; // the photo whose first frame came
    std::weak_ptr<PhotoSource> denoisedReadFor_; // the source whose full-size denoised picture was read ahead
    std::weak_ptr<PhotoSource> framedSource_;    // the source whose first frame came
    // What the histogram last measured: a change that leaves it the same measures nothing again.
    struct HistogramKey {
        std::weak_ptr<PhotoSource> source;
        std::optional<QString> photoID;
        EditRecipe recipe;
        double scale = 0;
        qint64 maskVersion = 0;
    };
    std::optional<HistogramKey> histogramKey_;
    bool histogramAfterFrame_ = false; // the histogram's rest ended while a frame rendered
};

} // namespace lumivale
