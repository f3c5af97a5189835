/*
 * Holds what the develop panel shows and turns its actions into recipe edits, without touching a
 * widget. An action that concerns the session sets the own copy first and then calls a bound
 * session function; the session's change signal comes back into the same setter, where an equal
 * value ends the round. Listeners get the one changed() signal and reread what they need.
 * Single-step edits go through oneShot(), while curve and point colour drags write to the photo of
 * the model's gesture. Measurements answer later, so they remember which photo was selected when
 * they started.
 */
#include "panel/AdjustPanelState.h"

#include "model/AppModel.h"
#include "model/AwaitResult.h"
#include "model/EditSession.h"

namespace lumivale {

// Members of the session struct may be empty, and calling an empty std::function throws, so each
// use below checks its function first.
AdjustPanelState::AdjustPanelState(AppModel& model, Session session, QObject* parent)
    : QObject(parent), model_(model), session_(std::move(session)) {}

AdjustPanelState::~AdjustPanelState() = default;

// The functions hold the session by reference, so it has to outlive the returned struct and the
// state that receives it. The two measurements also translate the session's result types into the
// panel's own.
AdjustPanelState::Session AdjustPanelState::sessionOf(EditSession& session) {
    Session s;
    // An empty reading stays empty instead of becoming a level of 0. The continuation captures
    // nothing, so it does not matter which thread finishes the future.
    s.measureNoise = [&session](const EditRecipe& recipe) {
        return session.measureNoise(recipe).then([](const std::optional<NoiseMeter::Reading>& reading) {
            return reading ? std::optional(NoiseLevel{reading->level, reading->coarse}) : std::nullopt;
        });
    };
    s.solveWhiteBalance = [&session](const EditRecipe& recipe) {
        return session.solveWhiteBalance(std::nullopt, std::nullopt, recipe)
            .then([](const std::optional<WhiteBalanceSolver::Balance>& balance) {
                return balance ? std::optional(WhiteBalanceAnswer{balance->temperature, balance->tint}) : std::nullopt;
            });
    };
    // The change is in place before peeking tells the screen to look.
    s.peek = [&session](bool pressed, const std::function<void(EditRecipe&)>& change) {
        // A release stores an empty function, so the section's change does not linger into a later
        // peek.
        session.peekChange = pressed ? change : std::function<void(EditRecipe&)>();
        session.setPeeking(pressed);
    };
    s.setClipDrag = [&session](std::optional<ClipSide> side) { session.setClipDrag(side); };
    s.setShowClipping = [&session](bool on) { session.setShowClipping(on); };
    s.setPickingWhite = [&session](bool on) { session.setPickingWhite(on); };
    s.setPickingPoint = [&session](bool on) { session.setPickingPoint(on); };
    s.setSelectedPointID = [&session](const std::optional<QString>& id) { session.setSelectedPointID(id); };
    return s;
}

// The state is the context object of these connections, so they end when it is destroyed.
void AdjustPanelState::follow(EditSession& session) {
    // Facts are copied out of the source here, so the panel keeps no reference to the source
    // itself.
    const auto source = [this, &session] {
        const auto& shown = session.source();
        setSource(shown ? std::optional(SourceFacts::of(*shown)) : std::nullopt);
    };
    const auto histogram = [this, &session] {
        const auto& shown = session.histogram();
        setHistogram(shown ? std::optional(AdjustPanelRules::bins(*shown)) : std::nullopt);
    };
    connect(&session, &EditSession::sourceChanged, this, source);
    connect(&session, &EditSession::histogramChanged, this, histogram);
    connect(&session, &EditSession::showClippingChanged, this,
            [this, &session] { setShowClipping(session.showClipping()); });
    connect(&session, &EditSession::pickingWhiteChanged, this, [this, &session] { setPickingWhite(session.pickingWhite()); });
    connect(&session, &EditSession::pickingPointChanged, this, [this, &session] { setPickingPoint(session.pickingPoint()); });
    connect(&session, &EditSession::selectedPointIDChanged, this,
            [this, &session] { setSelectedPointID(session.selectedPointID()); });
    // The signals above report later changes, so the present values are fetched once by hand.
    source();
    histogram();
    setShowClipping(session.showClipping());
    setPickingWhite(session.pickingWhite());
    setPickingPoint(session.pickingPoint());
    setSelectedPointID(session.selectedPointID());
}

// The channel decides which list curvePoints() and setCurvePoints() work on, so listeners have to
// reread the curve after this. It is panel state and makes no undo step.
void AdjustPanelState::setChannel(CurveChannel channel) {
    if (channel_ == channel) return;
    channel_ = channel;
    Q_EMIT changed();
}

void AdjustPanelState::setMixer(MixerMode mode) {
    if (mixer_ == mode) return;
    mixer_ = mode;
    Q_EMIT changed();
}

// SourceFacts has no comparison, so this signals on every call, even for the same facts.
void AdjustPanelState::setSource(const std::optional<SourceFacts>& source) {
    source_ = source;
    Q_EMIT changed();
}

void AdjustPanelState::setHistogram(const std::optional<HistogramBins>& histogram) {
    if (histogram_ == histogram) return;
    histogram_ = histogram;
    Q_EMIT changed();
}

// The early return is what stops the loop between panel and session: the session's echo of a value
// set here finds it equal and goes no further. The picking and selection setters rely on the same
// check.
void AdjustPanelState::setShowClipping(bool on) {
    if (showClipping_ == on) return;
    showClipping_ = on;
    Q_EMIT changed();
}

void AdjustPanelState::setPickingWhite(bool on) {
    if (pickingWhite_ == on) return;
    pickingWhite_ = on;
    Q_EMIT changed();
}

void AdjustPanelState::setPickingPoint(bool on) {
    if (pickingPoint_ == on) return;
    pickingPoint_ = on;
    Q_EMIT changed();
}

void AdjustPanelState::setSelectedPointID(const std::optional<QString>& id) {
    if (selectedPointID_ == id) return;
    selectedPointID_ = id;
    Q_EMIT changed();
}

void AdjustPanelState::setDenoiseBusy(bool busy) {
    if (denoiseBusy_ == busy) return;
    denoiseBusy_ = busy;
    Q_EMIT changed();
}

void AdjustPanelState::setDenoiseNote(const std::optional<QString>& note) {
    if (denoiseNote_ == note) return;
    denoiseNote_ = note;
    Q_EMIT changed();
}

void AdjustPanelState::beginEdit() { model_.beginGesture(); }

void AdjustPanelState::endDrag() { model_.endGesture(); }

// The checkpoint is pushed before the new recipe is stored, so undo returns to the state before
// the change. The change runs on a copy and finishes before this returns, so callers may capture
// locals by reference.
void AdjustPanelState::oneShot(const std::function<void(EditRecipe&)>& change) {
    const auto id = model_.selectedID();
    if (!id) return;
    model_.pushUndo(*id);
    EditRecipe recipe = model_.currentRecipe();
    change(recipe);
    model_.setRecipe(recipe, *id);
}

void AdjustPanelState::peek(Section section, bool pressed) {
    if (!session_.peek) return;
    if (pressed)
        session_.peek(true, [section](EditRecipe& recipe) { AdjustPanelRules::peek(section, recipe); });
    else
        session_.peek(false, {});
}

// The own copy flips even when no session function is bound.
void AdjustPanelState::toggleClipping() {
    const bool on = !showClipping_;
    setShowClipping(on);
    if (session_.setShowClipping) session_.setShowClipping(on);
}

void AdjustPanelState::resetSection(Section section) {
    // Point colour has a selection and a picking mode besides its recipe part, which a plain
    // recipe reset would leave standing.
    if (section == Section::pointColor) return resetPointColor();
    oneShot([section](EditRecipe& recipe) { recipe = AdjustPanelRules::reset(section, recipe); });
}

void AdjustPanelState::resetAll() { model_.resetAll(); }

void AdjustPanelState::runAuto(std::optional<RecipeKeyPath> path) { model_.runAutoOnSelection(path); }

void AdjustPanelState::setClipDrag(bool beginning, bool optionHeld, ClipSide side) {
    // A side is set just when a drag begins with the option key held. Beginning without the key,
    // or ending with it still held, both give none and clear the session's side.
    const std::optional<ClipSide> value = beginning && optionHeld ? std::optional(side) : std::nullopt;
    clipDrag_ = value;
    if (session_.setClipDrag) session_.setClipDrag(value);
}

// Returned by value: the copy is made before a temporary recipe could go away.
std::vector<CurvePoint> AdjustPanelState::curvePoints() const {
    return AdjustPanelRules::curvePoints(model_.currentRecipe(), channel_);
}

// Pushes no checkpoint of its own, since it runs many times during a drag. The target is the
// gesture's photo, and without one the points are dropped.
void AdjustPanelState::setCurvePoints(const std::vector<CurvePoint>& points) {
    const auto id = model_.gesturePhoto();
    if (!id) return;
    EditRecipe recipe = model_.currentRecipe();
    AdjustPanelRules::curvePoints(recipe, channel_) = points;
    model_.setRecipe(recipe, *id);
}

void AdjustPanelState::toggleWhitePick() {
    // Point picking is ended first, here and in the session, so that a click on the photo does not
    // serve two pickers.
    if (pickingPoint_) {
        setPickingPoint(false);
        if (session_.setPickingPoint) session_.setPickingPoint(false);
    }
    const bool on = !pickingWhite_;
    setPickingWhite(on);
    if (session_.setPickingWhite) session_.setPickingWhite(on);
}

void AdjustPanelState::autoWhiteBalance() {
    if (!session_.solveWhiteBalance) return;
    // Noted before the solve starts, for comparison when the answer arrives.
    const auto id = model_.selectedID();
    awaitResult(this, session_.solveWhiteBalance(model_.currentRecipe()),
                [this, id](const std::optional<WhiteBalanceAnswer>& answer) {
                    // An answer for a photo that is no longer focused belongs to nobody.
                    if (!answer || model_.selectedID() != id) return;
                    // oneShot() reads the recipe afresh, so edits made while the solver ran are
                    // kept; just temperature and tint are replaced.
                    oneShot([&answer](EditRecipe& recipe) {
                        recipe.whiteBalance.temperature = answer->temperature;
                        recipe.whiteBalance.tint = answer->tint;
                    });
                });
}

void AdjustPanelState::applyWhiteBalancePreset(const AdjustPanelRules::WhiteBalancePreset& preset) {
    // The sliders are relative to the as-shot values, so a preset cannot be converted until the
    // source is known.
    if (!source_) return;
    const auto [temperature, tint] =
        AdjustPanelRules::presetSliders(source_->asShotTemperature, source_->asShotTint, preset.kelvin, preset.tint);
    oneShot([temperature, tint](EditRecipe& recipe) {
        recipe.whiteBalance.temperature = temperature;
        recipe.whiteBalance.tint = tint;
    });
}

void AdjustPanelState::setMonochrome(bool on) {
    oneShot([on](EditRecipe& recipe) { recipe.color.monochrome = on; });
}

void AdjustPanelState::togglePointPicking() {
    const bool on = !pickingPoint_;
    setPickingPoint(on);
    if (session_.setPickingPoint) session_.setPickingPoint(on);
}

// The flag tells whether the entry is selected already, which makes this a toggle: true clears the
// selection, false selects the given id.
void AdjustPanelState::selectPointColor(bool selected, const QString& id) {
    const std::optional<QString> next = selected ? std::nullopt : std::optional(id);
    setSelectedPointID(next);
    if (session_.setSelectedPointID) session_.setSelectedPointID(next);
}

void AdjustPanelState::setPointColorValue(const QString& id, AdjustPanelRules::PointField field, double value) {
    const auto photo = model_.gesturePhoto();
    EditRecipe recipe = model_.currentRecipe();
    // The write goes to a local copy, so an unknown id leaves the model untouched.
    if (!AdjustPanelRules::setPointColorValue(recipe, id, field, value) || !photo) return;
    model_.setRecipe(recipe, *photo);
}

void AdjustPanelState::removePointColor(const QString& id) {
    const auto photo = model_.selectedID();
    if (photo) model_.pushUndo(*photo);
    // The selection goes before the entry does, so listeners do not meet a selected id whose point
    // is already gone.
    setSelectedPointID(std::nullopt);
    if (session_.setSelectedPointID) session_.setSelectedPointID(std::nullopt);
    if (!photo) return;
    EditRecipe recipe = model_.currentRecipe();
    std::erase_if(recipe.points, [&id](const PointColor& point) { return point.id == id; });
    model_.setRecipe(recipe, *photo);
}

// Selection and picking end even without a focused photo; just the clearing of the points needs
// one.
void AdjustPanelState::resetPointColor() {
    setSelectedPointID(std::nullopt);
    if (session_.setSelectedPointID) session_.setSelectedPointID(std::nullopt);
    setPickingPoint(false);
    if (session_.setPickingPoint) session_.setPickingPoint(false);
    oneShot([](EditRecipe& recipe) { recipe.points.clear(); });
}

void AdjustPanelState::measureNoiseAuto() {
    // One measurement at a time: a second press while busy is ignored.
    if (denoiseBusy_) return;
    setDenoiseNote(std::nullopt);
    setDenoiseBusy(true);
    const EditRecipe recipe = model_.currentRecipe();
    const auto id = model_.selectedID();
    QFuture<std::optional<NoiseLevel>> measured =
        session_.measureNoise ? session_.measureNoise(recipe)
                              : QtFuture::makeReadyFuture(std::optional<NoiseLevel>());
    // The watcher belongs to this state: when the panel is gone first, the result is dropped.
    awaitResult(this, measured, [this, id](const std::optional<NoiseLevel>& result) {
        // Cleared before the early return below, or an empty result would leave the tool busy for
        // good.
        setDenoiseBusy(false);
        const bool samePhoto = model_.selectedID() == id;
        setDenoiseNote(AdjustPanelRules::denoiseNote(result ? std::optional(result->level) : std::nullopt, samePhoto));
        if (!result || !samePhoto) return;
        const NoiseLevel level = *result;
        // Both values are written in one change, so a single undo takes back the whole
        // measurement.
        oneShot([level](EditRecipe& r) {
            r.detail.denoise = level.level;
            r.detail.denoiseClumps = level.coarse;
        });
    });
}

void AdjustPanelState::setCoarseGrain(bool on) {
    oneShot([on](EditRecipe& recipe) { recipe.detail.denoiseClumps = on; });
}

void AdjustPanelState::setLensCorrection(bool on) {
    oneShot([on](EditRecipe& recipe) { recipe.detail.lensCorrection = on; });
}

} // namespace lumivale
