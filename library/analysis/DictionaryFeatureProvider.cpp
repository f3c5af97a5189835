/*
 * Lists and looks up the stored values; a lookup returns a copy of the FeatureValue, so an array
 * inside stays shared with the dictionary.
 */
#include "analysis/DictionaryFeatureProvider.h"

namespace lumivale {

QSet<QString> DictionaryFeatureProvider::featureNames() const {
    QSet<QString> names;
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) names.insert(it.key());
    return names;
}

std::optional<FeatureValue> DictionaryFeatureProvider::featureValue(const QString& name) const {
    const auto it = values_.constFind(name);
    if (it == values_.cend()) return std::nullopt;
    return *it;
}

} // namespace lumivale
