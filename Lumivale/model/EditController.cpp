/*
 * Turns signals from the edit session and the model into preview frames, histogram measurements,
 * AI mask searches and crop aspects, and turns keys and tool input into session state or new
 * recipes. Most geometry and zoom arithmetic sits in EditRules, so many methods only gather state
 * and pass it on. A frame goes from requestFrame through fullRequest, and sometimes lowerRung, to
 * the renderer and comes back to noteFrame. The background tasks wait for start, and several
 * remember what they last asked for so that repeated signals cost little. Delayed work shares one
 * debouncer and is told apart by name.
 */
#include "model/EditController.h"

#include "model/AppModel.h"
#include "model/Debouncer.h"
#include "model/EditSession.h"
#include "model/MaskActions.h"
#include "model/PreviewRenderer.h"
#include "model/Settings.h"
#include "render/AIMaskKind.h"
#include "render/DenoisedLookup.h"
#include "render/Renderer.h"
#include "render/SampleColor.h"

#include <QFileInfo>
#include <QPointer>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

// The margin rendered around the visible part of a zoomed photo, so small pans render nothing.
constexpr double zoomMargin = 0.25;

} // namespace

// A null debouncer gives the real timer-based one; callers that want to move the waits themselves
// pass their own.
EditController::EditController(AppModel& model, EditSession& session, std::shared_ptr<Debouncer> debouncer,
                               QObject* parent)
    : QObject(parent), model_(model), session_(session),
      debouncer_(debouncer ? std::move(debouncer) : std::make_shared<TimerDebouncer>()) {
    // Owned through the QObject parent, so the destructor deletes nothing.
    renderer_ = new PreviewRenderer(model_, PreviewRenderer::real(), this);
    connect(renderer_, &PreviewRenderer::frameReady, this, &EditController::noteFrame);
    connect(renderer_, &PreviewRenderer::idle, this, [this] {
        // The flag is cleared before measuring because measureHistogram raises it again when the
        // renderer is busy; clearing it afterwards would lose that wait.
        if (!std::exchange(histogramAfterFrame_, false)) return;
        measureHistogram();
        readDenoisedAhead(); // when the histogram had measured this already
    });
    connectSession();
}

EditController::~EditController() {
    // The debouncer is shared and may outlive this object, so waits still pending are dropped.
    // Their actions also check a QPointer before they touch the controller.
    debouncer_->cancel(QStringLiteral("zoom"));
    debouncer_->cancel(QStringLiteral("histogram"));
    debouncer_->cancel(QStringLiteral("fullRung"));
    // Lifts a hold still in force, which the session would otherwise keep after the controller is
    // gone.
    releaseAhead();
    // Leaving the screen clears the crop aspects the crop tool's command reads.
    model_.setCropFrameAspect(std::nullopt);
    model_.setCropPhotoAspect(std::nullopt);
}

void EditController::connectSession() {
    // These signals change what the screen draws, and each is passed on as changed. Qt calls slots
    // in the order they were connected, so for sourceChanged and zoomChanged the changed signal
    // goes out before the handlers further down run.
    const auto changedSignals = {
        &EditSession::sourceChanged,        &EditSession::loadedIDChanged,      &EditSession::showBeforeChanged,
        &EditSession::peekingChanged,       &EditSession::showClippingChanged,  &EditSession::clipDragChanged,
        &EditSession::sideBySideChanged,    &EditSession::croppingChanged,      &EditSession::zoomChanged,
        &EditSession::panelHiddenChanged,   &EditSession::healingChanged,       &EditSession::selectedSpotChanged,
        &EditSession::selectedMaskIDChanged, &EditSession::placingShapeIDChanged, &EditSession::drawingShapeIDChanged,
        &EditSession::pickingPointChanged,  &EditSession::pickingWhiteChanged,  &EditSession::showMaskOverlayChanged,
        &EditSession::maskVersionChanged,   &EditSession::findingMasksChanged,  &EditSession::zoomDecodeScaleChanged,
        &EditSession::panelTabChanged,      &EditSession::maskBrushSizeChanged, &EditSession::maskEraseChanged,
        &EditSession::maskBrushFlowChanged, &EditSession::brushSizeChanged,     &EditSession::cropGuideChanged,
        &EditSession::openFailedChanged,
    };
    for (auto signal : changedSignals) connect(&session_, signal, this, &EditController::changed);
    // Panning has its own signal, so a listener can treat a moved view apart from the other
    // changes.
    connect(&session_, &EditSession::panChanged, this, &EditController::viewMoved);
    connect(&session_, &EditSession::zoomChanged, this, &EditController::zoomChanged);
    connect(&session_, &EditSession::croppingChanged, this, &EditController::reportCropAspects);
    // What was remembered about the previous source goes before the tasks run again. A kept
    // lastRegion_, for one, could contain the new photo's visible part at the same scale and be
    // reused although it was clipped to another picture's bounds.
    connect(&session_, &EditSession::sourceChanged, this, [this] {
        renderer_->reset();
        histogramKey_.reset();
        lastRegion_.reset();
        lastFull_.reset(); // holds no closed source
        holdAheadForFirstFrame();
        framedSource_.reset();
        reportCropAspects();
        findMasks();
        scheduleHistogram();
    });
    // The loaded id is part of the findMasks key, so its change can call for a new search even
    // when the source stays.
    connect(&session_, &EditSession::loadedIDChanged, this, &EditController::findMasks);
    // readDenoisedAhead gives up while a histogram is being measured, so it is tried again here.
    connect(&session_, &EditSession::histogramMeasured, this, &EditController::readDenoisedAhead);
    for (auto signal : {&EditSession::showBeforeChanged, &EditSession::peekingChanged})
        connect(&session_, signal, this, &EditController::scheduleHistogram);
    // The load is asked for before changed goes out, so listeners find the session already told
    // about the new photo.
    connect(&model_, &AppModel::selectedIDChanged, this, [this] {
        loadFocused();
        Q_EMIT changed();
    });
    // A recipe edit can alter the crop geometry, the AI masks needed and the tones, so all three
    // are brought up to date. findMasks drops the call when its key is unchanged, and the
    // histogram waits for a rest.
    connect(&model_, &AppModel::recipesChanged, this, [this] {
        reportCropAspects();
        findMasks();
        scheduleHistogram();
        Q_EMIT changed();
    });
    connect(&model_, &AppModel::photosChanged, this, &EditController::changed);
    connect(&model_, &AppModel::gestureEnded, this, &EditController::showFullRung); // the drag's end needs no rest
    connect(&model_, &AppModel::modalActiveChanged, this, &EditController::changed);
}

