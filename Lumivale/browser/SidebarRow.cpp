/*
 * Draws a sidebar row and answers its events from one value, look_, which the constructor and two
 * setters fill and paintEvent reads. Both setters return early when nothing changed, so repeating
 * the same state costs no repaint. Clicks are left to QAbstractButton, while context menus and
 * drops go to the owner's callbacks, and a row without onDrop ignores drags.
 */
#include "browser/SidebarRow.h"

#include "controls/Icons.h"
#include "controls/Theme.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace lumivale {

namespace {

constexpr int verticalPadding = 4;
constexpr int trailingPadding = 6;
constexpr int symbolFrame = 18;
constexpr int gap = 7;

// The desktop's sans-serif faces draw their digits at one width, so counts line up as they are.
QFont countFont() { return Theme::captionFont(); }

} // namespace

SidebarRow::SidebarRow(const Look& look, QWidget* parent) : QAbstractButton(parent), look_(look) {
    setFont(Theme::calloutFont());
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(look.title);
}

void SidebarRow::setSelected(bool selected) {
    if (look_.selected == selected) return;
    // Selection changes colours only, so a repaint is enough; setLook also updates the geometry
    // because leadingPadding enters both size hints.
    look_.selected = selected;
    update();
}

void SidebarRow::setLook(const Look& look) {
    if (look_ == look) return;
    look_ = look;
    setAccessibleName(look.title);
    updateGeometry();
    update();
}

QSize SidebarRow::sizeHint() const {
    const int line = std::max(QFontMetrics(font()).height(), 16);
    // With a leading padding of 6 and a 16-pixel line: 6 + 18 + 7 + 60 + 6 = 97 wide, 24 high. The
    // 60 is a fixed allowance; title and count are not measured.
    return {look_.leadingPadding + symbolFrame + gap + 60 + trailingPadding, line + 2 * verticalPadding};
}

QSize SidebarRow::minimumSizeHint() const {
    return {look_.leadingPadding + symbolFrame + trailingPadding, sizeHint().height()};
}

void SidebarRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (look_.selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        QColor ground = Theme::accent();
        ground.setAlphaF(0.30f);
        painter.fillPath(shape, ground);
    }
    // Set after the ground is filled, so dimming fades the symbol and texts but not the selection.
    if (look_.dimmed) painter.setOpacity(0.5);

    const QRect inner = rect().adjusted(look_.leadingPadding, verticalPadding, -trailingPadding, -verticalPadding);
    const QColor symbolColour = look_.selected ? Theme::text() : Theme::secondaryText();
    const int side = std::min(16, inner.height());
    // QRect::center rounds down for even heights, hence the + 1: an inner rect from 4 to 19 has
    // centre 11, and 11 - 8 + 1 puts the symbol at 4.
    const QRect symbol(inner.left() + (symbolFrame - side) / 2, inner.center().y() - side / 2 + 1, side, side);
    Icons::symbol(look_.symbol, symbolColour).paint(&painter, symbol);

    const QString count = QString::number(look_.count);
    const QFont digits = countFont();
    const int countWidth = QFontMetrics(digits).horizontalAdvance(count);
    painter.setFont(digits);
    painter.setPen(Theme::secondaryText());
    painter.drawText(QRect(inner.right() - countWidth + 1, inner.top(), countWidth, inner.height()),
                     Qt::AlignRight | Qt::AlignVCenter, count);

    const int titleLeft = inner.left() + symbolFrame + gap;
    // The count is placed first and the title gets what remains: with inner.right() 193, a count
    // 20 wide and titleLeft 31, that is 138. The floor of 0 covers rows too narrow for both.
    const int titleWidth = std::max(0, inner.right() - countWidth - 4 - titleLeft);
    painter.setFont(font());
    painter.setPen(Theme::text());
    const QString title = QFontMetrics(font()).elidedText(look_.title, Qt::ElideMiddle, titleWidth);
    painter.drawText(QRect(titleLeft, inner.top(), titleWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     title);
}

void SidebarRow::contextMenuEvent(QContextMenuEvent* event) {
    if (!onContextMenu) return QAbstractButton::contextMenuEvent(event);
    onContextMenu(event->globalPos());
    event->accept();
}

void SidebarRow::dragEnterEvent(QDragEnterEvent* event) {
    if (onDrop && event->mimeData()->hasText()) event->acceptProposedAction();
    else event->ignore();
}

void SidebarRow::dragMoveEvent(QDragMoveEvent* event) {
    if (onDrop && event->mimeData()->hasText()) event->acceptProposedAction();
    else event->ignore();
}

void SidebarRow::dropEvent(QDropEvent* event) {
    if (onDrop && onDrop(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

} // namespace lumivale
