/*
 * Runs the measuring tools of an editing session and keeps its histogram and AI masks up to date.
 * Each request copies the recipe and a handle to the source on the UI thread, does the heavy work
 * on the model's pool, then returns to the UI thread to deliver. One-shot measurements deliver
 * through a future, while the histogram and the masks write into the session, guarded by a request
 * counter and a busy flag. Work lambdas never touch the session itself, because it can change
 * photo or be destroyed while they run.
 */
#include "model/EditSession.h"

#include "analysis/HorizonFinder.h"
#include "analysis/UprightSolver.h"
#include "model/AppModel.h"
#include "render/LevelAngle.h"

#include <QPointer>
#include <QPromise>
#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

// Already finished, so a request made without a source takes the caller down the same path as a
// measurement that found nothing.
template <class Value>
QFuture<std::optional<Value>> none() {
    return QtFuture::makeReadyFuture(std::optional<Value>());
}

// Runs work on the model's user-initiated pool and resolves the future on the UI thread with
// finish(session, result). Resolves none when the work failed, the session is gone, or the session shows
// another photo than when the work began: a measurement of one photo must never land in another's recipe.
template <class Value, class Work, class Finish>
QFuture<std::optional<Value>> resolveLater(AppModel& model, EditSession& session, Work work, Finish finish) {
    using Result = decltype(work());
    // QPromise can only be moved; holding it through a shared pointer keeps the callback below
    // copyable and the promise alive until the callback has run.
    auto promise = std::make_shared<QPromise<std::optional<Value>>>();
    promise->start();
    QFuture<std::optional<Value>> future = promise->future();
    // Becomes null when the session is destroyed. The photo ID is noted at the same moment, before
    // the work starts, so the callback can tell whether the session has moved on.
    QPointer<EditSession> self(&session);
    model.runForUser(std::move(work), [self, noted = session.loadedID(), promise,
                                       finish = std::move(finish)](Outcome<Result> outcome) {
        std::optional<Value> value;
        // The order matters: the session is tested before its ID is read, and the outcome before
        // its value is moved out. Side effects in finish therefore happen only for the photo that
        // was measured.
        if (self && self->loadedID() == noted && outcome.ok()) value = finish(*self, std::move(*outcome.value));
        // Reached on every path, with an empty value if need be, so that whoever waits on the
        // future is always released.
        promise->addResult(std::move(value));
        promise->finish();
    });
    return future;
}

// For work that yields the optional itself. A solver without an answer and a failed run then look
// the same to the caller: both arrive as none.
template <class Value, class Work>
QFuture<std::optional<Value>> resolveLater(AppModel& model, EditSession& session, Work work) {
    return resolveLater<Value>(model, session, std::move(work),
                               [](EditSession&, std::optional<Value> value) { return value; });
}

// A render that gives an image with pixels, or none.
std::optional<Image> proxyImage(const EditSession::RenderFunction& render, PhotoSource& source,
                                const EditRecipe& recipe, GeometryMode mode, double scale) {
    std::optional<Image> image = render(source, recipe, mode, std::nullopt, scale);
    if (!image || image->isEmpty()) return std::nullopt;
    return image;
}

} // namespace

// Factor that brings the longer side down to longSide, capped at 1 so a small photo is never
// enlarged. With longSide 1500, a 6000 x 4000 photo gives 0.25 and a 1000 x 800 one gives 1. Sizes
// that are not finite, or not above 1, also give 1, which keeps zero out of the division.
double EditSession::proxyScale(double longSide, const PixelSize& orientedSize) {
    if (!std::isfinite(orientedSize.width) || !std::isfinite(orientedSize.height)) return 1;
    const double longer = std::max(orientedSize.width, orientedSize.height);
    if (longer <= 1) return 1;
    return std::min(1.0, longSide / longer);
}

// Everything but geometry falls back to defaults, so the solver's answer does not depend on the
// present tone or white balance. Geometry stays because the colour is averaged at x, y within the
// rendered frame.
EditRecipe EditSession::whiteBalanceProxy(const EditRecipe& recipe) {
    EditRecipe proxy;
    proxy.geometry = recipe.geometry;
    return proxy;
}

// Only quarter turns and flips are carried over; the other geometry fields stay at their defaults.
// The full geometry goes separately to Renderer::levelAngle, which turns the horizon found in this
// plain frame into the angle to set.
EditRecipe EditSession::levelProxy(const EditRecipe& recipe) {
    EditRecipe proxy = uprightProxy(recipe);
    proxy.geometry.quarterTurns = recipe.geometry.quarterTurns;
    proxy.geometry.flipH = recipe.geometry.flipH;
    proxy.geometry.flipV = recipe.geometry.flipV;
    return proxy;
}