void EditController::start() {
    // Must be set first, since each of the five tasks below returns at once without it. They catch
    // up on signals that arrived earlier.
    started_ = true;
    loadFocused();
    zoomChanged();
    findMasks();
    scheduleHistogram();
    reportCropAspects();
}

void EditController::setDisplayScale(double scale) {
    // Zero, negative, infinite and NaN scales all become 2, so the size calculations never get an
    // unusable factor.
    displayScale_ = std::isfinite(scale) && scale > 0 ? scale : 2;
}

void EditController::setViewSize(const QSizeF& size) {
    // Stored even while zoomed, because zoomedFrame and clampPan read it. The fitted preview scale
    // is left as it was until the size is set without a zoom.
    session_.viewSize = size;
    if (session_.zoom()) return;
    const auto oriented = orientedSize();
    if (!oriented) return;
    const EditRules::ViewState state = viewState();
    const EditRules::ShownImagePlan plan = EditRules::planShownImage(state, viewRecipe());
    // In the final geometry only the crop fills the view, so its share of the photo enters the
    // decode scale. Other modes pass 1, whatever the crop is.
    const double share = plan.mode == GeometryMode::final ? EditRules::cropShare(viewRecipe().geometry.crop) : 1.0;
    session_.previewScale = EditRules::fittedDecodeScale(size, displayScale_, share, *oriented);
}

// ---- What the screen shows ------------------------------------------------------------------------------

EditRules::ViewState EditController::viewState() const {
    // A plain copy of the session's state, which lets EditRules decide what to show without
    // knowing the session.
    EditRules::ViewState s;
    s.showBefore = session_.showBefore();
    s.peeking = session_.peeking();
    s.cropping = session_.cropping();
    s.healing = session_.healing();
    s.sideBySide = session_.sideBySide();
    s.zoom = session_.zoom();
    s.pickingPoint = session_.pickingPoint();
    s.pickingWhite = session_.pickingWhite();
    s.showMaskOverlay = session_.showMaskOverlay();
    s.selectedMaskID = session_.selectedMaskID();
    s.placingShapeID = session_.placingShapeID();
    s.drawingShapeID = session_.drawingShapeID();
    // The side being dragged becomes two flags, of which at most one is true.
    s.clipDragHigh = session_.clipDrag() == ClipSide::high;
    s.clipDragLow = session_.clipDrag() == ClipSide::low;
    s.showClipping = session_.showClipping();
    return s;
}

// What the canvas shows, which during before or peek may differ from the stored recipe. Edits must
// start from model_.currentRecipe() instead, or the temporary view would be saved as the photo's
// recipe.
EditRecipe EditController::viewRecipe() const {
    return EditRules::viewRecipe(model_.currentRecipe(), session_.showBefore(), session_.peeking(), session_.peekChange);
}

std::optional<QString> EditController::shapeMaskID() const {
    return EditRules::shapeMaskID(model_.currentRecipe(), session_.selectedMaskID(), session_.placingShapeID());
}

bool EditController::sideBySideActive() const { return EditRules::showsSideBySide(viewState(), model_.currentRecipe()); }

EditRules::ShownImagePlan EditController::shownImagePlan() const {
    return EditRules::planShownImage(viewState(), model_.currentRecipe());
}

EditRules::ToolLayer EditController::toolLayer() const {
    return EditRules::toolLayer(viewState(), model_.currentRecipe());
}

// None while no photo is open; the size calculations built on it pass that on or fall back.
std::optional<PixelSize> EditController::orientedSize() const {
    if (!session_.source()) return std::nullopt;
    return session_.source()->orientedSize();
}

std::optional<QSizeF> EditController::outputSize() const {
    const auto oriented = orientedSize();
    if (!oriented) return std::nullopt;
    // Healing and mask shapes are placed on the uncropped photo, so either one asks for the
    // uncropped size, and the zoom, pan and fit figures then follow that size.
    const bool uncroppedTool = session_.healing() || shapeMaskID().has_value();
    return EditRules::outputSize(*oriented, model_.currentRecipe(), session_.cropping(), uncroppedTool);
}

// The rectangle the whole output takes up in view points. Its origin is negative where the photo
// runs past the view's left or top edge, which fullRequest uses to find the visible part.
std::optional<QRectF> EditController::zoomedFrame() const {
    return EditRules::zoomedFrame(session_.zoom(), outputSize(), session_.viewSize, session_.pan(), displayScale_);
}

double EditController::fitScale() const {
    return EditRules::fitScale(outputSize(), session_.viewSize, padding_, displayScale_);
}

double EditController::sourceAspect() const { return EditRules::sourceAspect(orientedSize()); }

double EditController::cropFrameAspect() const {
    return EditRules::cropFrameAspect(orientedSize(), model_.currentRecipe().geometry);
}

double EditController::cropPhotoAspect() const {
    return EditRules::cropPhotoAspect(orientedSize(), model_.currentRecipe().geometry);
}

