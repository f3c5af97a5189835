/*
 * Draws album rows and handles the mouse on them without child widgets. parts() is the one source
 * of geometry: paint() draws in its rectangles and partAt() tests the same ones for clicks and
 * tooltips, so what is seen and what reacts agree as long as both pass the same copy title and
 * left-online flag. Texts come from the AlbumListModel, which is held by reference and must
 * outlive the delegate's use of it. A click leaves as a signal with the row number.
 */
#include "sheets/AlbumRowDelegate.h"

#include "controls/Icons.h"
#include "controls/PlainToolTip.h"
#include "controls/Theme.h"
#include "sheets/AlbumListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

namespace lumivale {
namespace {

constexpr int padX = 10, padY = 6, spacing = 8, iconButton = 24, buttonHeight = 24;

// parts() measures the copy title with this font and paint() draws with it, so the button's width
// suits its text.
QFont buttonFont() { return QApplication::font("QPushButton"); }

// Where a row's title line ends, below the top of its texts.
int titleBottom(const QRect& texts) {
    // Repeats the text layout of paint(); change both together, or the title's tooltip answers
    // over the wrong line. With font heights 16 and 13 the texts are 30 high, so a center at 20
    // puts the title from 6 to 22.
    const QFontMetrics titleMetrics(Theme::calloutFont()), captionMetrics(Theme::captionFont());
    const int textsHeight = titleMetrics.height() + 1 + captionMetrics.height();
    return texts.center().y() - textsHeight / 2 + 1 + titleMetrics.height();
}

} // namespace

AlbumRowDelegate::AlbumRowDelegate(const AlbumListModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

QString AlbumRowDelegate::openHelp() { return tr("Open the album"); }
QString AlbumRowDelegate::removeHelp() { return tr("Take this album offline"); }

int AlbumRowDelegate::rowHeight() {
    const int texts = QFontMetrics(Theme::calloutFont()).height() + 1 + QFontMetrics(Theme::captionFont()).height();
    // The taller of texts and buttons decides: texts of 30 give 42, while texts of 20 yield to the
    // buttons' 24 and give 36.
    return std::max(texts, buttonHeight) + 2 * padY;
}

AlbumRowDelegate::Lines AlbumRowDelegate::lines(int row, int width) const {
    // Measured with the fonts paint() sets. helpEvent() compares the detail with the full line to
    // learn whether it was shortened.
    return {QFontMetrics(Theme::calloutFont()).elidedText(model_.titleLine(row), Qt::ElideMiddle, width),
            QFontMetrics(Theme::captionFont()).elidedText(model_.detailLine(row), Qt::ElideMiddle, width)};
}

// Lays the buttons out from the right edge inward and gives the texts what remains. For a row 300
// wide from x 0 and a copy title 66 wide, remove starts at 266, open at 234 and copy, 90 wide, at
// 136; the texts start at 10 and are 118 wide. For a row left online, open and copy stay null and
// the texts get 248.
AlbumRowDelegate::Parts AlbumRowDelegate::parts(const QRect& row, const QString& copyTitle, bool leftOnline) {
    Parts p;
    // Uses rowHeight() and not the height of the row, because the view's rectangle also holds the
    // gap added by sizeHint(), which stays unpainted below the background.
    p.background = QRect(row.left(), row.top(), row.width(), rowHeight());
    const QRect inner = p.background.adjusted(padX, padY, -padX, -padY);
    // The center of an even height rounds down, hence the + 1: an inner area from 6 to 29 has its
    // center at 17, and 17 - 12 + 1 puts the button at 6.
    const int middle = inner.center().y() - buttonHeight / 2 + 1;
    // QRect::right() is the last pixel inside, so + 1 gives an outer edge that widths can be
    // subtracted from.
    int right = inner.right() + 1;
    p.remove = QRect(right - iconButton, middle, iconButton, buttonHeight);
    right = p.remove.left() - spacing;
    if (!leftOnline) {
        p.open = QRect(right - iconButton, middle, iconButton, buttonHeight);
        right = p.open.left() - spacing;
        const int copyWidth = QFontMetrics(buttonFont()).horizontalAdvance(copyTitle) + 24;
        p.copy = QRect(right - copyWidth, middle, copyWidth, buttonHeight);
        right = p.copy.left() - spacing;
    }
    // In a narrow row the buttons can use up all the room; the width then stops at 0 instead of
    // going negative.
    p.texts = QRect(inner.left(), inner.top(), std::max(0, right - inner.left()), inner.height());
    return p;
}

QSize AlbumRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // No width of its own: a row is as wide as the list's viewport, scroll bar or not.
    return {1, rowHeight() + gap};
}

void AlbumRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int row = index.row();
    const bool left = model_.leftOnline(row);
    const QString copyTitle = left ? QString() : model_.copyTitle(row);
    const Parts p = parts(option.rect, copyTitle, left);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(p.background), Theme::cornerRadius, Theme::cornerRadius);
    painter->fillPath(shape, QColor(255, 255, 255, 10));

    // Titles and details from the server are drawn as text (never markup), shortened in the middle, on one
    // line each.
    const QFont titleFont = Theme::calloutFont(), captionFont = Theme::captionFont();
    const QFontMetrics titleMetrics(titleFont), captionMetrics(captionFont);
    const int textsHeight = titleMetrics.height() + 1 + captionMetrics.height();
    const int top = p.texts.center().y() - textsHeight / 2 + 1;
    painter->setFont(titleFont);
    painter->setPen(left ? Theme::destructive() : Theme::text());
    const Lines shown = lines(row, p.texts.width());
    painter->drawText(QRect(p.texts.left(), top, p.texts.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown.title);
    painter->setFont(captionFont);
    painter->setPen(Theme::secondaryText());
    painter->drawText(QRect(p.texts.left(), top + titleMetrics.height() + 1, p.texts.width(), captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, shown.detail);

    if (!left) {
        // Drawn as the app's own buttons are: the application's style and palette, not the list's.
        QStyleOptionButton button;
        // No widget stands behind this button, so the style takes its rectangle, state, palette
        // and metrics from the option, and the text's font from the painter.
        button.rect = p.copy;
        button.text = copyTitle;
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = QApplication::palette("QPushButton");
        button.fontMetrics = QFontMetrics(buttonFont());
        painter->setFont(buttonFont());
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, nullptr);
        Icons::symbol(QStringLiteral("arrow.up.right.square"), Theme::text()).paint(painter, p.open.adjusted(4, 4, -4, -4));
    }
    Icons::symbol(QStringLiteral("trash"), Theme::text()).paint(painter, p.remove.adjusted(4, 4, -4, -4));
    painter->restore();
}

