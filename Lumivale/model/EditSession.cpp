/*
 * Holds the edit screen's state and keeps the originals of the shown photo and its neighbours
 * open. A load takes its original from the recent list, from a neighbour open already running, or
 * from a fresh open on a worker. Results return on the UI thread to takeOpened or prefetchArrived,
 * which compare ids before showing anything, because the user may have moved on. The list of
 * recent originals, the queue and the one running neighbour open are shared by these paths.
 * Originals and preview caches are given up through release, and most other properties change
 * through assign, which decides whether to notify.
 */
#include "model/EditSession.h"

#include "analysis/DenoisedCache.h"
#include "model/AppModel.h"
#include "model/Settings.h"
#include "render/RenderContext.h"
#include "render/Renderer.h"

#include <QPointer>
#include <algorithm>

namespace lumivale {

namespace {

// The constructor reads these keys and the setters write them, so renaming one loses the stored
// choice.
const QString cropGuideKey = QStringLiteral("cropGuide");
const QString maskOverlayKey = QStringLiteral("maskOverlayStyle");

// assign calls this for every property type; for QSizeF the exact overload below is preferred to
// the template.
template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}

// QSizeF's own == is fuzzy; sizes compare exactly, so a NaN side always counts as a change.
bool same(const QSizeF& a, const QSizeF& b) { return a.width() == b.width() && a.height() == b.height(); }

// Lets go of an original and its preview cache. When this was the last hold, freeing them (a 24 MP
// decode and its caches) would keep the UI thread from its events for tens of milliseconds, so a worker
// does it.
void release(AppModel& model, std::shared_ptr<PhotoSource> source, std::shared_ptr<PreviewCache> cache) {
    // The parameters are themselves one hold, so a count of 1 means nobody else has the object.
    // Callers must move their pointer in: a copy left behind makes the count 2. An original
    // replaced by setSource but still in opened also counts 2, so nothing is freed.
    const bool last = (source && source.use_count() == 1) || (cache && cache.use_count() == 1);
    if (!last) return;
    struct Held {
        std::shared_ptr<PhotoSource> source;
        std::shared_ptr<PreviewCache> cache;
    };
    // Copies of the task share one Held, and the resets empty it on the worker, so a copy of the
    // task that lives longer keeps neither object alive. The const lambda can reset them because
    // only the pointer to Held is const.
    model.runForUtility(
        [held = std::make_shared<Held>(Held{std::move(source), std::move(cache)})] {
            held->cache.reset();
            held->source.reset();
            return true;
        },
        [](Outcome<bool>) {});
}

} // namespace

// Neither render function here chooses a scale. renderShown fixes the geometry to final and the
// mask to none, leaving only the recipe and the scale to vary.
EditSession::Services EditSession::Services::real() {
    Services services;
    services.open = [](const QString& path) { return PhotoSource::open(path); };
    services.render = [](PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                         const std::optional<QString>& selectedMaskID, double scale) {
        return Renderer::render(source, recipe, mode, selectedMaskID, scale);
    };
    services.renderShown = [](PhotoSource& source, PreviewCache& cache, const EditRecipe& recipe, double scale) {
        return Renderer::render(source, recipe, GeometryMode::final, std::nullopt, scale, cache);
    };
    return services;
}

EditSession::EditSession(AppModel& model, QObject* parent) : EditSession(model, Services::real(), parent) {}

EditSession::EditSession(AppModel& model, Services services, QObject* parent)
    : QObject(parent), model_(model), services_(std::move(services)) {
    // Only open and render are filled in when missing. renderShown stays unset, so a render
    // supplied by a test is not bypassed by the real cached one.
    const Services real = Services::real();
    if (!services_.open) services_.open = real.open;
    if (!services_.render) services_.render = real.render;

    const Settings& settings = model_.settings();
    // A missing setting keeps the member's initial value, and text that names no guide falls back
    // to thirds. The members are set directly, so construction emits no change signal and writes
    // nothing back.
    if (const auto text = settings.text(cropGuideKey))
        cropGuide_ = cropGuideFromRaw(*text).value_or(CropGuide::thirds);
    if (const auto text = settings.text(maskOverlayKey))
        maskOverlay_ = Renderer::maskOverlayStyleFromRawValue(*text).value_or(Renderer::MaskOverlayStyle::red);
    // Stored even when no setting was found, so the renderer and the session start with the same
    // style.
    Renderer::maskOverlayStyle.store(maskOverlay_);
}