double EditController::pickAspect() const {
    const auto size = outputSize();
    if (!size) return 1.5;
    // A 3000 by 2000 output gives 1.5, the same figure used when nothing is open. The height is
    // raised to at least 1 so an empty output cannot divide by zero.
    return size->width() / std::max(1.0, size->height());
}

std::optional<double> EditController::lockedCropAspect() const {
    return EditRules::lockedAspect(model_.currentRecipe().geometry, cropPhotoAspect(), cropFrameAspect());
}

std::optional<double> EditController::pixelScale() const {
    if (!session_.zoom()) return std::nullopt;
    // A decode scale of zero or less counts as 1, as it does in fullRequest. A zoom of 2 over a
    // render at scale 0.5 gives 4: the smaller render has to be enlarged more.
    const double decode = session_.zoomDecodeScale() > 0 ? session_.zoomDecodeScale() : 1.0;
    return *session_.zoom() / decode;
}

QString EditController::windowTitle() const {
    const auto photo = model_.selectedPhoto();
    const QString title = photo ? photo->fileName : QStringLiteral("Lumivale");
    const QString sub = subtitle();
    // The dash appears only when there is a subtitle to follow it; without a photo the
    // application's name is the title.
    return sub.isEmpty() ? title : title + QStringLiteral(" \u2014 ") + sub;
}

QString EditController::subtitle() const { return EditRules::subtitle(model_.selectedPhoto()); }

EditRules::Notice EditController::notice() const {
    EditRules::NoticeInput in;
    in.hasSource = session_.source() != nullptr;
    in.rawUnsupported = session_.source() && session_.source()->rawUnsupported();
    // rawUnsupported is true only with a source open, so this test also guards the pointer used
    // after it.
    in.rawDamaged = in.rawUnsupported && session_.source()->rawDamaged();
    in.photo = model_.selectedPhoto();
    in.opening = session_.loadedID().has_value();
    in.openFailed = session_.openFailed();
    if (in.photo && !in.hasSource) {
        // A file in an offline folder is not looked up on disk: the reason is fetched in its place
        // and fileExists is left untouched.
        in.folderOffline = model_.offlineFolders().contains(in.photo->folder);
        if (in.folderOffline) in.offlineReason = model_.offlineReason({in.photo->folder});
        // Only asked while nothing is open, so not on every frame of an open photo.
        else in.fileExists = QFileInfo::exists(in.photo->url());
        // As the canvas decides: a saved thumbnail older than the photo's recipe is not shown.
        in.thumbnailShown = !model_.staleThumbs().contains(in.photo->id) && model_.thumbCache().object(in.photo->id);
    }
    return EditRules::notice(in);
}

bool EditController::filmstripHidden() const {
    return model_.settings().boolReading(QStringLiteral("filmstripHidden"));
}

// ---- Actions ---------------------------------------------------------------------------------------------

void EditController::backToLibrary() {
    // Ending the crop before the mode changes lets croppingChanged clear the crop aspects through
    // reportCropAspects.
    session_.setCropping(false);
    model_.setMode(AppModel::Mode::library);
}

void EditController::toggleCrop() {
    // The flag is flipped first and the other tools are put away only when cropping came on, so
    // leaving the crop tool does not disturb them. Crop, heal and a selected mask exclude one
    // another.
    session_.setCropping(!session_.cropping());
    if (session_.cropping()) {
        session_.setHealing(false);
        session_.setSelectedMaskID(std::nullopt);
    }
}

void EditController::toggleHeal() {
    session_.setHealing(!session_.healing());
    // Cleared both ways: a spot chosen earlier must not stay selected after healing ends, nor be
    // there when it begins.
    session_.setSelectedSpot(std::nullopt);
    if (session_.healing()) {
        session_.setCropping(false);
        session_.setSelectedMaskID(std::nullopt);
    }
}

void EditController::showMasks() {
    session_.setCropping(false);
    session_.setHealing(false);
    session_.setPanelHidden(false);
    model_.settings().setValue(QStringLiteral("panel.Masks"), true);
    // The tab is compared before it is set below, so a call from another tab only opens the masks.
    // Called again with nothing selected, it selects the first mask and shows its overlay; called
    // once more, it clears the selection.
    if (session_.panelTab() == PanelTab::masks) {
        if (session_.selectedMaskID()) {
            session_.setSelectedMaskID(std::nullopt);
        } else {
            const EditRecipe recipe = model_.currentRecipe();
            if (!recipe.masks.empty()) {
                session_.setSelectedMaskID(recipe.masks.front().id);
                session_.setShowMaskOverlay(true);
            }
        }
    }
    session_.setPanelTab(PanelTab::masks);
    // A counter and not a flag, so the value changes on each call, even when the Masks tab is
    // already open and setPanelTab alters nothing.
    session_.setRevealMasks(session_.revealMasks() + 1);
}

void EditController::addMask(const QString& kind) {
    MaskActions(model_, session_).addMask(kind);
    session_.setPanelHidden(false);
    session_.setPanelTab(PanelTab::masks);
}

void EditController::toggleWhitePicker() {
    // Crop and heal use the canvas for their own input, so the picker is refused there. Elsewhere
    // it drops the selected mask and the point picker, which would compete for the same click.
    if (session_.cropping() || session_.healing()) return;
    session_.setPanelTab(PanelTab::edit);
    session_.setSelectedMaskID(std::nullopt);
    session_.setPickingPoint(false);
    session_.setPickingWhite(!session_.pickingWhite());
}

void EditController::toggleMonochrome() {
    const auto id = focusedID();
    if (!id) return;
    // The undo step has to be taken before setRecipe, while the model still holds the recipe to go
    // back to.
    model_.pushUndo(*id);
    EditRecipe recipe = model_.currentRecipe();
    recipe.color.monochrome = !recipe.color.monochrome;
    model_.setRecipe(recipe, *id);
}

