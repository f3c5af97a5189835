/*
 * Maps label names to theme colours by exact comparison, so "Red" gives no colour, and callers
 * choose their own fallback for an empty result.
 */
#include "browser/LabelColor.h"

#include "controls/Theme.h"

namespace lumivale {

std::optional<QColor> labelColor(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    if (*name == u"red") return Theme::destructive();
    if (*name == u"yellow") return Theme::yellow();
    if (*name == u"green") return Theme::success();
    if (*name == u"blue") return Theme::accent();
    if (*name == u"purple") return Theme::purple();
    return std::nullopt;
}

} // namespace lumivale
