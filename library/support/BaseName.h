#pragma once

#include <QString>

namespace lumivale {

// Longest base name in UTF-8 bytes, the extension not counted.
inline constexpr qsizetype maxNameBytes = 200;

// A name safe as a file's or folder's base name: sanitised, trimmed, no leading dots or spaces (nothing the
// library would hide, never "." or ".."), at most maxNameBytes of whole characters. May be empty.
QString cleanBaseName(const QString& text);

// "/" and ":" become "-"; control and format characters and line breaks become spaces.
QString sanitizeName(const QString& text);

} // namespace lumivale
