#pragma once

#include "analysis/FeatureProvider.h"

namespace lumivale {

// The denoise network's input as a feature provider: the one array "noisy". Nothing in the app uses it;
// the denoiser feeds the network through a dictionary provider with the same name.
class DenoiserInput final : public FeatureProvider {
public:
    explicit DenoiserInput(std::shared_ptr<MultiArray> noisy) : noisy(std::move(noisy)) {}

    std::shared_ptr<MultiArray> noisy;

    QSet<QString> featureNames() const override;
    // The array for exactly "noisy"; none for any other name, letter case included.
    std::optional<FeatureValue> featureValue(const QString& name) const override;
};

} // namespace lumivale
