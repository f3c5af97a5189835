#include "catalog/Preset.h"

namespace lumivale {

QString Preset::id() const { return (builtIn ? QStringLiteral("builtin:") : QStringLiteral("user:")) + name; }

bool Preset::matches(const EditRecipe& target) const {
    if (parts) {
        if (parts->empty()) return false;
        const RecipeParts touched = recipe.partsTouched();
        const bool touchesAny =
            std::any_of(parts->begin(), parts->end(), [&](RecipePart part) { return touched.count(part) > 0; });
        if (!touchesAny) return false;
    }
    return apply(target) == target;
}

EditRecipe Preset::apply(const EditRecipe& target) const {
    return target.copyParts(parts.value_or(RecipePart::allParts()), recipe);
}

} // namespace lumivale
