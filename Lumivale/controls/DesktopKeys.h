#pragma once

#include <QString>

namespace lumivale {

// Key glyphs as this desktop names them: "⇧⌘I" reads "Ctrl+Shift+I", "⌘-scroll" "Ctrl+scroll",
// "⌥ drag" "Alt+drag", "⌫" "Delete". Other text is kept as it is.
QString desktopKeys(const QString& keys);

} // namespace lumivale
