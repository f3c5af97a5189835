/*
 * Turns the crop panel's choices into changes of the current recipe's geometry. Aspects are
 * derived on each call from the open original's size and that geometry, so no shape is stored
 * here; the only state is whether the ratio row is open and whether a measurement runs. One-off
 * changes go through changeRecipe, while slider values go through setRecipe within a gesture that
 * beginEdit starts. Measurements come back later through awaitResult and are checked against the
 * model before they are used.
 */
#include "model/CropActions.h"

#include "model/AppModel.h"
#include "model/AwaitResult.h"
#include "model/EditRules.h"
#include "model/EditSession.h"
#include "model/Settings.h"
#include "recipe/CropShape.h"
#include "render/RefitCrop.h"

#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

// The settings entry that holds the typed shapes; under another name the ones already remembered
// would no longer be found.
const QString customKey = QStringLiteral("cropCustomRatios");

std::optional<PixelSize> orientedSize(const EditSession& session) {
    if (!session.source()) return std::nullopt;
    return session.source()->orientedSize();
}

} // namespace

CropActions::CropActions(AppModel& model, EditSession& session, QObject* parent)
    : QObject(parent), model_(model), session_(session) {}

CropActions::~CropActions() = default;

bool CropActions::sourceOpen() const { return session_.source() != nullptr; }

double CropActions::photoAspect() const {
    return EditRules::cropPhotoAspect(orientedSize(session_), model_.currentRecipe().geometry);
}

double CropActions::frameAspect() const {
    return EditRules::cropFrameAspect(orientedSize(session_), model_.currentRecipe().geometry);
}

QString CropActions::currentKey() const {
    const QString& key = model_.currentRecipe().geometry.aspect;
    if (key == QLatin1String("original")) return key;
    return CropShape::parse(key) ? key : QStringLiteral("free");
}

// A key without a ratio falls back to the rectangle, whose sides are fractions of the frame: in a
// 1.5 frame, a crop 0.5 wide and 1 high gives 0.75. The lower bound on the height avoids a
// division by zero.
double CropActions::shapeRatio() const {
    const double frame = frameAspect();
    if (const auto ratio = CropShape::ratio(currentKey(), photoAspect(), frame)) return *ratio;
    const CropRect& crop = model_.currentRecipe().geometry.crop;
    return frame * crop.width / std::max(0.0001, crop.height);
}

// The limit sits just under 1, so a square whose ratio comes out slightly low from rounding is not
// taken for portrait.
bool CropActions::portrait() const { return shapeRatio() < portraitBelow; }

QStringList CropActions::presetsShown() const {
    QStringList keys = CropShape::presets();
    if (portrait())
        for (QString& key : keys) key = CropShape::flipped(key, photoAspect());
    return keys;
}

QStringList CropActions::customKeysShown() const {
    return CropShape::menuKeys(model_.settings().textList(customKey), currentKey(), presetsShown(), portrait());
}

bool CropActions::canReset() const { return !model_.currentRecipe().geometry.isIdentity(); }

void CropActions::setCustomRatioOpen(bool open) {
    if (customRatioOpen_ == open) return;
    customRatioOpen_ = open;
    Q_EMIT changed();
}

void CropActions::setMeasuring(bool on) {
    if (measuring_ == on) return;
    measuring_ = on;
    Q_EMIT changed();
}

void CropActions::beginEdit() { model_.beginGesture(); }

// The menu's "custom…" row is caught here, so it never reaches a recipe as an aspect key.
void CropActions::chooseAspect(const QString& key) {
    if (key == QStringLiteral("custom…")) {
        setCustomRatioOpen(true);
        return;
    }
    applyAspect(key, frameAspect(), photoAspect());
}

void CropActions::applyAspect(const QString& key, double frame, double photo) {
    // Before the original opens the aspects are guesses: a portrait photo would be cropped as landscape.
    if (!sourceOpen() || !std::isfinite(frame) || !(frame > 0)) return;
    model_.changeRecipe([&](EditRecipe& recipe) {
        recipe.geometry.aspect = key;
        const std::optional<double> ratio = CropShape::ratio(key, photo, frame);
        if (!ratio || !std::isfinite(*ratio) || !(*ratio > 0)) return; // free: the rectangle stays
        // Compares the wanted shape with the frame to see which side fills it. In a 1.5 frame,
        // ratio 1 gives 0.667: width 0.667, height 1, x 0.167. Ratio 1.8 gives 1.2: width 1,
        // height 0.833, y 0.083.
        const double l = *ratio / frame;
        CropRect crop;
        crop.width = l >= 1 ? 1 : l;
        crop.height = l >= 1 ? 1 / l : 1;
        crop.x = (1 - crop.width) / 2;
        crop.y = (1 - crop.height) / 2;
        recipe.geometry.crop = crop;
    });
}

