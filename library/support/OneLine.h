#pragma once

#include <QString>

namespace lumivale {

// Text from outside (a server, a file's name or metadata) as one line for showing: each run of line
// breaks becomes one space, tabs become spaces, direction controls (which can make "gpj.exe" read as
// "exe.jpg") and other control characters are removed. Letters of any script are kept as they are.
QString oneLineText(const QString& text);

// A direction control: the marks, embeddings, overrides and isolates.
bool isDirectionControl(char32_t c);

} // namespace lumivale
