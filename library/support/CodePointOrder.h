#pragma once

#include <QStringView>

namespace lumivale {

// Whether a sorts before b by Unicode code points, case-sensitive and without locale. QString's own
// comparison goes by UTF-16 units, which puts characters beyond U+FFFF (an emoji) before U+E000..U+FFFF.
bool codePointLess(QStringView a, QStringView b);

} // namespace lumivale
