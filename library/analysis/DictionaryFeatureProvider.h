/*
 * Keeps a hash from name to value that set() fills and the FeatureProvider calls read, with no
 * lock between them.
 */
#pragma once

#include "analysis/FeatureProvider.h"

#include <QHash>

namespace lumivale {

// Feature values held in a dictionary by name.
class DictionaryFeatureProvider final : public FeatureProvider {
public:
    DictionaryFeatureProvider() = default;
    explicit DictionaryFeatureProvider(QHash<QString, FeatureValue> values) : values_(std::move(values)) {}

    // Setting a name again replaces its earlier value.
    void set(const QString& name, FeatureValue value) { values_.insert(name, std::move(value)); }

    QSet<QString> featureNames() const override;
    std::optional<FeatureValue> featureValue(const QString& name) const override;

private:
    QHash<QString, FeatureValue> values_;
};

} // namespace lumivale
