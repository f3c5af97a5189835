/*
 * Turns the model's findings for a photo into an ordered list of badges, then draws or hit-tests
 * that list as a row. badges() decides what is in the row; paint, helpAt and stackButtonRect each
 * work out the geometry again from the same font, spacing and badgeWidth. No layout is stored, so
 * a caller must pass the same list and top-left corner to each of them for clicks and help to
 * match the picture.
 */
#include "browser/CullBadges.h"

#include "browser/CullSheet.h"
#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/AppModel.h"

#include <QFontMetricsF>
#include <QPainter>

namespace lumivale {

namespace {

// Shared by drawing and hit-testing, so a change here moves both together.
constexpr double gap = 3, padX = 4, padY = 2, radius = 3, iconGap = 2;

// The stack badge also holds a square icon as tall as the font. Text 12 wide at font height 11
// gives 12 + 8 = 20, or 33 with the icon and its gap.
double badgeWidth(const CullBadges::Badge& badge, const QFontMetricsF& metrics) {
    double width = metrics.horizontalAdvance(badge.text) + 2 * padX;
    if (badge.kind == CullBadges::Kind::stack) width += metrics.height() + iconGap;
    return width;
}

} // namespace

QList<CullBadges::Badge> CullBadges::badges(const AppModel& model, const QString& id) {
    QList<Badge> row;
    const auto size = model.stackSize().constFind(id);
    // Under the similar filter, which CullSheet::show can set, a stack leader falls through to its
    // "Best of set" or "Similar" badge instead.
    const bool stacked = model.stacksOn() && size != model.stackSize().constEnd() &&
                         model.filter().issue != CullIssue::similar;
    // The first three kinds exclude one another, while blink and soft are tested on their own. A
    // leader of four that is also a best photo and a blink shows "4" and "Blink".
    if (stacked) {
        row.append({Kind::stack, QString::number(*size), *size, model.openStacks().contains(id)});
    } else if (model.bestIDs().contains(id)) {
        row.append({Kind::best, QStringLiteral("Best of set")});
    } else if (model.similarIDs().contains(id)) {
        row.append({Kind::similar, QStringLiteral("Similar")});
    }
    if (model.blinkIDs().contains(id)) row.append({Kind::blink, QStringLiteral("Blink")});
    if (model.softIDs().contains(id)) row.append({Kind::soft, QStringLiteral("Soft")});
    return row;
}

QColor CullBadges::colour(Kind kind) {
    switch (kind) {
    case Kind::stack: return Qt::white;
    case Kind::best: return Theme::success();
    case Kind::similar: return Theme::gray();
    case Kind::blink:
    case Kind::soft: return Theme::orange();
    }
    return Theme::gray();
}

QString CullBadges::stackSymbol(bool open) {
    return open ? QStringLiteral("square.stack.3d.up.slash") : QStringLiteral("square.stack.3d.up.fill");
}

QString CullBadges::stackHelp(qint64 count, bool open) {
    if (open) return QStringLiteral("Close this stack");
    return QString::number(count) + QStringLiteral(" look-alike photos. Click to see them all.");
}

QString CullBadges::help(Kind kind) {
    switch (kind) {
    // The stack's text needs its count and open state, which a kind alone lacks; helpAt gets it
    // from stackHelp.
    case Kind::stack: return {};
    case Kind::best: return QStringLiteral("The best of a set of look-alike photos. ") + CullSheet::description(CullIssue::similar);
    case Kind::similar: return QStringLiteral("One of a set of look-alike photos. ") + CullSheet::description(CullIssue::similar);
    case Kind::blink: return CullSheet::description(CullIssue::blink);
    case Kind::soft: return CullSheet::description(CullIssue::soft);
    }
    return {};
}

QString CullBadges::helpAt(const QList<Badge>& badges, QPointF topLeft, QPointF at) {
    const QFontMetricsF metrics(Theme::badgeFont(9));
    const double height = metrics.height() + 2 * padY;
    double x = topLeft.x();
    for (const Badge& badge : badges) {
        const QRectF frame(x, topLeft.y(), badgeWidth(badge, metrics), height);
        // With the row at x 10 and widths 30 and 40, the frames span 10 to 40 and 43 to 83. A
        // point at 41 lies in the gap and gets no help.
        if (frame.contains(at)) return badge.kind == Kind::stack ? stackHelp(badge.count, badge.open) : help(badge.kind);
        x = frame.right() + gap;
    }
    return {};
}

std::optional<QRectF> CullBadges::stackButtonRect(const QList<Badge>& badges, QPointF topLeft) {
    // Checking the first badge is enough, because badges() puts the stack button ahead of the
    // others.
    if (badges.isEmpty() || badges.first().kind != Kind::stack) return std::nullopt;
    const QFontMetricsF metrics(Theme::badgeFont(9));
    // Must stay equal to the frame paint gives the first badge, or clicks miss the drawn button.
    return QRectF(topLeft, QSizeF(badgeWidth(badges.first(), metrics), metrics.height() + 2 * padY));
}

std::optional<QRectF> CullBadges::paint(QPainter& painter, const QList<Badge>& badges, QPointF topLeft) {
    if (badges.isEmpty()) return std::nullopt;
    const QFont font = Theme::badgeFont(9);
    const QFontMetricsF metrics(font);
    const double height = metrics.height() + 2 * padY;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    double x = topLeft.x();
    // Stays empty when the row has no stack badge.
    std::optional<QRectF> button;
    for (const Badge& badge : badges) {
        const QRectF frame(x, topLeft.y(), badgeWidth(badge, metrics), height);
        QColor fill = colour(badge.kind);
        fill.setAlphaF(badge.kind == Kind::stack ? 0.9f : 0.85f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, radius, radius);
        QRectF text = frame.adjusted(padX, 0, -padX, 0);
        if (badge.kind == Kind::stack) {
            const double icon = metrics.height();
            Icons::draw(painter, stackSymbol(badge.open), Qt::black, QRectF(text.left(), frame.top() + padY, icon, icon));
            // Moves the text past the icon by the same amount badgeWidth added, so the count still
            // fits.
            text.setLeft(text.left() + icon + iconGap);
            button = frame;
        }
        painter.setPen(Qt::black);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, badge.text);
        x = frame.right() + gap;
    }
    painter.restore();
    return button;
}

} // namespace lumivale
