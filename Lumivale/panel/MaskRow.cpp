/*
 * Builds a row once and then refreshes it in place. The constructor creates the labels, buttons
 * and menus and ends in showMask(), which later calls reuse to bring the row up to date. Clicks
 * change nothing here directly: they go to MaskActions with the mask's ID, and the row shows a new
 * state when showMask() is next called with it.
 */
#include "panel/MaskRow.h"

#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/MaskActions.h"
#include "panel/MasksTab.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace lumivale {

// Two added shapes and one subtracted give "+3"; zero gives an empty string, which showMask() uses
// to hide the label.
QString MaskRow::countText(const Mask& mask) {
    const size_t count = mask.plus.size() + mask.minus.size();
    return count == 0 ? QString() : QStringLiteral("+") + QString::number(count);
}

MaskRow::MaskRow(MaskActions& actions, const Mask& mask, bool selected, QWidget* parent)
    : QWidget(parent), actions_(actions), id_(mask.id) {
    setFont(Theme::calloutFont());
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(6);
    symbol_ = new QLabel(this);
    symbol_->setFixedWidth(18);
    symbol_->setAlignment(Qt::AlignCenter);
    title_ = new QLabel(this);
    title_->setFont(Theme::calloutFont());
    title_->setTextFormat(Qt::PlainText);
    title_->setMinimumWidth(20);
    // The ignored width lets a long name be cut to the space left instead of widening the row; the
    // stretch of 1 below gives it that space.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    count_ = new QLabel(this);
    QFont small = Theme::captionFont();
    // A font sized in points reports a pixel size of -1, so the lower bound also keeps the size
    // valid: 12 becomes 11, while 9 and -1 both give 9.
    small.setPixelSize(std::max(9, small.pixelSize() - 1));
    count_->setFont(small);
    Theme::setTextColour(count_, Theme::secondaryText());
    eye_ = new QToolButton(this);
    eye_->setAutoRaise(true);
    eye_->setIconSize({16, 16});
    const QString id = id_;
    connect(eye_, &QToolButton::clicked, this, [this, id] { actions_.toggleEnabled(id); });

    more_ = new QToolButton(this);
    more_->setAutoRaise(true);
    more_->setIcon(Icons::symbol(QStringLiteral("ellipsis")));
    more_->setIconSize({16, 16});
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setToolTip(QStringLiteral("Duplicate, reset or delete this mask"));
    more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    menu_ = new QMenu(more_);
    menu_->addAction(QStringLiteral("Duplicate"), this, [this, id] { actions_.duplicateMask(id); });
    reset_ = menu_->addAction(QStringLiteral("Reset its sliders"), this, [this, id] { actions_.resetSliders(id); });
    menu_->addSeparator();
    menu_->addAction(QStringLiteral("Delete"), this, [this, id] { actions_.deleteMask(id); });
    more_->setMenu(menu_);

    context_ = new QMenu(this);
    context_->addAction(QStringLiteral("Duplicate"), this, [this, id] { actions_.duplicateMask(id); });
    context_->addAction(QStringLiteral("Delete"), this, [this, id] { actions_.deleteMask(id); });

    row->addWidget(symbol_);
    row->addWidget(title_, 1);
    row->addWidget(count_);
    row->addWidget(eye_);
    row->addWidget(more_);
    // Has to come last, as it writes to the labels, the eye and reset_ made above.
    showMask(mask, selected);
}

void MaskRow::showMask(const Mask& mask, bool selected) {
    // The selection shows only in the painted background, so a repaint is needed just when it
    // flips.
    if (selected_ != selected) update();
    selected_ = selected;
    // Icons are drawn from their pictures: only when the symbol or the on/off state changes.
    const QString symbol = MasksTab::maskKindSymbol(mask);
    if (symbol != shownSymbol_) {
        shownSymbol_ = symbol;
        symbol_->setPixmap(Icons::symbol(symbol).pixmap(16, 16, QIcon::Normal));
    }
    if (title_->text() != mask.displayName()) title_->setText(mask.displayName());
    const QString count = countText(mask);
    count_->setText(count);
    count_->setVisible(!count.isEmpty());
    reset_->setEnabled(mask.hasAdjustments());
    // shownEnabled_ starts empty, so the first call always gets past this; later ones do only when
    // the mask was switched. Anything that must refresh on each call belongs above this line.
    if (shownEnabled_ == std::optional<bool>(mask.enabled)) return;
    shownEnabled_ = mask.enabled;
    eye_->setIcon(Icons::symbol(mask.enabled ? QStringLiteral("eye") : QStringLiteral("eye.slash")));
    eye_->setToolTip(mask.enabled ? QStringLiteral("Turn this mask off") : QStringLiteral("Turn this mask on"));
    if (mask.enabled) {
        // Qt deletes the effect that was installed before, so none is freed here.
        setGraphicsEffect(nullptr);
    } else {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
    }
}

void MaskRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = selected_ ? Theme::accent() : QColor(Qt::white);
    fill.setAlphaF(selected_ ? 0.25f : 0.04f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
}

void MaskRow::mousePressEvent(QMouseEvent* event) {
    // Taking the press makes this row the one that gets the matching release, and stops it from
    // reaching the parent.
    if (event->button() == Qt::LeftButton) event->accept();
    else QWidget::mousePressEvent(event);
}

void MaskRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        actions_.selectMask(id_);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void MaskRow::contextMenuEvent(QContextMenuEvent* event) { context_->popup(event->globalPos()); }

} // namespace lumivale