EditSession::~EditSession() {
    // The shown pair is usually in opened as well; this call then only lowers the counts, and the
    // loop below gives up the last hold.
    release(model_, std::move(source_), std::move(previewCache_));
    for (OpenedSource& entry : opened) release(model_, std::move(entry.source), std::move(entry.previewCache));
}

template <class T>
bool EditSession::assign(T& member, const T& value, Signal signal) {
    if (same(member, value)) {
        // Equal values need not be identical: 0.0 equals -0.0. The newest one is stored, without a
        // signal.
        member = value;
        return false;
    }
    // The member is written before the signal, so a slot that reads the property gets the new
    // value.
    member = value;
    (this->*signal)();
    return true;
}

// ---- Observed properties -------------------------------------------------------------------------------

void EditSession::setSource(std::shared_ptr<PhotoSource> source) {
    // cacheFor compares with source_ and previewCache_, so it must run before either is replaced.
    // Assigning the shown source again therefore keeps its cache and the work in it.
    std::shared_ptr<PreviewCache> oldCache = std::exchange(previewCache_, cacheFor(source));
    // Both members already hold the new pair when the signal goes out, so a slot never sees an
    // original with another one's cache.
    release(model_, std::exchange(source_, std::move(source)), std::move(oldCache));
    Q_EMIT sourceChanged();
}

void EditSession::setLoadedID(const std::optional<QString>& id) { assign(loadedID_, id, &EditSession::loadedIDChanged); }
void EditSession::setOpenFailed(bool failed) { assign(openFailed_, failed, &EditSession::openFailedChanged); }
void EditSession::setShowBefore(bool on) { assign(showBefore_, on, &EditSession::showBeforeChanged); }
void EditSession::setPeeking(bool on) { assign(peeking_, on, &EditSession::peekingChanged); }
void EditSession::setShowClipping(bool on) { assign(showClipping_, on, &EditSession::showClippingChanged); }
void EditSession::setClipDrag(const std::optional<ClipSide>& side) { assign(clipDrag_, side, &EditSession::clipDragChanged); }
void EditSession::setSideBySide(bool on) { assign(sideBySide_, on, &EditSession::sideBySideChanged); }
void EditSession::setCropping(bool on) { assign(cropping_, on, &EditSession::croppingChanged); }
void EditSession::setZoom(const std::optional<double>& zoom) { assign(zoom_, zoom, &EditSession::zoomChanged); }
void EditSession::setPanelHidden(bool hidden) { assign(panelHidden_, hidden, &EditSession::panelHiddenChanged); }
// Stored as given; holding the pan near the photo is left to EditRules::clampPan.
void EditSession::setPan(const QSizeF& pan) { assign(pan_, pan, &EditSession::panChanged); }
void EditSession::setHistogram(const std::optional<Histogram>& histogram) {
    assign(histogram_, histogram, &EditSession::histogramChanged);
}
void EditSession::setHealing(bool on) { assign(healing_, on, &EditSession::healingChanged); }
void EditSession::setSelectedSpot(const std::optional<int>& index) {
    assign(selectedSpot_, index, &EditSession::selectedSpotChanged);
}
// Not limited here: the bounds 0.5 and 15 belong to the brush steps in EditRules.
void EditSession::setBrushSize(double size) { assign(brushSize_, size, &EditSession::brushSizeChanged); }
void EditSession::setHealFeather(double feather) { assign(healFeather_, feather, &EditSession::healFeatherChanged); }
void EditSession::setHealOpacity(double opacity) { assign(healOpacity_, opacity, &EditSession::healOpacityChanged); }
void EditSession::setSelectedMaskID(const std::optional<QString>& id) {
    assign(selectedMaskID_, id, &EditSession::selectedMaskIDChanged);
}
void EditSession::setPlacingShapeID(const std::optional<QString>& id) {
    assign(placingShapeID_, id, &EditSession::placingShapeIDChanged);
}
void EditSession::setDrawingShapeID(const std::optional<QString>& id) {
    assign(drawingShapeID_, id, &EditSession::drawingShapeIDChanged);
}
void EditSession::setPickingPoint(bool on) { assign(pickingPoint_, on, &EditSession::pickingPointChanged); }

