#pragma once

#include <QString>

class QToolButton;

namespace lumivale {

// A screen's toolbar button: the symbol beside its title, no frame until hovered, its help as tooltip,
// never taking the keyboard focus.
QToolButton* toolbarButton(const QString& title, const QString& symbol, const QString& help);

} // namespace lumivale
