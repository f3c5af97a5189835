#pragma once

#include <QString>

namespace lumivale {

// A new random identifier as 36 upper-case characters, 8-4-4-4-12 hexadecimal digits joined by hyphens.
QString newUuid();

} // namespace lumivale
