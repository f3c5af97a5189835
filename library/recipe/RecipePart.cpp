/*
 * Maps recipe parts to their stored and menu names, and stored names back to parts, through one
 * constant table indexed by the enum value.
 */
#include "recipe/RecipePart.h"

#include <array>

namespace lumivale {

namespace {

struct PartNames {
    const char* raw;
    const char* title;
};

// Rows must follow the order of RecipePart::Value, since lookups go by position: mixer is 4 and so
// reads the fifth row.
constexpr std::array<PartNames, 10> names{{
    {"whiteBalance", "White balance"},
    {"light", "Light"},
    {"curve", "Curve"},
    {"color", "Color"},
    {"mixer", "Color mixer and point color"},
    {"grading", "Color grading"},
    {"detail", "Sharpening and noise"},
    {"optics", "Lens"},
    {"effects", "Effects"},
    {"masks", "Masks"},
}};

} // namespace

const std::vector<RecipePart>& RecipePart::allCases() {
    static const std::vector<RecipePart> parts{whiteBalance, light,  curve,  color,   mixer,
                                               grading,      detail, optics, effects, masks};
    return parts;
}

const std::set<RecipePart>& RecipePart::allParts() {
    // Built once, on the first call, from allCases(), so a part left out there is missing here
    // too.
    static const std::set<RecipePart> parts(allCases().begin(), allCases().end());
    return parts;
}

std::optional<RecipePart> RecipePart::fromRawValue(const QString& raw) {
    // The match is exact and case-sensitive: "light" gives a part, "Light" gives none.
    for (RecipePart part : allCases())
        if (raw == QLatin1String(names[part.value].raw)) return part;
    return std::nullopt;
}

QString RecipePart::rawValue() const {
    return QString::fromLatin1(names[value].raw);
}

QString RecipePart::title() const {
    return QString::fromLatin1(names[value].title);
}

} // namespace lumivale