void EditController::toggleInfo() {
    session_.setCropping(false);
    session_.setHealing(false);
    session_.setPanelHidden(false);
    // A second call returns to the Edit tab, whichever tab was open before Info.
    session_.setPanelTab(session_.panelTab() == PanelTab::info ? PanelTab::edit : PanelTab::info);
}

void EditController::previousPhoto() {
    // Steps through the photos as filtered and ordered in the library. When there is none to step
    // to, the selection stays as it is.
    const auto id = EditRules::steppedPhoto(model_.visiblePhotos(), model_.selectedID(), -1);
    if (!id) return;
    // The selection is narrowed to the one photo before the focus moves; selectedIDChanged then
    // starts the load through loadFocused.
    model_.setSelection({*id});
    model_.setSelectedID(*id);
}

void EditController::nextPhoto() {
    const auto id = EditRules::steppedPhoto(model_.visiblePhotos(), model_.selectedID(), 1);
    if (!id) return;
    model_.setSelection({*id});
    model_.setSelectedID(*id);
}

void EditController::toggleBefore() { session_.setShowBefore(!session_.showBefore()); }
void EditController::toggleSideBySide() { session_.setSideBySide(!session_.sideBySide()); }
void EditController::toggleClipping() { session_.setShowClipping(!session_.showClipping()); }
void EditController::togglePanel() { session_.setPanelHidden(!session_.panelHidden()); }

void EditController::toggleFilmstrip() {
    model_.settings().setValue(QStringLiteral("filmstripHidden"), !filmstripHidden());
    // The setting lives outside the session, whose signals therefore do not report it, so changed
    // is sent by hand.
    Q_EMIT changed();
}

void EditController::cycleOverlay() {
    if (session_.selectedMaskID()) session_.cycleMaskOverlay();
}

// Both brush steps act on the mask brush; the session's separate brushSize is left alone.
void EditController::smallerBrush() { session_.setMaskBrushSize(EditRules::smallerBrush(session_.maskBrushSize())); }
void EditController::largerBrush() { session_.setMaskBrushSize(EditRules::largerBrush(session_.maskBrushSize())); }

void EditController::openTab(PanelTab tab) {
    session_.setCropping(false);
    session_.setHealing(false);
    session_.setSelectedSpot(std::nullopt);
    // A mask stays selected only on the Masks tab, and the two pickers below stay active only on
    // the Edit tab. Elsewhere the canvas would keep answering to a tool whose panel is out of
    // sight.
    if (tab != PanelTab::masks) session_.setSelectedMaskID(std::nullopt);
    if (tab != PanelTab::edit) {
        session_.setPickingPoint(false);
        session_.setPickingWhite(false);
    }
    session_.setPanelTab(tab);
}

void EditController::showExport() { model_.setShowExport(true); }

// ---- Zoom and pan -------------------------------------------------------------------------------------------

void EditController::setZoomState(const EditRules::Zoom& zoom) {
    // The decode scale goes in before the zoom, so that whoever answers zoomChanged reads two
    // values that belong together. The pan comes last because its limits depend on the zoom.
    session_.setZoomDecodeScale(zoom.zoomDecodeScale);
    session_.setZoom(zoom.zoom);
    session_.setPan(zoom.pan);
    clampPan();
}

void EditController::clampPan() {
    // The limits are worked out from the current zoom, output size and view size, so this must run
    // after a change to them and not before.
    session_.setPan(EditRules::clampPan(session_.pan(), session_.zoom(), outputSize(), session_.viewSize, displayScale_));
}

void EditController::toggleZoom() {
    if (!session_.zoom()) {
        // Zoom 1 is paired with a full-size decode at once, without waiting for the rest in
        // zoomChanged. An empty zoom means fitted to the view, and either way the photo starts
        // centred on a zero pan.
        session_.setZoomDecodeScale(1);
        session_.setZoom(1.0);
    } else {
        session_.setZoom(std::nullopt);
    }
    session_.setPan(QSizeF(0, 0));
}

void EditController::zoomBy(double factor) {
    if (!session_.source()) return;
    const EditRules::Zoom now{session_.zoom(), session_.pan(), session_.zoomDecodeScale()};
    // No result means the step is not possible from here, and the zoom, pan and decode scale all
    // stay unchanged.
    if (const auto next = EditRules::zoomBy(factor, now, fitScale(), session_.previewScale)) setZoomState(*next);
}

void EditController::zoomToFit() {
    session_.setZoom(std::nullopt);
    session_.setPan(QSizeF(0, 0));
}

void EditController::scrollBy(const QSizeF& delta) {
    if (!session_.zoom()) return;
    // Scroll deltas are relative to the last event, so they add to the current pan; dragPan gets
    // totals and cannot do the same.
    session_.setPan(QSizeF(session_.pan().width() + delta.width(), session_.pan().height() + delta.height()));
    clampPan();
}

void EditController::dragPan(const QSizeF& translation) {
    if (!session_.zoom()) return;
    // The translation counts from the start of the drag, so the pan is remembered once and each
    // step adds to that. From a pan of 10, translations of 5 and then 8 give 15 and 18; added to
    // the current pan they would give 23.
    if (!session_.panStart) session_.panStart = session_.pan();
    session_.setPan(QSizeF(session_.panStart->width() + translation.width(),
                           session_.panStart->height() + translation.height()));
    clampPan();
}

void EditController::endDragPan() {
    // Without this the next drag would start from the old drag's pan and jump.
    session_.panStart.reset();
    showFullRung(); // the drag's end needs no rest
}

// ---- The overlays' bindings -----------------------------------------------------------------------------

std::optional<QString> EditController::focusedID() const { return model_.selectedID(); }

