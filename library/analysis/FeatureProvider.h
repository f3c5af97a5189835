#pragma once

#include "analysis/MultiArray.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace lumivale {

// One named value a network takes or gives: an array (shared, so a provider can hand out the array it
// holds without a copy) or a plain number.
using FeatureValue = std::variant<std::shared_ptr<MultiArray>, double>;

// Something that offers named values to a network, or holds a network's results.
class FeatureProvider {
public:
    virtual ~FeatureProvider() = default;
    virtual QSet<QString> featureNames() const = 0;
    // The value under exactly that name; none for any other.
    virtual std::optional<FeatureValue> featureValue(const QString& name) const = 0;
};

} // namespace lumivale
