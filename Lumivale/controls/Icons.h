#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace lumivale::Icons {

// The icon of a symbol the views name ("person.crop.circle", ...), drawn from its SVG in the theme's text
// colour (or the given one), sharp at any device pixel ratio. An unknown name gives a null icon.
QIcon symbol(const QString& name);
QIcon symbol(const QString& name, const QColor& tint);

// Draws the symbol into the square at, from a picture made once per name, tint, size and device ratio: for
// views that paint the same small symbols on every frame (badges over many thumbnails). UI thread only.
void draw(QPainter& painter, const QString& name, const QColor& tint, const QRectF& at);

// The app's own icon, in colour.
QIcon appIcon();

} // namespace lumivale::Icons