void EditController::storeRecipe(const EditRecipe& recipe) {
    // The photo is the one the model names for the gesture, and when it names none nothing is
    // stored. No undo step is taken here, so callers begin the gesture with checkpoint first.
    if (const auto id = model_.gesturePhoto()) model_.setRecipe(recipe, *id);
}

void EditController::checkpoint() { model_.beginGesture(); }

CropRect EditController::crop() const { return model_.currentRecipe().geometry.crop; }

void EditController::setCrop(const CropRect& crop) {
    // The setters copy the whole recipe, replace one part and store it, so the other edits are
    // carried along unchanged.
    EditRecipe recipe = model_.currentRecipe();
    recipe.geometry.crop = crop;
    storeRecipe(recipe);
}

std::vector<Spot> EditController::spots() const { return model_.currentRecipe().spots; }

void EditController::setSpots(const std::vector<Spot>& spots) {
    EditRecipe recipe = model_.currentRecipe();
    recipe.spots = spots;
    storeRecipe(recipe);
}

std::optional<int> EditController::selectedSpot() const { return session_.selectedSpot(); }
void EditController::setSelectedSpot(std::optional<int> index) { session_.setSelectedSpot(index); }

Mask EditController::shapeMask() const {
    const auto id = shapeMaskID();
    if (!id) return Mask();
    // An id that is no longer in the recipe gives an empty mask, just as having no shape mask
    // does.
    return model_.currentRecipe().mask(*id).value_or(Mask());
}

void EditController::setShapeMask(const Mask& mask) {
    const auto id = shapeMaskID();
    if (!id) return;
    EditRecipe recipe = model_.currentRecipe();
    if (recipe.updateMask(*id, [&](Mask& m) {
            // The id survives the replacement, because the selection and later updates find the
            // mask by it and the mask passed in may carry another. When no mask matches,
            // updateMask reports false and nothing is stored.
            const QString keep = m.id;
            m = mask;
            m.id = keep;
        }))
        storeRecipe(recipe);
}

void EditController::drawing(bool on) {
    const auto id = shapeMaskID();
    if (on) {
        // Drawing a shape is a gesture like any other: one undo step.
        checkpoint();
        session_.setDrawingShapeID(id);
    } else {
        session_.setDrawingShapeID(std::nullopt);
    }
}

void EditController::pickWhite(double x, double y) {
    // The picker is switched off at once, so one click starts one solve, even if that solve finds
    // nothing.
    session_.setPickingWhite(false);
    const auto id = focusedID();
    // Passing this as the context runs the continuation on the controller's thread and drops it if
    // the controller is destroyed first.
    session_.solveWhiteBalance(x, y, model_.currentRecipe())
        .then(this, [this, id](const std::optional<WhiteBalanceSolver::Balance>& balance) {
            // The session drops a solve that outlived its photo; the focus may still have moved meanwhile.
            if (!balance || !id || focusedID() != id) return;
            model_.pushUndo(*id);
            // The recipe is read again when the solve lands, so edits made meanwhile are kept and
            // only temperature and tint are replaced.
            EditRecipe recipe = model_.currentRecipe();
            recipe.whiteBalance.temperature = balance->temperature;
            recipe.whiteBalance.tint = balance->tint;
            model_.setRecipe(recipe, *id);
        });
}

void EditController::pickPoint(double x, double y) {
    if (!session_.source()) return;
    EditRecipe probe = model_.currentRecipe();
    // Existing point colours, masks, grading, vignette and grain are taken out of the copy, so the
    // sample shows the colour without them. The stored recipe is not touched.
    probe.points.clear();
    probe.masks.clear();
    probe.grade = ColorGrade();
    probe.effects.vignette = 0;
    probe.effects.grain = 0;
    const auto id = focusedID();
    // The position refers to the final, cropped picture, unlike in pickMaskColor.
    session_.sampleColor(probe, GeometryMode::final, x, y)
        .then(this, [this, id](const std::optional<SampledColor>& color) {
            if (!color || !id || focusedID() != id) return;
            EditRecipe recipe = model_.currentRecipe();
            // Eight point colours are the most a recipe holds: a ninth pick adds nothing.
            if (recipe.points.size() >= 8) return;
            model_.pushUndo(*id);
            PointColor point(std::vector<double>{color->red, color->green, color->blue});
            recipe.points.push_back(point);
            model_.setRecipe(recipe, *id);
            // The recipe is stored first, so the id selected here names a point that already
            // exists. The picker closes only after a colour was added; a failed sample leaves it
            // on.
            session_.setSelectedPointID(point.id);
            session_.setPickingPoint(false);
        });
}

void EditController::pickMaskColor(double x, double y) {
    const auto maskID = shapeMaskID();
    if (!session_.source() || !maskID) return;
    EditRecipe probe = model_.currentRecipe();
    // Point colours and grading stay in the sample here, while pickPoint removes them as well.
    probe.masks.clear();
    probe.effects.vignette = 0;
    probe.effects.grain = 0;
    // Sampled in the uncropped geometry, because the shape tools work on the uncropped photo.
    session_.sampleColor(probe, GeometryMode::uncropped, x, y)
        .then(this, [this, maskID](const std::optional<SampledColor>& color) {
            // The same mask must still be the one being edited; otherwise the colour would land in
            // whichever mask was chosen while the sample ran.
            if (!color || shapeMaskID() != maskID) return;
            // The gesture has to begin before setShapeMask, which stores through gesturePhoto. It
            // also makes the pick one undo step.
            checkpoint();
            Mask mask = shapeMask();
            mask.sample = {color->red, color->green, color->blue};
            setShapeMask(mask);
            session_.setShowMaskOverlay(true);
        });
}

// ---- Keys ---------------------------------------------------------------------------------------------------

