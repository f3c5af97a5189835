/*
 * Shows a list of strings as small buttons laid out by hand in equal columns. setItems matches the
 * number of buttons to the items, and place, run there and on each resize, sets their texts and
 * positions. Both place and heightForWidth take the grid from columns, so the height asked for
 * fits the rows drawn.
 */
#include "controls/FlowChips.h"

#include "controls/PlainToolTip.h"
#include "controls/Theme.h"

#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace lumivale {

FlowChips::FlowChips(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QColor fill(Qt::white);
    fill.setAlphaF(0.08f);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 9px; "
                                 "padding: 3px 7px; text-align: left; }")
                      .arg(fill.name(QColor::HexArgb)));
}

FlowChips::Columns FlowChips::columns(double width) {
    // n columns need n * 70 + (n - 1) * 6 points, so n is at most (width + 6) / 76. A width of 200
    // gives 206 / 76 = 2.7, so 2 columns of (200 - 6) / 2 = 97.
    const int count = std::max(1, int(std::floor((width + gap) / (minColumn + gap))));
    return {count, (width - (count - 1) * gap) / count};
}

void FlowChips::setItems(const QStringList& items) {
    if (items == items_) return;
    items_ = items;
    // Chips are kept and given new texts: a photo change often changes every item but not their number.
    while (chips_.size() < items_.size()) {
        auto* chip = new QPushButton(this);
        chip->setFont(Theme::captionFont());
        chip->setFlat(true);
        const qsizetype index = chips_.size();
        // The chip remembers its position, not its text, so after it is reused a click reports the
        // item now at that place.
        connect(chip, &QPushButton::clicked, this, [this, index] {
            if (action && index < items_.size()) action(items_[index]);
        });
        chips_.append(chip);
    }
    while (chips_.size() > items_.size()) delete chips_.takeLast();
    for (qsizetype i = 0; i < items_.size(); ++i) {
        chips_[i]->setToolTip(plainToolTip(items_[i]));
        // A child made after its parent was shown stays hidden until told to show.
        chips_[i]->show();
    }
    updateGeometry();
    // Called directly, as new items need not change the widget's size and so may bring no resize.
    place();
}

int FlowChips::chipHeight() const { return QFontMetrics(Theme::captionFont()).height() + 6; }

int FlowChips::heightForWidth(int width) const {
    if (items_.isEmpty()) return 0;
    // Division rounded up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows, with 2 gaps between
    // them.
    const int rows = int((items_.size() + columns(width).count - 1) / columns(width).count);
    return rows * chipHeight() + (rows - 1) * int(gap);
}

QSize FlowChips::sizeHint() const { return {200, heightForWidth(200)}; }
QSize FlowChips::minimumSizeHint() const { return {int(minColumn), items_.isEmpty() ? 0 : chipHeight()}; }

void FlowChips::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void FlowChips::place() {
    const Columns grid = columns(width());
    const QFontMetrics metrics(Theme::captionFont());
    for (qsizetype i = 0; i < chips_.size(); ++i) {
        const int column = int(i % grid.count), row = int(i / grid.count);
        QPushButton* chip = chips_[i];
        const int cell = int(std::floor(grid.width));
        // Each chip keeps its natural width at the cell's leading edge, cut short to the cell.
        const int natural = metrics.horizontalAdvance(chipText(items_[i])) + 18;
        const int w = std::min(natural, cell);
        // The text may use 2 points more than its measured width when the chip is uncut (18 added,
        // 16 taken off), so only chips limited by the cell are shortened.
        chip->setText(metrics.elidedText(chipText(items_[i]), Qt::ElideRight, w - 16));
        chip->setGeometry(int(std::round(column * (grid.width + gap))), row * (chipHeight() + int(gap)), w,
                          chipHeight());
    }
}

} // namespace lumivale
