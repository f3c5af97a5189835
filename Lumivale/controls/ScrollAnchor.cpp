#include "controls/ScrollAnchor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace lumivale {

ScrollAnchor::ScrollAnchor(QScrollArea* area) : QObject(area), area_(area) {
    settled_.setSingleShot(true);
    settled_.setInterval(150);
    connect(&settled_, &QTimer::timeout, this, [this] {
        restore();
        marks_.clear();
    });
    QScrollBar* bar = area_->verticalScrollBar();
    // The range follows the content's new height: the place can be kept now.
    connect(bar, &QAbstractSlider::rangeChanged, this, &ScrollAnchor::restore);
    // Scrolled by the user or by the program: that is the place from now on.
    connect(bar, &QAbstractSlider::valueChanged, this, [this] {
        if (restoring_) return;
        marks_.clear();
        settled_.stop();
    });
    // A layout request reaches the application's filters before the layout moves anything.
    qApp->installEventFilter(this);
}

int ScrollAnchor::keep(int value, int then, int now, int maximum) {
    return std::clamp(value + now - then, 0, std::max(0, maximum));
}

bool ScrollAnchor::inside(const QWidget* widget) const {
    const QWidget* body = area_->widget();
    return body && (widget == body || body->isAncestorOf(widget));
}

bool ScrollAnchor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::LayoutRequest || !watched->isWidgetType() ||
        !inside(static_cast<QWidget*>(watched)))
        return false;
    hold();
    // After this pass of the layout, whatever it moved.
    QMetaObject::invokeMethod(this, &ScrollAnchor::restore, Qt::QueuedConnection);
    return false;
}

void ScrollAnchor::hold() {
    if (!marks_.isEmpty()) {
        settled_.start();
        return;
    }
    QWidget* body = area_->widget();
    QWidget* viewport = area_->viewport();
    if (!body || !area_->isVisible()) return;
    const QPoint pointer = QCursor::pos();
    if (!viewport->rect().contains(viewport->mapFromGlobal(pointer))) return;
    QWidget* under = body->childAt(body->mapFromGlobal(pointer));
    for (QWidget* w = under ? under : body; w; w = w == body ? nullptr : w->parentWidget())
        marks_.append({w, w->mapTo(viewport, QPoint()).y()});
    settled_.start();
}

void ScrollAnchor::restore() {
    if (restoring_ || marks_.isEmpty()) return;
    for (const Mark& mark : std::as_const(marks_)) {
        QWidget* w = mark.widget;
        if (!w || !w->isVisible() || !inside(w)) continue;
        QScrollBar* bar = area_->verticalScrollBar();
        const int now = w->mapTo(area_->viewport(), QPoint()).y();
        const int target = keep(bar->value(), mark.y, now, bar->maximum());
        if (target != bar->value()) {
            restoring_ = true;
            bar->setValue(target);
            restoring_ = false;
        }
        return;
    }
}

} // namespace lumivale