const QList<EditController::Key>& EditController::keys() {
    // Built once, on first use, and searched from the top, so the first match wins. Several
    // actions have two keys, such as Q and H for healing. The zoom factors 2/3 and 1.5 are
    // inverses: from 1, one step in and one step out lead back to 1, if no limit or rounding comes
    // between.
    static const QList<Key> table = {
        {QKeySequence(Qt::Key_C), [](EditController& c) { c.toggleCrop(); }},
        {QKeySequence(Qt::Key_M), [](EditController& c) { c.showMasks(); }},
        {QKeySequence(Qt::Key_R),
         [](EditController& c) {
             // On the Masks tab R adds a radial mask; on the other tabs it works like C.
             if (c.session().panelTab() == PanelTab::masks) c.addMask(QStringLiteral("radial"));
             else c.toggleCrop();
         }},
        {QKeySequence(Qt::Key_L),
         [](EditController& c) {
             // Elsewhere L does nothing, yet pressKey still reports it as used.
             if (c.session().panelTab() == PanelTab::masks) c.addMask(QStringLiteral("linear"));
         }},
        {QKeySequence(Qt::Key_O), [](EditController& c) { c.cycleOverlay(); }},
        {QKeySequence(Qt::Key_W), [](EditController& c) { c.toggleWhitePicker(); }},
        {QKeySequence(Qt::Key_V), [](EditController& c) { c.toggleMonochrome(); }},
        {QKeySequence(Qt::Key_I), [](EditController& c) { c.toggleInfo(); }},
        {QKeySequence(Qt::Key_Q), [](EditController& c) { c.toggleHeal(); }},
        {QKeySequence(Qt::Key_J), [](EditController& c) { c.toggleClipping(); }},
        {QKeySequence(Qt::Key_BracketLeft), [](EditController& c) { c.smallerBrush(); }},
        {QKeySequence(Qt::Key_BracketRight), [](EditController& c) { c.largerBrush(); }},
        {QKeySequence(Qt::Key_T), [](EditController& c) { c.toggleFilmstrip(); }},
        {QKeySequence(Qt::Key_H), [](EditController& c) { c.toggleHeal(); }},
        {QKeySequence(Qt::Key_Left), [](EditController& c) { c.previousPhoto(); }},
        {QKeySequence(Qt::Key_Right), [](EditController& c) { c.nextPhoto(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), [](EditController& c) { c.zoomBy(2.0 / 3); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), [](EditController& c) { c.zoomBy(1.5); }},
        {QKeySequence(Qt::Key_G), [](EditController& c) { c.backToLibrary(); }},
        {QKeySequence(Qt::Key_B), [](EditController& c) { c.toggleBefore(); }},
        {QKeySequence(Qt::Key_Y), [](EditController& c) { c.toggleSideBySide(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_0), [](EditController& c) { c.zoomToFit(); }},
        // The toolbar's keys.
        {QKeySequence(Qt::Key_Escape), [](EditController& c) { c.backToLibrary(); }},
        {QKeySequence(Qt::Key_Backslash), [](EditController& c) { c.toggleBefore(); }},
        {QKeySequence(Qt::Key_Z), [](EditController& c) { c.toggleZoom(); }},
        {QKeySequence(Qt::Key_Tab), [](EditController& c) { c.togglePanel(); }},
    };
    return table;
}

bool EditController::pressKey(const QKeySequence& sequence) {
    // A modal panel owns the keyboard: reporting the key as unused leaves it to others.
    if (model_.modalActive()) return false;
    for (const Key& key : keys())
        if (key.sequence == sequence) {
            key.action(*this);
            return true;
        }
    return false;
}

// ---- Tasks --------------------------------------------------------------------------------------------------

void EditController::loadFocused() {
    if (!started_) return;
    const auto id = model_.selectedID();
    if (loadKey_ == id) return;
    // Stored before the load begins, so that a signal raised during the load finds the key up to
    // date and does not start it again.
    loadKey_ = id;
    session_.load(model_.selectedPhoto(), EditRules::neighbours(model_.visiblePhotos(), id));
}

void EditController::zoomChanged() {
    // A wait from an earlier zoom is dropped even when the photo goes back to fit, where a new
    // decode scale has no use.
    debouncer_->cancel(QStringLiteral("zoom"));
    const auto zoom = session_.zoom();
    if (!zoom || !started_) return;
    QPointer<EditController> self(this);
    debouncer_->start(QStringLiteral("zoom"), zoomRestMs, [self, zoom] {
        // The zoom is compared with the one captured, so a wait can act only on the zoom it was
        // started for. previewScale is read when the wait ends, since a resize may have changed
        // it.
        if (!self || self->session_.zoom() != zoom) return;
        self->session_.setZoomDecodeScale(EditRules::snappedDecodeScale(*zoom, self->session_.previewScale));
    });
}

void EditController::findMasks() {
    if (!started_) return;
    // The AI images the recipe needs (a person's own image apart from everyone's), the photo and its
    // readiness: the same key asks nothing again.
    QList<int> key;
    // Nested masks count too, through flattened. Two AI masks of kinds 2 and 5 on an open photo
    // give the key 2, 5, 1 and the id's hash; moving a plain radial mask leaves the key alone and
    // starts no search.
    for (const Mask& top : model_.currentRecipe().masks)
        for (const Mask& m : top.flattened())
            if (const auto kind = aiKind(m)) key << int(*kind);
    key << (session_.source() ? 1 : 0) << int(qHash(session_.loadedID().value_or(QString())));
    if (maskKey_ == key) return;
    // Remembered before the search, so signals raised while it runs do not ask for the same masks
    // again.
    maskKey_ = key;
    session_.findMasks(model_.currentRecipe());
}

void EditController::scheduleHistogram() {
    if (!started_) return;
    QPointer<EditController> self(this);
    // Each call restarts the wait, so a slider drag leads to a measurement after it rests and not
    // one for each step.
    debouncer_->start(QStringLiteral("histogram"), histogramRestMs, [self] {
        if (self) self->measureHistogram();
    });
}

void EditController::measureHistogram() {
    // While a frame renders, the histogram waits for it: measured beside it, it would do the frame's work
    // a second time on the same cores (the photo's first frame above all); after it, the render it measures
    // starts from what the frame left in the preview cache.
    if (renderer_->busy()) {
        // Not a timer: the renderer's idle signal picks the flag up and measures then.
        histogramAfterFrame_ = true;
        return;
    }
    // What the canvas shows (before, peek), measured by the session off the UI thread, unless the histogram
    // on show measured just that.
    HistogramKey key{session_.source(), session_.loadedID(), viewRecipe(), session_.previewScale, session_.maskVersion()};
    const std::optional<HistogramKey>& last = histogramKey_;
    // An expired weak source locks to null and would equal a missing one, so a source must be open
    // before anything counts as the same. Mask version and scale are compared because either can
    // change the measured pixels under an unchanged recipe.
    const bool same = last && session_.source() && last->source.lock() == session_.source() &&
                      last->photoID == key.photoID && last->recipe == key.recipe && last->scale == key.scale &&
                      last->maskVersion == key.maskVersion;
    if (same) return;
    session_.measureHistogram(key.recipe);
    // Moved only now, as the call above still reads the recipe from the key.
    histogramKey_ = std::move(key);
}

void EditController::reportCropAspects() {
    if (!started_) return;
    // Only the crop tool needs these figures, so they are empty at all other times and a reader
    // can tell that no crop is under way.
    if (session_.cropping()) {
        model_.setCropFrameAspect(cropFrameAspect());
        model_.setCropPhotoAspect(cropPhotoAspect());
    } else {
        model_.setCropFrameAspect(std::nullopt);
        model_.setCropPhotoAspect(std::nullopt);
    }
}

// ---- The preview's frames -----------------------------------------------------------------------------------

std::optional<PreviewRenderer::Request> EditController::fullRequest() {
    const auto source = session_.source();
    if (!source) return std::nullopt;
    const EditRules::ViewState state = viewState();
    const EditRecipe current = model_.currentRecipe();
    const EditRules::ShownImagePlan plan = EditRules::planShownImage(state, current);
    PreviewRenderer::Request request;
    request.source = source;
    request.cache = session_.previewCache();
    request.maskVersion = session_.maskVersion();
    // Side by side is drawn at the fitted scale with both recipes in one request. It returns
    // before the zoom, overlay and clipping fields are filled, so those keep their defaults.
    if (plan.sideBySide) {
        request.recipe = current;
        request.before = current.beforeRecipe();
        request.scale = session_.previewScale;
        return request;
    }
    request.recipe = viewRecipe();
    request.mode = plan.mode;
    request.maskID = plan.overlayMaskID;
    request.clipHighlights = plan.clipHighlights;
    request.clipShadows = plan.clipShadows;
    // A fitted photo is rendered whole, so it has no region.
    if (!session_.zoom()) {
        request.scale = session_.previewScale;
        return request;
    }
    request.scale = session_.zoomDecodeScale() > 0 ? session_.zoomDecodeScale() : 1.0;
    // Zoomed: the visible part and a margin, in pixels of the render at the decode scale. While the visible
    // part stays inside the region last asked for, the same region is asked again, which renders nothing.
    const auto frame = zoomedFrame();
    const auto output = outputSize();
    if (frame && output && frame->width() > 0 && frame->height() > 0) {
        // Render pixels per view point. An output 6000 wide at decode scale 0.5, shown 1500 points
        // wide, gives 3000 / 1500 = 2.
        const double perPoint = output->width() * request.scale / frame->width();
        const QSizeF view = session_.viewSize;
        auto pixels = [&](const QRectF& points) {
            // The origin rounds down and the size rounds up with one pixel more, so the last
            // partly covered pixel is included. At one pixel per point, a start of 10.9 and a
            // width of 5 become 10 and 6, reaching 16 where the view ends at 15.9.
            return QRect(int(std::floor(points.x() * perPoint)), int(std::floor(points.y() * perPoint)),
                         int(std::ceil(points.width() * perPoint)) + 1, int(std::ceil(points.height() * perPoint)) + 1);
        };
        const QRect whole(0, 0, int(std::ceil(output->width() * request.scale)),
                          int(std::ceil(output->height() * request.scale)));
        // The negated origin is where the view begins inside the photo: with a frame at -300
        // points and 2 pixels per point, the visible part starts at pixel 600. Clipping to the
        // whole removes the area beside a photo narrower than the view.
        const QRect visible = pixels(QRectF(-frame->x(), -frame->y(), view.width(), view.height())).intersected(whole);
        // A region is counted in pixels of one decode scale, so at another scale its numbers mean
        // a different part.
        const bool sameScale = lastRegion_ && lastRegionScale_ == request.scale;
        if (sameScale && lastRegion_->contains(visible)) {
            request.region = lastRegion_;
        } else {
            // A zoom that lands renders what is visible, the soonest sharp frame; a pan that leaves the part
            // rendered asks for a margin around it too, so that the pans after it stay inside.
            const double margin = sameScale ? zoomMargin : 0;
            // With the margin of 0.25 a view 1000 points wide gains 250 on each side, so the
            // region spans 1500 points before it is clipped.
            const double mx = view.width() * margin, my = view.height() * margin;
            request.region =
                pixels(QRectF(-frame->x() - mx, -frame->y() - my, view.width() + 2 * mx, view.height() + 2 * my))
                    .intersected(whole);
            // Remembered when it is asked for and not when it is rendered, so the next calls
            // settle on this region while the frame is still on its way.
            lastRegion_ = request.region;
            lastRegionScale_ = request.scale;
        }
    }
    return request;
}

PreviewRenderer::Request EditController::lowerRung(const PreviewRenderer::Request& full) const {
    const auto oriented = orientedSize();
    if (!oriented) return full;
    PreviewRenderer::Request lower = full;
    lower.scale = EditRules::lowerRungScale(full.scale, *oriented);
    // Written as a negation so that a NaN scale also falls back to the full request, as does a
    // scale that is already the lowest.
    if (!(lower.scale < full.scale)) return full;
    if (full.region) {
        const auto output = outputSize();
        const QSize whole = output ? QSize(int(std::ceil(output->width() * lower.scale)),
                                           int(std::ceil(output->height() * lower.scale)))
                                   : QSize();
        // The region has to shrink with the scale, because its pixels belong to the lower render.
        // From 1 to 0.5 a region at 600, 1000 wide, becomes one at about 300, 500 wide.
        lower.region = EditRules::scaledRegion(*full.region, lower.scale / full.scale, whole);
    }
    return lower;
}

void EditController::requestFrame() {
    const std::optional<PreviewRenderer::Request> full = fullRequest();
    if (!full) return;
    // An unchanged request keeps its rung and does not restart the rest, so repaints alone cannot
    // hold back the full frame.
    if (!lastFull_ || !(*lastFull_ == *full)) {
        // A change within the rest of the one before is a drag or zoom under way: while full frames are
        // slow it is shown a rung lower, and the full rung follows once the changes rest.
        lowered_ = settling_ && fullFrameMs_ > slowFrameMs && fullFrameScale_ == full->scale;
        // Set after lowered_ was worked out, so the first change of a burst is shown at full
        // scale. Later ones drop a rung only if the last full frame was slow at this same scale; a
        // time measured at another scale says nothing.
        settling_ = true;
        lastFull_ = full;
        QPointer<EditController> self(this);
        debouncer_->start(QStringLiteral("fullRung"), fullRungRestMs, [self] {
            if (self) self->showFullRung();
        });
    }
    renderer_->request(lowered_ ? lowerRung(*full) : *full);
}

void EditController::showFullRung() {
    debouncer_->cancel(QStringLiteral("fullRung"));
    settling_ = false;
    // Nothing more is needed if the full rung is already on show. The flag must be down before
    // requestFrame, which leaves it alone for an unchanged request and would otherwise send the
    // lower rung again.
    if (!std::exchange(lowered_, false)) return;
    requestFrame();
}

void EditController::noteFrame(const PreviewRenderer::Frame& frame) {
    // Only full-rung frames tell whether the full rung keeps up.
    if (lastFull_ && frame.scale >= lastFull_->scale) {
        fullFrameMs_ = frame.renderMs;
        fullFrameScale_ = frame.scale;
    }
    // Held weakly, so noting that this source has shown a frame does not keep it open.
    if (framedSource_.lock() != session_.source()) framedSource_ = session_.source();
    if (frame.isRegion) {
        // Once the zoomed view has rested a moment: a zoom straight back to fit needs none of it, and the
        // read would take the cores from what the user does next.
        QPointer<EditController> self(this);
        // Each new region frame restarts the wait, so the read begins only when the view has
        // stopped asking for more.
        debouncer_->start(QStringLiteral("denoisedAhead"), denoisedAheadRestMs, [self] {
            if (self) self->readDenoisedAhead();
        });
    }
    if (holdingAhead_) {
        // Noted before the release, so holdAheadForFirstFrame can tell that this photo has been
        // shown and need not be held for again.
        framedPhotoID_ = session_.loadedID();
        releaseAhead();
    }
}

void EditController::holdAheadForFirstFrame() {
    // A frame of the photo left behind may never come: the hold is for the photo shown now.
    releaseAhead();
    // A source reopened for the photo already framed gets no hold.
    if (!session_.source() || session_.loadedID() == framedPhotoID_) return;
    holdingAhead_ = true;
    session_.holdAhead(true);
    QPointer<EditController> self(this);
    // A limit on the hold, so that a first frame that fails or never comes cannot block the work
    // ahead for good.
    debouncer_->start(QStringLiteral("firstFrame"), firstFrameHoldMs, [self] {
        if (self) self->releaseAhead();
    });
}

void EditController::readDenoisedAhead() {
    // A zoomed AI-denoised photo's frames work out only the part they show, from that part of its
    // full-size denoised picture; the rest of the view (panning, renders of the whole)
    // wants all of it, a second or more to decode: read once per opened photo while zoomed, after the
    // first zoomed frame and the histogram (before, it would take the cores from them), and kept by the
    // denoised cache.
    const auto source = session_.source();
    // Requires a frame of this very source: framedSource_ is emptied on sourceChanged, so a frame
    // of the previous photo does not count.
    if (!source || !session_.zoom() || framedSource_.lock() != source ||
        !(model_.currentRecipe().detail.aiDenoise > 0))
        return;
    if (histogramAfterFrame_ || session_.measuringHistogram()) return; // asked again when it lands
    if (denoisedReadFor_.lock() == source) return;
    // Marked before the read starts, so the frames and histograms that land during it do not begin
    // a second one.
    denoisedReadFor_ = source;
    const PixelSize full = source->orientedSize();
    // The task captures copies of the path and size, not the controller or source, so it can
    // finish after the photo has been left. Its result is ignored, since the point is the picture
    // left in the cache.
    model_.runForUser(
        [path = source->url(), full] {
            DenoisedLookup::image(path, full.width, full.height);
            return true;
        },
        [](Outcome<bool>) {});
}

void EditController::releaseAhead() {
    // The exchange makes repeated calls harmless, which matters because the first frame, the time
    // limit, a new source and the destructor can each end the same hold.
    if (!std::exchange(holdingAhead_, false)) return;
    debouncer_->cancel(QStringLiteral("firstFrame"));
    session_.holdAhead(false);
}

} // namespace lumivale
