/*
 * Paints short texts as dark pills in the top corners and a notice at the bottom centre, where a
 * busy bar appears instead for a spinner notice. show stores the content and asks for a repaint,
 * paintEvent lays the pills out from it, and the bar is a child widget placed by resizeEvent.
 */
#include "edit/StatusLayer.h"

#include "controls/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>

namespace lumivale {

namespace {

constexpr double inset = 12;

QFont pillFont() {
    QFont font = Theme::captionFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

// A pill at `origin` (its top-left corner) or, with alignRight, ending there; returns its rectangle.
QRectF pillRect(const QFontMetricsF& metrics, const QString& text, QPointF anchor, bool alignRight, double maxWidth) {
    // The 16 leaves the 8 points on each side that drawPill takes off again: a text 100 wide gets
    // a pill of 116, unless maxWidth is less.
    const double w = std::min(maxWidth, metrics.horizontalAdvance(text) + 16);
    const double h = metrics.height() + 8;
    return QRectF(alignRight ? anchor.x() - w : anchor.x(), anchor.y(), w, h);
}

void drawPill(QPainter& p, const QRectF& r, const QString& text) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.65f));
    p.drawRoundedRect(r, 5, 5);
    p.setPen(Qt::white);
    p.drawText(r.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
}

} // namespace

StatusLayer::StatusLayer(QWidget* parent) : QWidget(parent) {
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    spinner_ = new QProgressBar(this);
    // An equal minimum and maximum of 0 makes Qt show a busy indicator without progress.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 6);
    spinner_->hide();
}

// Hides QWidget::show() for callers holding a StatusLayer, who must qualify the name to reach it.
void StatusLayer::show(const QStringList& leading, const QStringList& trailing, const EditRules::Notice& notice) {
    const bool spinning = notice.kind == EditRules::Notice::Kind::spinner;
    spinner_->setVisible(spinning);
    if (leading == leading_ && trailing == trailing_ && notice == notice_) return;
    leading_ = leading;
    trailing_ = trailing;
    notice_ = notice;
    update();
}

void StatusLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // In a layer 400 high the bar's top is at 400 - 12 - 8 - 6 = 374.
    spinner_->move((width() - spinner_->width()) / 2, height() - int(inset) - 8 - spinner_->height());
}

void StatusLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(pillFont());
    const QFontMetricsF metrics(p.font());
    double x = inset;
    for (const QString& text : leading_) {
        const QRectF r = pillRect(metrics, text, QPointF(x, inset), false, width() / 2.0);
        drawPill(p, r, text);
        x = r.right() + 6;
    }
    x = width() - inset;
    // Laid out from the right edge inwards, last text first, so that the row still reads in list
    // order.
    for (auto it = trailing_.rbegin(); it != trailing_.rend(); ++it) {
        const QRectF r = pillRect(metrics, *it, QPointF(x, inset), true, width() / 2.0);
        drawPill(p, r, *it);
        x = r.left() - 6;
    }
    if (notice_.kind == EditRules::Notice::Kind::text) {
        // The floor of 80 keeps the wrapping width positive in a very narrow layer.
        const double maxWidth = std::max(80.0, width() - 2 * inset);
        // Wraps at the width drawPill leaves for the text; the 1000 is only room for the lines to
        // grow into.
        const QRectF bound = metrics.boundingRect(QRectF(0, 0, maxWidth - 16, 1000), Qt::TextWordWrap, notice_.text);
        const QSizeF size(bound.width() + 16, bound.height() + 8);
        // The bottom edge is fixed, so a longer notice grows upwards.
        const QRectF r((width() - size.width()) / 2, height() - inset - size.height(), size.width(), size.height());
        drawPill(p, r, notice_.text);
    }
}

} // namespace lumivale