// Geometry is left at its defaults on purpose: autoUpright puts each trial geometry in its place,
// and levelProxy adds the turns and flips.
EditRecipe EditSession::uprightProxy(const EditRecipe& recipe) {
    EditRecipe proxy;
    proxy.whiteBalance = recipe.whiteBalance;
    proxy.tone = recipe.tone;
    return proxy;
}

QFuture<std::optional<WhiteBalanceSolver::Balance>> EditSession::solveWhiteBalance(std::optional<double> x,
                                                                                   std::optional<double> y,
                                                                                   const EditRecipe& recipe) {
    if (!source_) return none<WhiteBalanceSolver::Balance>();
    const double scale = proxyScale(whiteBalanceLongSide, source_->orientedSize());
    return resolveLater<WhiteBalanceSolver::Balance>(
        model_, *this,
        [render = services_.render, source = source_, proxy = whiteBalanceProxy(recipe), scale, x, y] {
            // Captures are const in a lambda that is not mutable, hence the copy. It is reused
            // between trials, which is fine as both fields are overwritten each time. Every trial
            // costs one render, so the proxy's size governs the speed.
            EditRecipe trial = proxy;
            return WhiteBalanceSolver::solve([&](double temperature, double tint) -> std::optional<SampledColor> {
                trial.whiteBalance.temperature = temperature;
                trial.whiteBalance.tint = tint;
                const std::optional<Image> image = proxyImage(render, *source, trial, GeometryMode::final, scale);
                if (!image) return std::nullopt;
                return WhiteBalanceSolver::averageColor(*image, x, y);
            });
        });
}

QFuture<std::optional<double>> EditSession::autoLevel(const EditRecipe& recipe) {
    if (!source_) return none<double>();
    const double scale = proxyScale(levelLongSide, source_->orientedSize());
    // Keeps two outcomes apart that would both be an empty angle: the render failed, or it
    // succeeded and no horizon was found.
    struct Reading {
        bool rendered = false; // the proxy bitmap was made
        std::optional<double> angle;
    };
    return resolveLater<double>(
        model_, *this,
        [render = services_.render, source = source_, proxy = levelProxy(recipe), geometry = recipe.geometry, scale] {
            Reading reading;
            const std::optional<Image> image = proxyImage(render, *source, proxy, GeometryMode::cropFrame, scale);
            if (!image) return reading;
            reading.rendered = true;
            if (const std::optional<double> horizon = HorizonFinder::angle(*image))
                reading.angle = Renderer::levelAngle(geometry, *horizon);
            return reading;
        },
        [](EditSession& session, Reading reading) {
            // A finished render clears the flag even when no horizon was found; a failed one
            // leaves it as it was.
            if (reading.rendered) session.setLevelFailed(false);
            return reading.angle;
        });
}

QFuture<std::optional<Geometry>> EditSession::autoUpright(const EditRecipe& recipe) {
    if (!source_) return none<Geometry>();
    const double scale = proxyScale(uprightLongSide, source_->orientedSize());
    return resolveLater<Geometry>(
        model_, *this,
        [render = services_.render, source = source_, proxy = uprightProxy(recipe), geometry = recipe.geometry, scale] {
            // The solver picks the geometries to try, starting from the recipe's own, and gets a
            // fresh render for each. White balance and tone stay fixed, so trials differ by
            // geometry alone.
            return UprightSolver::solve(geometry, [&](const Geometry& trial) {
                EditRecipe withTrial = proxy;
                withTrial.geometry = trial;
                return proxyImage(render, *source, withTrial, GeometryMode::cropFrame, scale);
            });
        });
}

QFuture<std::optional<NoiseMeter::Reading>> EditSession::measureNoise(const EditRecipe& recipe) {
    if (!source_) return none<NoiseMeter::Reading>();
    // The meter receives the source and the whole recipe, so no render function or scale is needed
    // here.
    return resolveLater<NoiseMeter::Reading>(model_, *this,
                                             [source = source_, recipe] { return NoiseMeter::measure(*source, recipe); });
}

// Renders the full recipe, unlike the solvers' stripped proxies, so the colour includes the edits.
// The point is looked up in the frame that mode produces.
QFuture<std::optional<SampledColor>> EditSession::sampleColor(const EditRecipe& recipe, GeometryMode mode, double x,
                                                              double y) {
    if (!source_) return none<SampledColor>();
    const double scale = proxyScale(samplingLongSide, source_->orientedSize());
    return resolveLater<SampledColor>(
        model_, *this, [render = services_.render, source = source_, recipe, mode, scale, x, y]() -> std::optional<SampledColor> {
            const std::optional<Image> image = proxyImage(render, *source, recipe, mode, scale);
            if (!image) return std::nullopt;
            return Renderer::sampleColor(*image, x, y);
        });
}