AlbumRowDelegate::Part AlbumRowDelegate::partAt(const QPoint& at, const QRect& rowRect, int row) const {
    const bool left = model_.leftOnline(row);
    const Parts p = parts(rowRect, left ? QString() : model_.copyTitle(row), left);
    if (p.remove.contains(at)) return Part::remove;
    if (!left && p.open.contains(at)) return Part::open;
    if (!left && p.copy.contains(at)) return Part::copy;
    return Part::none;
}

bool AlbumRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Buttons act on release of the left button. Returning false leaves the event to the view, as
    // for a click on the texts.
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const int row = index.row();
    switch (partAt(mouse->position().toPoint(), option.rect, row)) {
    case Part::copy: Q_EMIT copyClicked(row); return true;
    case Part::open: Q_EMIT openClicked(row); return true;
    case Part::remove: Q_EMIT removeClicked(row); return true;
    case Part::none: return false;
    }
    return false;
}

bool AlbumRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip) return false;
    const int row = index.row();
    QString tip;
    switch (partAt(event->pos(), option.rect, row)) {
    case Part::open: tip = openHelp(); break;
    case Part::remove: tip = removeHelp(); break;
    // The tip stays empty, so the code below hides one still showing from another part.
    case Part::copy: break;
    case Part::none: {
        // Over the title its whole line; over the detail its whole line when it is shortened.
        const bool left = model_.leftOnline(row);
        const Parts p = parts(option.rect, left ? QString() : model_.copyTitle(row), left);
        if (event->pos().y() < titleBottom(p.texts)) tip = model_.titleLine(row);
        else if (lines(row, p.texts.width()).detail != model_.detailLine(row)) tip = model_.detailLine(row);
        break;
    }
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Escaped: a title is never markup (an <img> in it must not load a file).
    QToolTip::showText(event->globalPos(), plainToolTip(tip), view->viewport());
    return true;
}

} // namespace lumivale
