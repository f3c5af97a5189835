#pragma once

#include "analysis/FeatureProvider.h"

namespace lumivale {

// The denoise network's result as a feature provider: the prediction's own provider, passed through.
class DenoiserOutput final : public FeatureProvider {
public:
    explicit DenoiserOutput(std::shared_ptr<const FeatureProvider> provider) : provider(std::move(provider)) {}

    const std::shared_ptr<const FeatureProvider> provider;

    QSet<QString> featureNames() const override { return provider ? provider->featureNames() : QSet<QString>{}; }
    std::optional<FeatureValue> featureValue(const QString& name) const override {
        return provider ? provider->featureValue(name) : std::nullopt;
    }
};

} // namespace lumivale
