#pragma once

#include "catalog/Photo.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace lumivale {

// The small dark pill that shows one photo's marks: a pick flag or a reject cross, its stars and its colour
// label's dot. Read-only; the grid cell and the compare panes draw it.
class MarkBadges {
public:
    // What the pill holds, in drawing order; a mark that does not apply is absent.
    struct Content {
        bool picked = false;
        bool rejected = false;
        int stars = 0;
        std::optional<QColor> dot;
        // Without any mark the pill keeps its place but draws nothing; an unknown label alone still shows it.
        bool visible = false;
        bool operator==(const Content&) const = default;
    };
    static Content content(const Photo& photo);

    static QSizeF size(const Content& content);
    // Draws the pill with its bottom-left corner at bottomLeft.
    static void paint(QPainter& painter, const Content& content, QPointF bottomLeft);
};

} // namespace lumivale
