#pragma once

#include <QString>
#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace lumivale {

// A group of recipe fields that copy, paste, sync and presets handle as one. Stored by its raw value
// ("whiteBalance", "light", "curve", "color", "mixer", "grading", "detail", "optics", "effects", "masks").
struct RecipePart {
    enum Value : std::uint8_t {
        whiteBalance,
        light,
        curve,
        color,
        mixer,
        grading,
        detail,
        optics,
        effects,
        masks
    };

    Value value = whiteBalance;

    constexpr RecipePart(Value v) : value(v) {}

    // The ten parts in menu order.
    static const std::vector<RecipePart>& allCases();
    // The set of all ten parts.
    static const std::set<RecipePart>& allParts();
    // The part stored under this raw value; none for any other text (readers skip it).
    static std::optional<RecipePart> fromRawValue(const QString& raw);

    QString rawValue() const;
    QString title() const; // "White balance", "Light", ... "Masks"

    friend constexpr bool operator==(RecipePart a, RecipePart b) { return a.value == b.value; }
    friend constexpr auto operator<=>(RecipePart a, RecipePart b) { return a.value <=> b.value; }
};

using RecipeParts = std::set<RecipePart>;

} // namespace lumivale
