/*
 * Reduces a photo's marks to a small Content value, then measures and draws it as a rounded pill.
 * content does the reading and clamping, so size and paint work from the result alone. paint takes
 * the pill's frame from size and lays out the marks with the same font, order and gaps. A change
 * to the layout in one has to be made in the other, or marks will no longer fit the pill.
 */
#include "browser/MarkBadges.h"

#include "browser/LabelColor.h"
#include "controls/Icons.h"
#include "controls/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace lumivale {

namespace {

constexpr double gap = 4, padX = 5, padY = 3, dotSize = 8, radius = 4;

QString starText(int stars) { return QString(stars, QChar(0x2605)); }

} // namespace

MarkBadges::Content MarkBadges::content(const Photo& photo) {
    Content c;
    c.picked = photo.flag == 1;
    c.rejected = photo.flag == -1;
    // Clamped as a 64-bit value before narrowing to int: a rating of 7 shows five stars, a
    // negative one none.
    c.stars = int(std::clamp<qint64>(photo.rating, 0, 5));
    c.dot = labelColor(photo.colorLabel);
    // Tests the photo's own fields instead of dot, so a label for which labelColor finds no colour
    // still counts.
    c.visible = photo.flag != 0 || photo.rating > 0 || photo.colorLabel.has_value();
    return c;
}

QSizeF MarkBadges::size(const Content& content) {
    const QFontMetricsF metrics(Theme::badgeFont(10));
    const double icon = metrics.height();
    double width = 0;
    int items = 0;
    auto add = [&](double w) {
        width += w;
        ++items;
    };
    if (content.picked) add(icon);
    if (content.rejected) add(icon);
    if (content.stars > 0) add(metrics.horizontalAdvance(starText(content.stars)));
    if (content.dot) add(dotSize);
    // Gaps go only between items. A flag with a dot is icon + 8 + 4 wide, plus 10 for the padding.
    if (items > 1) width += (items - 1) * gap;
    return {width + 2 * padX, metrics.height() + 2 * padY};
}

void MarkBadges::paint(QPainter& painter, const Content& content, QPointF bottomLeft) {
    if (!content.visible) return;
    const QSizeF pill = size(content);
    // y grows downwards, so the top edge is the given corner minus the pill's height.
    const QRectF frame(bottomLeft.x(), bottomLeft.y() - pill.height(), pill.width(), pill.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(0.6 * 255)));
    painter.drawRoundedRect(frame, radius, radius);
    const QFont font = Theme::badgeFont(10);
    const QFontMetricsF metrics(font);
    const double icon = metrics.height();
    double x = frame.left() + padX;
    const double mid = frame.center().y();
    if (content.picked) {
        Icons::draw(painter, QStringLiteral("flag.fill"), Qt::white, QRectF(x, mid - icon / 2, icon, icon));
        x += icon + gap;
    }
    if (content.rejected) {
        Icons::draw(painter, QStringLiteral("xmark"), Theme::destructive(), QRectF(x, mid - icon / 2, icon, icon));
        x += icon + gap;
    }
    if (content.stars > 0) {
        const QString stars = starText(content.stars);
        painter.setFont(font);
        // Text is drawn with the pen, which was switched off for the background.
        painter.setPen(Theme::yellow());
        const double w = metrics.horizontalAdvance(stars);
        painter.drawText(QRectF(x, frame.top(), w, frame.height()), Qt::AlignCenter, stars);
        x += w + gap;
    }
    if (content.dot) {
        // Off again, or the dot would get an outline in the stars' yellow.
        painter.setPen(Qt::NoPen);
        painter.setBrush(*content.dot);
        painter.drawEllipse(QRectF(x, mid - dotSize / 2, dotSize, dotSize));
    }
    painter.restore();
}

} // namespace lumivale
