/*
 * Holds the shared overlay style and converts styles to and from their text names.
 */
#include "render/MaskOverlayStyle.h"

namespace lumivale::Renderer {

std::atomic<MaskOverlayStyle> maskOverlayStyle{MaskOverlayStyle::red};

QString rawValue(MaskOverlayStyle style) {
    switch (style) {
    case MaskOverlayStyle::red: return QStringLiteral("red");
    case MaskOverlayStyle::green: return QStringLiteral("green");
    case MaskOverlayStyle::blue: return QStringLiteral("blue");
    case MaskOverlayStyle::white: return QStringLiteral("white");
    case MaskOverlayStyle::blackAndWhite: return QStringLiteral("blackAndWhite");
    }
    // The switch names all five styles, so only a value outside the enum gets here.
    return QStringLiteral("red");
}

// Searches through rawValue, so both directions share one set of names; the comparison is
// case-sensitive.
std::optional<MaskOverlayStyle> maskOverlayStyleFromRawValue(const QString& raw) {
    for (MaskOverlayStyle style : allMaskOverlayStyles)
        if (rawValue(style) == raw) return style;
    return std::nullopt;
}

} // namespace lumivale::Renderer