// The shape is remembered even when no original is open; only applyAspect then does nothing.
void CropActions::addCustomRatio(const QString& key) {
    setCustomRatioOpen(false);
    Settings& settings = model_.settings();
    settings.setValue(customKey, CropShape::rememberCustom(key, settings.textList(customKey), customLimit));
    applyAspect(key, frameAspect(), photoAspect());
}

void CropActions::noteRatioTyping(bool focused) { model_.setTypingInPanel(focused); }

void CropActions::turnCropOnSide() {
    if (sourceOpen()) model_.applyCropAspect();
}

double CropActions::geometryValue(double Geometry::*field) const { return model_.currentRecipe().geometry.*field; }

// The recipe is written to the photo the gesture belongs to, and without such a photo the value is
// dropped.
void CropActions::setGeometryValue(double Geometry::*field, double value) {
    const auto id = model_.gesturePhoto();
    const auto set = typedGeometry(field);
    if (!id || !set) return; // unrefitted, the crop would no longer fit its frame
    EditRecipe recipe = model_.currentRecipe();
    set(recipe, value);
    model_.setRecipe(recipe, *id);
}

// The returned setter holds its own copy of the size, so it works on any recipe handed to it later
// without asking the session again.
TypedValue::Set CropActions::typedGeometry(double Geometry::*field) const {
    const auto size = orientedSize(session_);
    if (!size) return {};
    return [field, size = *size](EditRecipe& recipe, double value) {
        // The refit needs both the old and the new geometry, so the old one is copied before the
        // field changes.
        const Geometry before = recipe.geometry;
        recipe.geometry.*field = value;
        recipe.geometry.crop = Renderer::refitCrop(before, recipe.geometry, size.width, size.height);
    };
}

void CropActions::rotate(bool clockwise) {
    model_.changeRecipe([clockwise](EditRecipe& recipe) { recipe.geometry = recipe.geometry.rotated(clockwise); });
}

// Mirrors the crop along with the picture, so it keeps framing the same content: x 0.1 with width
// 0.3 becomes x 0.6. Subtracting from 0.0 keeps a zero value at plain zero, where a unary minus
// would make it negative zero.
void CropActions::flip(bool horizontal) {
    model_.changeRecipe([horizontal](EditRecipe& recipe) {
        Geometry& g = recipe.geometry;
        if (horizontal) {
            g.flipH = !g.flipH;
            g.crop.x = 1 - g.crop.x - g.crop.width;
            g.horizontal = 0.0 - g.horizontal;
            g.offsetX = 0.0 - g.offsetX;
        } else {
            g.flipV = !g.flipV;
            g.crop.y = 1 - g.crop.y - g.crop.height;
            g.vertical = 0.0 - g.vertical;
            g.offsetY = 0.0 - g.offsetY;
        }
        // A mirror on either axis reverses the sense of a rotation, so the angle changes sign in
        // both cases.
        g.straighten = 0.0 - g.straighten;
    });
}

// The measuring flag stays set until the answer arrives, which keeps a second Level or Upright
// from starting. Only the geometry is compared afterwards, so a change to other parts of the
// recipe meanwhile neither discards the angle nor gets lost: changeRecipe edits the recipe as it
// is then.
void CropActions::level() {
    if (!canMeasure()) return;
    const EditRecipe recipe = model_.currentRecipe();
    const auto id = model_.selectedID();
    setMeasuring(true);
    awaitResult(this, session_.autoLevel(recipe), [this, id, geometry = recipe.geometry](std::optional<double> angle) {
        setMeasuring(false);
        // Meanwhile another photo or another geometry: the answer belongs to neither.
        if (model_.selectedID() != id || model_.currentRecipe().geometry != geometry) return;
        if (!angle) {
            session_.setLevelFailed(true);
            return;
        }
        model_.changeRecipe([&](EditRecipe& r) { r.geometry.straighten = *angle; });
    });
}

// Works like level, but the answer replaces the whole geometry, crop included, rather than one
// angle.
void CropActions::upright() {
    if (!canMeasure()) return;
    const EditRecipe recipe = model_.currentRecipe();
    const auto id = model_.selectedID();
    setMeasuring(true);
    awaitResult(this, session_.autoUpright(recipe), [this, id, geometry = recipe.geometry](std::optional<Geometry> solved) {
        setMeasuring(false);
        if (model_.selectedID() != id || model_.currentRecipe().geometry != geometry) return;
        if (!solved) {
            session_.setLevelFailed(true);
            return;
        }
        model_.changeRecipe([&](EditRecipe& r) { r.geometry = *solved; });
        session_.setLevelFailed(false);
    });
}

// A default Geometry also drops the turns, flips and straightening, not just the crop rectangle;
// afterwards canReset relies on isIdentity.
void CropActions::resetCrop() {
    model_.changeRecipe([](EditRecipe& recipe) { recipe.geometry = Geometry(); });
}

void CropActions::finishCrop() {
    setCustomRatioOpen(false);
    session_.setCropping(false);
}

} // namespace lumivale
