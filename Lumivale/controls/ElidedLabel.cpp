/*
 * Keeps the full text apart from the label's own text and shortens it afresh for each new text and
 * each resize.
 */
#include "controls/ElidedLabel.h"

#include "controls/PlainToolTip.h"
#include "support/OneLine.h"

#include <QResizeEvent>

namespace lumivale {

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), mode_(mode) {
    // Lets a layout make the label narrower than its text; minimumSizeHint gives up its width for
    // the same reason.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == fullText_ && !this->text().isEmpty()) return;
    fullText_ = text;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // Names and titles come from outside: one line, without direction tricks, never markup.
    const QString line = oneLineText(fullText_);
    const QString shown = fontMetrics().elidedText(line, mode_, std::max(0, contentsRect().width()));
    setText(shown);
    // Text that fits whole gets no tooltip.
    setToolTip(shown == line ? QString() : plainToolTip(line));
}

} // namespace lumivale