void EditSession::measureHistogram(const EditRecipe& recipe) {
    // Counted before the source is checked, so even a request without a photo makes older
    // measurements still running stale.
    const quint64 asked = ++histogramAsked_;
    if (!source_) {
        // Nothing will run for this request, so it counts as landed at once and listeners still
        // get their signal.
        histogramLanded_ = asked;
        setHistogram(std::nullopt);
        Q_EMIT histogramMeasured();
        return;
    }
    QPointer<EditSession> self(this);
    model_.runForUser(
        [render = services_.render, renderShown = services_.renderShown, source = source_, cache = previewCache_,
         recipe, scale = previewScale]() -> std::optional<Histogram> {
            // Through the preview cache, a slider step does not decode the photo a second time.
            std::optional<Image> image = renderShown && cache ? renderShown(*source, *cache, recipe, scale)
                                                              : proxyImage(render, *source, recipe, GeometryMode::final, scale);
            // Checked again because renderShown, unlike proxyImage, does not filter out images
            // without pixels.
            if (!image || image->isEmpty()) return std::nullopt;
            return Histogram::measure(*image);
        },
        [self, asked, noted = loadedID_](Outcome<std::optional<Histogram>> outcome) {
            // Only the latest request may land. If 7 and 8 are both running, 7 finds the counter
            // at 8 and leaves without a signal, whichever finishes first.
            if (!self || self->histogramAsked_ != asked) return;
            self->histogramLanded_ = asked;
            // After a change of photo the histogram is left alone, yet the request still lands and
            // signals. For the same photo, a failure clears the old histogram.
            if (self->loadedID_ == noted) self->setHistogram(outcome.ok() ? *outcome.value : std::nullopt);
            Q_EMIT self->histogramMeasured();
        });
}

void EditSession::findMasks(const EditRecipe& recipe) {
    if (!source_) return;
    if (findingMasks_) {
        // One computation at a time; the newest refused request runs once it ends.
        pendingMasks_ = MaskRequest{loadedID_, recipe};
        return;
    }
    // A people mask offers the people found, so they are counted beside its masks, once per photo.
    bool countPeople = false;
    if (!peopleFound_)
        for (const Mask& top : recipe.masks)
            for (const Mask& mask : top.flattened()) countPeople = countPeople || mask.kind == u"people";
    // With no mask missing and no people to count, the mask version and the busy flag stay
    // untouched.
    if (source_->missingAIMaskKinds(recipe).empty() && !countPeople) return;
    setFindingMasks(true);
    QPointer<EditSession> self(this);
    model_.runForUser(
        [source = source_, recipe, countPeople] {
            source->prepareAIMasks(recipe);
            return countPeople ? source->peopleCount() : std::nullopt;
        },
        [self, noted = loadedID_](Outcome<std::optional<int>> outcome) {
            if (!self) return;
            // Must come before the pending request is started below, or findMasks would still see
            // a running computation and merely park the request again.
            self->setFindingMasks(false);
            if (self->loadedID_ == noted) {
                self->setMaskVersion(self->maskVersion_ + 1);
                // Without a count peopleFound_ keeps its state, so an unknown number is asked for
                // again by a later request with a people mask.
                if (outcome.ok() && *outcome.value) self->setPeopleFound(*outcome.value);
            }
            // The slot is emptied before the call, and a request noted for another photo is
            // dropped.
            std::optional<MaskRequest> next = std::exchange(self->pendingMasks_, std::nullopt);
            if (next && next->photoID == self->loadedID_) self->findMasks(next->recipe);
        });
}

// Steps through the styles once and then hides the overlay. With styles A, B, C and B current, the
// calls show B, C, A, then hide it with B restored for the next round.
void EditSession::cycleMaskOverlay() {
    if (!showMaskOverlay_) {
        setShowMaskOverlay(true);
        overlayRoundStart = maskOverlay_;
        return;
    }
    // Without a recorded start, the style now on show becomes the start of the round.
    const Renderer::MaskOverlayStyle start = overlayRoundStart.value_or(maskOverlay_);
    const auto& styles = Renderer::allMaskOverlayStyles;
    const auto at = std::find(styles.begin(), styles.end(), maskOverlay_);
    // The last style, or one not in the list, wraps to the first.
    const Renderer::MaskOverlayStyle next = (at == styles.end() || at + 1 == styles.end()) ? styles.front() : *(at + 1);
    if (next == start) {
        setShowMaskOverlay(false);
        overlayRoundStart.reset();
        setMaskOverlay(start);
        return;
    }
    overlayRoundStart = start;
    setMaskOverlay(next);
}

} // namespace lumivale
