#pragma once

#include <QString>

namespace lumivale {

// A tooltip that shows `text` exactly as written. Qt reads any tooltip that looks like markup as rich
// text, so a name such as <img src="/some/file"> would make it open that file; this one is always
// markup, with every character of the text escaped. An empty text gives an empty tooltip (none).
QString plainToolTip(const QString& text);

} // namespace lumivale