void EditSession::setCropGuide(CropGuide guide) {
    // The signal precedes the write, so a directly connected slot still reads the old guide from
    // the settings.
    assign(cropGuide_, guide, &EditSession::cropGuideChanged);
    model_.settings().setValue(cropGuideKey, rawValue(guide));
}

void EditSession::setPickingWhite(bool on) { assign(pickingWhite_, on, &EditSession::pickingWhiteChanged); }
void EditSession::setLevelFailed(bool failed) { assign(levelFailed_, failed, &EditSession::levelFailedChanged); }
void EditSession::setSelectedPointID(const std::optional<QString>& id) {
    assign(selectedPointID_, id, &EditSession::selectedPointIDChanged);
}
void EditSession::setShowMaskOverlay(bool on) { assign(showMaskOverlay_, on, &EditSession::showMaskOverlayChanged); }

void EditSession::setMaskOverlay(Renderer::MaskOverlayStyle style) {
    assign(maskOverlay_, style, &EditSession::maskOverlayChanged);
    Renderer::maskOverlayStyle.store(style);
    model_.settings().setValue(maskOverlayKey, Renderer::rawValue(style));
    // Comes last, so slots of maskVersionChanged find the renderer's new style in place. Those of
    // maskOverlayChanged run before it is stored.
    setMaskVersion(maskVersion_ + 1);
}

void EditSession::setMaskVersion(qint64 version) { assign(maskVersion_, version, &EditSession::maskVersionChanged); }
void EditSession::setFindingMasks(bool on) { assign(findingMasks_, on, &EditSession::findingMasksChanged); }
void EditSession::setPeopleFound(std::optional<int> count) { assign(peopleFound_, count, &EditSession::peopleFoundChanged); }
void EditSession::setZoomDecodeScale(double scale) {
    assign(zoomDecodeScale_, scale, &EditSession::zoomDecodeScaleChanged);
}
void EditSession::setRevealMasks(qint64 count) { assign(revealMasks_, count, &EditSession::revealMasksChanged); }
void EditSession::setPanelTab(PanelTab tab) { assign(panelTab_, tab, &EditSession::panelTabChanged); }
void EditSession::setMaskBrushSize(double size) { assign(maskBrushSize_, size, &EditSession::maskBrushSizeChanged); }
void EditSession::setMaskBrushFlow(double flow) { assign(maskBrushFlow_, flow, &EditSession::maskBrushFlowChanged); }
void EditSession::setMaskErase(bool on) { assign(maskErase_, on, &EditSession::maskEraseChanged); }

// ---- Loading -------------------------------------------------------------------------------------------

std::shared_ptr<PreviewCache> EditSession::cacheFor(const std::shared_ptr<PhotoSource>& source) const {
    // One original keeps one cache: the shown one's first, then that of a recent entry, else a new
    // one. The match is by pointer, not photo id, so a second open of the same file starts with an
    // empty cache.
    if (!source) return nullptr;
    if (source == source_ && previewCache_) return previewCache_;
    for (const OpenedSource& entry : opened)
        if (entry.source == source && entry.previewCache) return entry.previewCache;
    return std::make_shared<PreviewCache>();
}

bool EditSession::isOpened(const QString& id) const {
    return std::any_of(opened.begin(), opened.end(), [&](const OpenedSource& entry) { return entry.id == id; });
}

