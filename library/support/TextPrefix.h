#pragma once

#include <QString>

namespace lumivale {

// The longest start of `text` made of whole characters (grapheme clusters) whose UTF-8 form fits in
// maxBytes; the text itself when it already fits. A character is never split, not even a multi-code-point
// emoji.
QString prefixWithin(const QString& text, qsizetype maxBytes);

} // namespace lumivale
