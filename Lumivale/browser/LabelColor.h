#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace lumivale {

// The display colour of a colour label name: "red", "yellow", "green", "blue", "purple" (exact, case
// matters); none for no name or any other text.
std::optional<QColor> labelColor(const std::optional<QString>& name);

} // namespace lumivale