void EditSession::load(const std::optional<Photo>& photo, const QList<Photo>& neighbours) {
    // The recent originals stay open for a quick return. An open still running is only remembered
    // when it arrives, since loadedID_ no longer matches it.
    if (!photo) {
        ahead_.clear();
        setSource(nullptr);
        setLoadedID(std::nullopt);
        setOpenFailed(false);
        return;
    }
    // loadedID_ is set before the open ends, so repeating a load neither starts a second open nor
    // retries a failed one, and its neighbours are ignored.
    if (loadedID_ == photo->id) return;

    RenderContext::ciContext().clearCaches();
    ahead_.clear(); // the neighbours of the photo left behind are not wanted any more
    // The old original goes before the id changes, so no slot sees the new id with the previous
    // photo's original.
    setSource(nullptr);
    setLoadedID(photo->id);
    setOpenFailed(false);
    // What belongs to the photo left behind is reset; brush settings, the panel tab and the
    // side-by-side choice carry over.
    setZoom(std::nullopt);
    setPan(QSizeF(0, 0));
    setShowBefore(false);
    setHealing(false);
    setSelectedSpot(std::nullopt);
    setPickingPoint(false);
    setPickingWhite(false);
    setLevelFailed(false);
    setSelectedPointID(std::nullopt);
    setSelectedMaskID(std::nullopt);
    setPeopleFound(std::nullopt);

    const QString id = photo->id;
    for (const OpenedSource& entry : opened) {
        if (entry.id != id) continue;
        // A copy of the pointer, because remember erases the entry it came from.
        const std::shared_ptr<PhotoSource> found = entry.source;
        setSource(found);
        // Moves the photo to the front: choosing the second of A, B, C gives B, A, C. This alters
        // the list being walked, so the function must return without another loop step.
        remember(id, found);
        prefetch(neighbours);
        return;
    }

    // An AI-denoised photo's first frame needs the half-size copy of its denoised picture as much as the
    // opened file: the two are read side by side.
    if (model_.recipe(id).detail.aiDenoise > 0)
        model_.runForUser(
            [path = photo->url()] {
                DenoisedCache::readAhead(path);
                return true;
            },
            [](Outcome<bool>) {});

    if (runningAhead_ && runningAhead_->id == id) {
        // Makes prefetchArrived pass the result to takeOpened. Until then the neighbours only
        // queue, since one open is running.
        runningAhead_->shownWith = neighbours; // its open is under way already
        prefetch(neighbours);
        return;
    }

    // The session may be gone when the open ends. The callback then hands the original to release
    // through the separately captured model.
    QPointer<EditSession> self(this);
    model_.runForUser([open = services_.open, path = photo->url()] { return open(path); },
                      [self, model = &model_, id, neighbours](Outcome<std::shared_ptr<PhotoSource>> outcome) {
                          // A failed task and an open that returned null both become a null
                          // source, which takeOpened reports as openFailed.
                          std::shared_ptr<PhotoSource> source = outcome.ok() ? std::move(*outcome.value) : nullptr;
                          if (self) self->takeOpened(id, std::move(source), neighbours);
                          else release(*model, std::move(source), nullptr);
                      });
    // The neighbours do not wait for this open: opened one at a time at the lowest priority, they take only
    // the cores it leaves idle, and the next photo is ready a step sooner.
    prefetch(neighbours);
}

void EditSession::takeOpened(const QString& id, std::shared_ptr<PhotoSource> source, const QList<Photo>& neighbours) {
    // Remembered even if the user moved on, so going back is quick. This also creates the cache
    // that setSource finds in the new entry.
    if (source) remember(id, source);
    if (loadedID_ != id) return; // the user moved on
    // Taken before the move below empties the pointer.
    const bool failed = !source;
    setSource(std::move(source));
    setOpenFailed(failed);
    // Neighbours already open, queued or running are skipped; one whose open failed meanwhile is
    // tried again.
    prefetch(neighbours);
}

