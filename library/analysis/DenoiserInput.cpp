/*
 * Offers one shared array under a fixed name; a null one still counts as a value here.
 */
#include "analysis/DenoiserInput.h"

namespace lumivale {

QSet<QString> DenoiserInput::featureNames() const { return {QStringLiteral("noisy")}; }

std::optional<FeatureValue> DenoiserInput::featureValue(const QString& name) const {
    if (name != QLatin1String("noisy")) return std::nullopt;
    return FeatureValue(noisy);
}

} // namespace lumivale
