#include "controls/PlainToolTip.h"

namespace lumivale {

QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return {};
    // Markup of our own (so never read as plain), spaces and breaks kept, long lines wrapped.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace lumivale