void EditSession::remember(const QString& id, std::shared_ptr<PhotoSource> source) {
    // Looked up before the older entry is erased, otherwise an original held only by that entry
    // would lose its cache.
    std::shared_ptr<PreviewCache> cache = cacheFor(source);
    std::vector<OpenedSource> dropped;
    for (auto entry = opened.begin(); entry != opened.end();) {
        if (entry->id != id) {
            ++entry;
            continue;
        }
        dropped.push_back(std::move(*entry));
        entry = opened.erase(entry);
    }
    opened.insert(opened.begin(), OpenedSource{id, std::move(source), std::move(cache)});
    // Each call inserts one entry, so removing one is enough: a sixth original pushes out the
    // oldest of five.
    if (opened.size() > std::size_t(maxOpened)) {
        dropped.push_back(std::move(opened.back()));
        opened.pop_back();
    }
    // The entries have left the list by now, so release counts only outside holds. A dropped
    // original that is still shown survives through source_.
    for (OpenedSource& entry : dropped) release(model_, std::move(entry.source), std::move(entry.previewCache));
}

void EditSession::prefetch(const QList<Photo>& photos) {
    for (const Photo& photo : photos) {
        // A second open of a photo already being opened would only decode its file twice.
        const bool waiting = std::any_of(ahead_.begin(), ahead_.end(), [&](const Photo& p) { return p.id == photo.id; });
        // Each photo is queued before the next is tested, so a duplicate in the given list is
        // skipped too.
        if (isOpened(photo.id) || waiting || (runningAhead_ && runningAhead_->id == photo.id)) continue;
        ahead_.append(photo);
    }
    openNextAhead();
}

void EditSession::openNextAhead() {
    // One at a time: each open beside the shown photo's work takes a core from it, and the first neighbour
    // (the next photo) is ready soonest when it has the others' share too.
    if (runningAhead_ || aheadHeld_) return;
    while (!ahead_.isEmpty()) {
        const Photo photo = ahead_.takeFirst();
        // The photo may have been opened as the shown one after it was queued.
        if (isOpened(photo.id)) continue;
        // Set before the task starts, so load and prefetch recognise this open and do not start
        // another.
        runningAhead_ = RunningAhead{photo.id, std::nullopt};
        QPointer<EditSession> self(this);
        // Read here on the UI thread; the worker gets only the flag and does not touch the model.
        const bool denoised = model_.recipe(photo.id).detail.aiDenoise > 0;
        model_.runAhead(
            [open = services_.open, path = photo.url(), denoised] {
                auto source = open(path);
                if (denoised && source) DenoisedCache::readAhead(path); // its first frame's share
                return source;
            },
            [self, model = &model_, id = photo.id](Outcome<std::shared_ptr<PhotoSource>> outcome) {
                std::shared_ptr<PhotoSource> source = outcome.ok() ? std::move(*outcome.value) : nullptr;
                if (self) self->prefetchArrived(id, std::move(source));
                else release(*model, std::move(source), nullptr);
            });
        // Only one open starts per call; prefetchArrived calls again when it ends.
        return;
    }
}

void EditSession::holdAhead(bool held) {
    aheadHeld_ = held;
    // Returns at once when holding; on letting go it starts the first waiting neighbour.
    openNextAhead();
}

void EditSession::prefetchArrived(const QString& id, std::shared_ptr<PhotoSource> source) {
    if (!runningAhead_ || runningAhead_->id != id) return;
    // Copied out because the reset on the next line destroys it.
    const std::optional<QList<Photo>> shownWith = runningAhead_->shownWith; // a load waits for this open
    // Must precede takeOpened, whose prefetch could not start the next neighbour while this one
    // counts as running.
    runningAhead_.reset();
    if (shownWith) {
        takeOpened(id, std::move(source), *shownWith);
    } else if (source) {
        // Happens when a photo's own open was still running as the user moved on and it was queued
        // as a neighbour. The earlier entry stays, with the cache its renders have filled.
        if (isOpened(id)) release(model_, std::move(source), nullptr); // another open of it came first
        else remember(id, std::move(source));
    }
    // Also reached after a failed open, so one unreadable neighbour does not stop the queue. It
    // does nothing if takeOpened has already started the next.
    openNextAhead();
}

} // namespace lumivale
