#include "catalog/Preset.h"

#include "recipe/TextCompare.h"

#include <algorithm>

namespace lumivale {

namespace {

// Whether a part's fields taken from `from` equal target's, compared as EditRecipe's == compares them (from's
// side first). Detail and optics share one record, which matches() compares whole.
bool partEqual(RecipePart part, const EditRecipe& from, const EditRecipe& target) {
    switch (part.value) {
    case RecipePart::whiteBalance:
        return from.whiteBalance == target.whiteBalance;
    case RecipePart::light:
        return from.tone == target.tone;
    case RecipePart::curve:
        return from.curves == target.curves;
    case RecipePart::color:
        return from.color == target.color && sameText(from.look, target.look);
    case RecipePart::mixer:
        return from.hsl == target.hsl && from.points == target.points;
    case RecipePart::grading:
        return from.grade == target.grade;
    case RecipePart::effects:
        return from.effects == target.effects;
    case RecipePart::masks:
        return from.masks == target.masks;
    case RecipePart::detail:
    case RecipePart::optics:
        return true;
    }
    return true;
}

// target's Detail with the chosen ones of its two parts taken from source, as copyParts makes it.
Detail detailAfter(const RecipeParts& chosen, const EditRecipe& target, const EditRecipe& source) {
    RecipeParts detailParts;
    for (RecipePart part : {RecipePart::detail, RecipePart::optics})
        if (chosen.count(part)) detailParts.insert(part);
    if (detailParts.empty()) return target.detail;
    EditRecipe to, from;
    to.detail = target.detail;
    from.detail = source.detail;
    return to.copyParts(detailParts, from).detail;
}

} // namespace

QString Preset::id() const { return (builtIn ? QStringLiteral("builtin:") : QStringLiteral("user:")) + name; }

bool Preset::matches(const EditRecipe& target) const {
    // apply(target) == target, decided without copying the target (its masks and spots are the bulk of it):
    // a chosen part compares the preset's fields with the target's, every other field the target's with
    // themselves (a NaN equals nothing, in the copy as here). The cheap refusals come first.
    const RecipeParts& chosen = parts ? *parts : RecipePart::allParts();
    if (chosen.empty()) return false;
    if (recipe.schemaVersion > target.schemaVersion) return false; // the copy takes the larger one
    for (RecipePart part : chosen)
        if (!partEqual(part, recipe, target)) return false;
    if (!(detailAfter(chosen, target, recipe) == target.detail)) return false;
    for (RecipePart part : RecipePart::allCases())
        if (!chosen.count(part) && !partEqual(part, target, target)) return false;
    const EditRecipe& t = target;
    if (!(t.geometry == t.geometry && t.spots == t.spots && t.snapshots == t.snapshots && t.unknown == t.unknown))
        return false;
    if (parts) {
        // A preset whose chosen parts its own recipe leaves at their defaults matches nothing.
        const RecipeParts touched = recipe.partsTouched();
        return std::any_of(parts->begin(), parts->end(), [&](RecipePart part) { return touched.count(part) > 0; });
    }
    return true;
}

EditRecipe Preset::apply(const EditRecipe& target) const {
    return target.copyParts(parts.value_or(RecipePart::allParts()), recipe);
}

} // namespace lumivale
