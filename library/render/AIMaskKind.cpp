/*
 * Maps AI mask kinds to their text and back, and maps a recipe's mask to the kind whose image it
 * uses. Parsing text walks the list of kinds and compares each one's text, so the list and the
 * text switch must stay in step.
 */
#include "render/AIMaskKind.h"

#include "recipe/Mask.h"

namespace lumivale {

const std::array<AIMaskKind, 11>& allAIMaskKinds() {
    // A kind left out here still has a text, but that text can no longer be parsed back.
    static const std::array<AIMaskKind, 11> kinds{
        AIMaskKind::subject, AIMaskKind::people,  AIMaskKind::sky,     AIMaskKind::skin,
        AIMaskKind::eyes,    AIMaskKind::lips,    AIMaskKind::teeth,   AIMaskKind::person1,
        AIMaskKind::person2, AIMaskKind::person3, AIMaskKind::person4};
    return kinds;
}

QString rawValue(AIMaskKind kind) {
    switch (kind) {
    case AIMaskKind::subject: return QStringLiteral("subject");
    case AIMaskKind::people: return QStringLiteral("people");
    case AIMaskKind::sky: return QStringLiteral("sky");
    case AIMaskKind::skin: return QStringLiteral("skin");
    case AIMaskKind::eyes: return QStringLiteral("eyes");
    case AIMaskKind::lips: return QStringLiteral("lips");
    case AIMaskKind::teeth: return QStringLiteral("teeth");
    case AIMaskKind::person1: return QStringLiteral("person1");
    case AIMaskKind::person2: return QStringLiteral("person2");
    case AIMaskKind::person3: return QStringLiteral("person3");
    case AIMaskKind::person4: return QStringLiteral("person4");
    }
    // Reached only by a value outside the enum, such as a bad cast.
    return {};
}

std::optional<AIMaskKind> aiMaskKindFromRawValue(const QString& text) {
    for (AIMaskKind kind : allAIMaskKinds())
        if (rawValue(kind) == text) return kind;
    return std::nullopt;
}

std::optional<AIMaskKind> aiKind(const Mask& mask) {
    const QString& kind = mask.kind;
    // Both share one image, so the kind returned here no longer tells a background mask from a
    // subject mask.
    if (kind == QLatin1String("subject") || kind == QLatin1String("background")) return AIMaskKind::subject;
    if (kind == QLatin1String("people")) {
        // The numbered kinds come only from "people" plus a number; a mask whose kind is "person1"
        // gets none.
        switch (mask.person) {
        case 1: return AIMaskKind::person1;
        case 2: return AIMaskKind::person2;
        case 3: return AIMaskKind::person3;
        case 4: return AIMaskKind::person4;
        default: return AIMaskKind::people;
        }
    }
    if (kind == QLatin1String("sky")) return AIMaskKind::sky;
    if (kind == QLatin1String("skin")) return AIMaskKind::skin;
    if (kind == QLatin1String("eyes")) return AIMaskKind::eyes;
    if (kind == QLatin1String("lips")) return AIMaskKind::lips;
    if (kind == QLatin1String("teeth")) return AIMaskKind::teeth;
    return std::nullopt;
}

} // namespace lumivale
