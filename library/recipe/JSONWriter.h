#pragma once

#include "recipe/JSONValue.h"

#include <QByteArray>

namespace lumivale::JSONWriter {

// Deeper text could not be parsed back (QJsonDocument stops at this depth).
inline constexpr int maxDepth = 1000;

enum class Layout {
    pretty,  // one member per line, two spaces per level
    compact, // no whitespace at all
};

// JSON text (UTF-8) of a value. Object keys come out in ascending order at every depth, numbers in the
// shortest decimal form that reads back as the same double (whole numbers without a fraction; exact
// integers beyond a double's precision digit for digit), and "/"
// inside strings as "\/". Throws RecipeJSONError for a number that is not finite or nesting deeper than
// maxDepth; nothing is returned then. Safe on any thread.
QByteArray write(const JSONValue& value, Layout layout = Layout::pretty);

// The number as the writer prints it; the value must be finite.
QByteArray numberText(double value);

} // namespace lumivale::JSONWriter
