#pragma once

#include <QString>

namespace lumivale {

// The text in Unicode canonical composition (NFC). Texts made only of code units below U+0300 hold no
// combining marks and are returned as they are, without the cost of normalising.
QString nfc(const QString& text);

} // namespace lumivale
