#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>

namespace lumivale {

struct Mask;

// The AI mask images a photo source can hold. Text values equal the case names.
enum class AIMaskKind { subject, people, sky, skin, eyes, lips, teeth, person1, person2, person3, person4 };

// Every kind, in declaration order.
const std::array<AIMaskKind, 11>& allAIMaskKinds();

QString rawValue(AIMaskKind kind);
// Exactly the eleven case names; any other text gives none.
std::optional<AIMaskKind> aiMaskKindFromRawValue(const QString& text);

// The kind whose image stands for a mask, from its kind and person alone: "subject" and "background"
// give subject; "people" gives person1..person4 for persons 1 to 4 and people for any other number;
// "sky", "skin", "eyes", "lips" and "teeth" their namesakes; every other kind (the drawn and picked ones
// among them) none.
std::optional<AIMaskKind> aiKind(const Mask& mask);

inline std::size_t qHash(AIMaskKind kind, std::size_t seed = 0) {
    return std::hash<int>()(int(kind)) ^ seed;
}

} // namespace lumivale
