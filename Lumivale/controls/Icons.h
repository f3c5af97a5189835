#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace lumivale::Icons {

// The icon of a symbol the views name ("person.crop.circle", ...), drawn from its SVG in the theme's text
// colour (or the given one), sharp at any device pixel ratio. An unknown name gives a null icon.
QIcon symbol(const QString& name);
QIcon symbol(const QString& name, const QColor& tint);

// The app's own icon, in colour.
QIcon appIcon();

} // namespace lumivale::Icons
