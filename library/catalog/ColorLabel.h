#pragma once

#include <QStringList>

namespace lumivale {

// The colour-label names in their fixed order: "red", "yellow", "green", "blue", "purple".
const QStringList& colorLabelNames();

} // namespace lumivale
