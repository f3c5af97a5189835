/*
 * Implements the operations on a photo's whole set of edits: comparing recipes, testing what they
 * change, copying chosen parts between them, finding masks, summarising differences and converting
 * to and from JSON. The copying methods return a new recipe and leave this one alone, while
 * updateMask edits in place. Most tests compare a part with a freshly built default, so the
 * defaults in the part types decide what counts as unedited. All JSON work is passed on to
 * RecipeJSON.
 */
#include "recipe/EditRecipe.h"

#include "recipe/RecipeJSONError.h"
#include "recipe/RecipeJSON.h"
#include "recipe/TextCompare.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>

namespace lumivale {

// ---- Equality ---------------------------------------------------------------------------------------------

bool EditRecipe::operator==(const EditRecipe& o) const {
    // Detail and ColorGrade bring their own equality, so recipes that differ only in an idle
    // midpoint or an idle hue are equal.
    return schemaVersion == o.schemaVersion && whiteBalance == o.whiteBalance && tone == o.tone &&
           curves == o.curves && color == o.color && hsl == o.hsl && detail == o.detail &&
           effects == o.effects && grade == o.grade && sameText(look, o.look) && points == o.points &&
           geometry == o.geometry && masks == o.masks && spots == o.spots && snapshots == o.snapshots &&
           unknown == o.unknown;
}

// ---- Tests ------------------------------------------------------------------------------------------------

bool EditRecipe::hasAdjustments() const {
    // Geometry, snapshots and unknown do not count here; isUnedited adds the first and isDefault
    // the other two.
    if (whiteBalance.temperature != 0 || whiteBalance.tint != 0) return true;
    if (tone.exposure != 0 || tone.contrast != 0 || tone.highlights != 0 || tone.shadows != 0 ||
        tone.whites != 0 || tone.blacks != 0)
        return true;
    if (!(curves == Curves())) return true;
    if (color.vibrance != 0 || color.saturation != 0 || color.monochrome) return true;
    if (!hsl.isNeutral()) return true;
    // Compared with the defaults and not with 0, because some fields rest elsewhere: sharpenDetail
    // at 25, lensCorrection at true. Switching lens correction off therefore counts as an
    // adjustment.
    if (!(detail == Detail())) return true;
    if (!(effects == Effects())) return true;
    if (!(grade == ColorGrade())) return true;
    if (!masks.empty() || !spots.empty() || !points.empty()) return true;
    return !look.isEmpty();
}

bool EditRecipe::isUnedited() const {
    return !hasAdjustments() && geometry.isIdentity();
}

bool EditRecipe::isDefault() const {
    return isUnedited() && snapshots.empty() && unknown.empty();
}

// ---- Derived copies ---------------------------------------------------------------------------------------

EditRecipe EditRecipe::beforeRecipe() const {
    // Starting from a default recipe and taking over the geometry alone gives the unedited look in
    // the same crop and orientation.
    EditRecipe before;
    before.geometry = geometry;
    return before;
}

EditRecipe EditRecipe::applyingAdjustments(const EditRecipe& other) const {
    // Geometry, spots, snapshots and unknown are not assigned below, so they stay those of this
    // recipe.
    EditRecipe result = *this;
    result.whiteBalance = other.whiteBalance;
    result.tone = other.tone;
    result.curves = other.curves;
    result.color = other.color;
    result.hsl = other.hsl;
    result.detail = other.detail;
    result.effects = other.effects;
    result.grade = other.grade;
    result.look = other.look;
    result.points = other.points;
    result.masks = other.masks;
    // The result can hold content from both recipes, so it takes the higher version: 2 and 3 give
    // 3.
    result.schemaVersion = std::max(schemaVersion, other.schemaVersion);
    return result;
}

EditRecipe EditRecipe::presetCopy() const {
    EditRecipe copy = *this;
    // The four parts reset here are the ones applyingAdjustments does not take from its source.
    // Masks stay in the copy.
    copy.geometry = Geometry();
    copy.spots.clear();
    copy.snapshots.clear();
    copy.unknown.clear();
    return copy;
}

EditRecipe EditRecipe::withoutSnapshots() const {
    EditRecipe copy = *this;
    copy.snapshots.clear();
    return copy;
}

EditRecipe EditRecipe::normalized() const {
    EditRecipe copy = *this;
    // Only versions of 0 or less are raised; higher ones pass through unchanged.
    if (copy.schemaVersion < 1) copy.schemaVersion = 1;
    return copy;
}

// ---- Masks ------------------------------------------------------------------------------------------------

namespace {

// Searches depth first: a mask is tested before its sub-masks, which follow in the order plus,
// minus, intersect. If an id occurs twice, the first match in that order wins. The result points
// into the list, so it must not be kept once masks are added or removed.
const Mask* findMask(const std::vector<Mask>& list, const QString& id) {
    for (const Mask& mask : list) {
        if (mask.id == id) return &mask;
        for (const auto* subs : {&mask.plus, &mask.minus, &mask.intersect})
            if (const Mask* found = findMask(*subs, id)) return found;
    }
    return nullptr;
}

} // namespace

std::optional<Mask> EditRecipe::mask(const QString& id) const {
    // The caller gets a copy, so changing it leaves the recipe as it was; updateMask is the way to
    // edit a mask in place.
    if (const Mask* found = findMask(masks, id)) return *found;
    return std::nullopt;
}

bool EditRecipe::updateMask(const QString& id, const std::function<void(Mask&)>& change) {
    // The same walk as findMask; the pointer stays valid because nothing is inserted before the change.
    Mask* found = const_cast<Mask*>(findMask(masks, id));
    if (!found) return false;
    // The mask may sit at any depth. While it runs, the callback must not add or remove entries in
    // the list that holds this mask, as that could invalidate its reference.
    change(*found);
    return true;
}

// ---- Recipe parts -----------------------------------------------------------------------------------------

namespace {

// Together with copyOptics this divides the fields of Detail into two groups without overlap. A
// new field must join one of them, or copyParts will not copy it and partsTouched will not report
// it.
void copySharpeningAndNoise(Detail& to, const Detail& from) {
    to.sharpen = from.sharpen;
    to.sharpenRadius = from.sharpenRadius;
    to.sharpenMasking = from.sharpenMasking;
    to.sharpenDetail = from.sharpenDetail;
    to.denoise = from.denoise;
    to.aiDenoise = from.aiDenoise;
    to.denoiseClumps = from.denoiseClumps;
    to.denoiseDetail = from.denoiseDetail;
    to.denoiseColor = from.denoiseColor;
    to.noiseDetail = from.noiseDetail;
    to.noiseContrast = from.noiseContrast;
    to.noise = from.noise;
    to.colorNoise = from.colorNoise;
}

void copyOptics(Detail& to, const Detail& from) {
    to.defringePurple = from.defringePurple;
    to.defringeGreen = from.defringeGreen;
    to.lensCorrection = from.lensCorrection;
    to.distortion = from.distortion;
    to.fringe = from.fringe;
    to.lensVignette = from.lensVignette;
    to.lensVignetteMidpoint = from.lensVignetteMidpoint;
}

} // namespace

EditRecipe EditRecipe::copyParts(const RecipeParts& parts, const EditRecipe& source) const {
    EditRecipe result = *this;
    // Returning early also keeps the schema version, which would otherwise rise to that of the
    // source.
    if (parts.empty()) return result;
    // No two cases write the same field, so the order of the parts does not affect the result.
    for (RecipePart part : parts) {
        switch (part.value) {
        case RecipePart::whiteBalance:
            result.whiteBalance = source.whiteBalance;
            break;
        case RecipePart::light:
            result.tone = source.tone;
            break;
        case RecipePart::curve:
            result.curves = source.curves;
            break;
        case RecipePart::color:
            result.color = source.color;
            // The look travels with the color part, just as the point colours travel with the
            // mixer; partsTouched groups them in the same way, and the two methods must stay in
            // step.
            result.look = source.look;
            break;
        case RecipePart::mixer:
            result.hsl = source.hsl;
            result.points = source.points;
            break;
        case RecipePart::grading:
            result.grade = source.grade;
            break;
        case RecipePart::detail:
            // The detail and optics parts share one struct, so each copies its own group of fields
            // and leaves the other group untouched.
            copySharpeningAndNoise(result.detail, source.detail);
            break;
        case RecipePart::optics:
            copyOptics(result.detail, source.detail);
            break;
        case RecipePart::effects:
            result.effects = source.effects;
            break;
        case RecipePart::masks:
            result.masks = source.masks;
            break;
        }
    }
    result.schemaVersion = std::max(schemaVersion, source.schemaVersion);
    return result;
}

RecipeParts EditRecipe::partsTouched() const {
    // No part stands for geometry, spots or snapshots, so a recipe with changes only there gives
    // an empty set.
    RecipeParts parts;
    if (whiteBalance.temperature != 0 || whiteBalance.tint != 0) parts.insert(RecipePart::whiteBalance);
    if (!(tone == Tone())) parts.insert(RecipePart::light);
    if (!(curves == Curves())) parts.insert(RecipePart::curve);
    if (color.vibrance != 0 || color.saturation != 0 || color.monochrome || !look.isEmpty())
        parts.insert(RecipePart::color);
    if (!hsl.isNeutral() || !points.empty()) parts.insert(RecipePart::mixer);
    if (!(grade == ColorGrade())) parts.insert(RecipePart::grading);
    // Copying one group onto a default Detail isolates it. With only distortion changed to 10,
    // sharpening still equals the default and optics does not, so just the optics part is
    // reported.
    Detail sharpening;
    copySharpeningAndNoise(sharpening, detail);
    if (!(sharpening == Detail())) parts.insert(RecipePart::detail);
    Detail optics;
    copyOptics(optics, detail);
    if (!(optics == Detail())) parts.insert(RecipePart::optics);
    if (!(effects == Effects())) parts.insert(RecipePart::effects);
    if (!masks.empty()) parts.insert(RecipePart::masks);
    return parts;
}

const std::vector<EditRecipe::LabelledAdjustment>& EditRecipe::labelledAdjustments() {
    // The order here is the order in which changeSummary lists the changes. That method also
    // recognises "Exposure" by its label to choose the number format, so the two texts must be
    // changed together.
    static const std::vector<LabelledAdjustment> table{
        {QStringLiteral("Exposure"), [](const EditRecipe& r) { return r.tone.exposure; }},
        {QStringLiteral("Contrast"), [](const EditRecipe& r) { return r.tone.contrast; }},
        {QStringLiteral("Highlights"), [](const EditRecipe& r) { return r.tone.highlights; }},
        {QStringLiteral("Shadows"), [](const EditRecipe& r) { return r.tone.shadows; }},
        {QStringLiteral("Whites"), [](const EditRecipe& r) { return r.tone.whites; }},
        {QStringLiteral("Blacks"), [](const EditRecipe& r) { return r.tone.blacks; }},
        {QStringLiteral("Temperature"), [](const EditRecipe& r) { return r.whiteBalance.temperature; }},
        {QStringLiteral("Tint"), [](const EditRecipe& r) { return r.whiteBalance.tint; }},
        {QStringLiteral("Vibrance"), [](const EditRecipe& r) { return r.color.vibrance; }},
        {QStringLiteral("Saturation"), [](const EditRecipe& r) { return r.color.saturation; }},
        {QStringLiteral("Sharpening"), [](const EditRecipe& r) { return r.detail.sharpen; }},
        {QStringLiteral("Sharpening detail"), [](const EditRecipe& r) { return r.detail.sharpenDetail; }},
        {QStringLiteral("Noise reduction"), [](const EditRecipe& r) { return r.detail.noise; }},
        {QStringLiteral("Color noise"), [](const EditRecipe& r) { return r.detail.colorNoise; }},
        {QStringLiteral("Denoise"), [](const EditRecipe& r) { return r.detail.denoise; }},
        {QStringLiteral("AI Denoise"), [](const EditRecipe& r) { return r.detail.aiDenoise; }},
        {QStringLiteral("Distortion"), [](const EditRecipe& r) { return r.detail.distortion; }},
        {QStringLiteral("Fringe"), [](const EditRecipe& r) { return r.detail.fringe; }},
        {QStringLiteral("Lens vignetting"), [](const EditRecipe& r) { return r.detail.lensVignette; }},
        {QStringLiteral("Lens vignetting midpoint"),
         [](const EditRecipe& r) { return r.detail.lensVignetteMidpoint; }},
        {QStringLiteral("Clarity"), [](const EditRecipe& r) { return r.effects.clarity; }},
        {QStringLiteral("Texture"), [](const EditRecipe& r) { return r.effects.texture; }},
        {QStringLiteral("Vignette"), [](const EditRecipe& r) { return r.effects.vignette; }},
        {QStringLiteral("Grain"), [](const EditRecipe& r) { return r.effects.grain; }},
        {QStringLiteral("Dehaze"), [](const EditRecipe& r) { return r.effects.dehaze; }},
        {QStringLiteral("Straighten"), [](const EditRecipe& r) { return r.geometry.straighten; }},
    };
    return table;
}

QString EditRecipe::changeSummary(const EditRecipe& previous) const {
    QStringList items;
    for (const LabelledAdjustment& adjustment : labelledAdjustments()) {
        const double now = adjustment.value(*this);
        if (now != adjustment.value(previous)) { // NaN counts as a change
            // The text shows the new value and not the difference: exposure going from 0.2 to 0.5
            // reads "Exposure +0.50", and contrast going to 12 reads "Contrast +12".
            const char* format = adjustment.label == QLatin1String("Exposure") ? "%+.2f" : "%+.0f";
            items << adjustment.label + QLatin1Char(' ') + QString::asprintf(format, now);
        }
    }
    // The changes below have no single number to show, so they are listed by name after the
    // sliders.
    if (!(curves == previous.curves)) items << QStringLiteral("Curve");
    if (!(hsl == previous.hsl)) items << QStringLiteral("Color mixer");
    if (!(grade == previous.grade)) items << QStringLiteral("Color grading");
    if (!(points == previous.points)) items << QStringLiteral("Point color");
    if (!sameText(look, previous.look))
        items << (look.isEmpty() ? QStringLiteral("Look off") : QStringLiteral("Look: ") + look);
    if (color.monochrome != previous.color.monochrome)
        items << (color.monochrome ? QStringLiteral("Black and white") : QStringLiteral("Color"));
    const Geometry& g = geometry;
    const Geometry& p = previous.geometry;
    if (g.flipH != p.flipH || g.flipV != p.flipV) items << QStringLiteral("Flip");
    if (detail.lensCorrection != previous.detail.lensCorrection) items << QStringLiteral("Lens correction");
    if (!(masks == previous.masks)) {
        // The sizes count top-level masks only; adding a sub-mask inside an existing mask reads as
        // "Mask".
        if (masks.size() > previous.masks.size())
            items << QStringLiteral("Add mask");
        else if (masks.size() < previous.masks.size())
            items << QStringLiteral("Remove mask");
        else
            items << QStringLiteral("Mask");
    }
    // One more spot reads as "Heal"; removing, moving or otherwise changing spots reads as
    // "Healing".
    if (!(spots == previous.spots))
        items << (spots.size() > previous.spots.size() ? QStringLiteral("Heal") : QStringLiteral("Healing"));
    if (!(g.crop == p.crop) || g.quarterTurns != p.quarterTurns || !sameText(g.aspect, p.aspect))
        items << QStringLiteral("Crop");
    if (g.vertical != p.vertical || g.horizontal != p.horizontal) items << QStringLiteral("Perspective");
    if (g.stretch != p.stretch || g.scale != p.scale || g.offsetX != p.offsetX || g.offsetY != p.offsetY)
        items << QStringLiteral("Transform");

    if (items.isEmpty()) return QStringLiteral("No change");
    // Tested before the count, so clearing ten sliders at once reads "Reset" and not "10 changes".
    // Up to two items are written out in full; three become "3 changes".
    if (isUnedited() && !previous.isUnedited()) return QStringLiteral("Reset");
    if (items.size() > 2) return QString::number(items.size()) + QStringLiteral(" changes");
    return items.join(QStringLiteral(", "));
}

// ---- JSON form --------------------------------------------------------------------------------------------

const std::set<QString>& EditRecipe::knownKeys() {
    // These match the fields compared in operator== except unknown, so a new field with its own
    // top-level key belongs here as well.
    static const std::set<QString> keys{
        QStringLiteral("schemaVersion"), QStringLiteral("whiteBalance"), QStringLiteral("tone"),
        QStringLiteral("curves"),        QStringLiteral("color"),        QStringLiteral("hsl"),
        QStringLiteral("detail"),        QStringLiteral("effects"),      QStringLiteral("geometry"),
        QStringLiteral("masks"),         QStringLiteral("spots"),        QStringLiteral("grade"),
        QStringLiteral("snapshots"),     QStringLiteral("points"),       QStringLiteral("look")};
    return keys;
}

JSONValue EditRecipe::encode() const {
    return RecipeJSON::encode(*this);
}

QByteArray EditRecipe::jsonData() const {
    return RecipeJSON::text(*this);
}

EditRecipe EditRecipe::fromJSONValue(const QJsonValue& value) {
    // Arrays, strings, numbers and null all end in this exception. An object is written back to
    // text below, so that it passes through the same decoder as fromJSON.
    if (!value.isObject()) throw RecipeJSONError("The recipe is not a JSON object.");
    QByteArray text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // Qt writes U+FEFF as it is, and a reader drops one at a string's start; escaped, each one stays.
    text.replace("\xEF\xBB\xBF", "\\ufeff");
    // The schema version stays as decoded here; fromJSON is the one that raises it to at least 1.
    return RecipeJSON::decode(text);
}

EditRecipe EditRecipe::fromJSON(const QByteArray& bytes) {
    EditRecipe recipe = RecipeJSON::decode(bytes);
    // The same lower limit as in normalized, applied on reading so that the caller gets a version
    // of 1 or more.
    if (recipe.schemaVersion < 1) recipe.schemaVersion = 1;
    return recipe;
}

} // namespace lumivale
