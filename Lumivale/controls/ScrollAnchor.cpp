#include "controls/ScrollAnchor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace lumivale {

ScrollAnchor::ScrollAnchor(QScrollArea* area) : QObject(area), area_(area) {
    QScrollBar* bar = area_->verticalScrollBar();
    // The range follows the content's new height: the place can be kept now.
    connect(bar, &QAbstractSlider::rangeChanged, this, &ScrollAnchor::restore);
    // Scrolled by the user or by the program: what lies under the pointer there is the place from now on.
    connect(bar, &QAbstractSlider::valueChanged, this, [this] {
        if (!restoring_) hold();
    });
    // A layout request reaches the application's filters before the layout moves anything.
    qApp->installEventFilter(this);
}

int ScrollAnchor::keep(int top, int onScreen, int maximum) {
    return std::clamp(top - onScreen, 0, std::max(0, maximum));
}

bool ScrollAnchor::inside(const QWidget* widget) const {
    const QWidget* body = area_->widget();
    return body && (widget == body || body->isAncestorOf(widget));
}

bool ScrollAnchor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::LayoutRequest && type != QEvent::Move && type != QEvent::Resize && type != QEvent::Enter) ||
        !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!inside(widget) && widget != area_->viewport()) return false;
    // Held where the pointer comes to a control, while the layout is at rest: a change may move things
    // before its first layout request. An enter that a change brings under a resting pointer holds nothing.
    if (type == QEvent::Enter) {
        if (marks_.isEmpty() || pointer() != heldAt_) hold();
        return false;
    }
    if (type == QEvent::LayoutRequest && (marks_.isEmpty() || pointer() != heldAt_)) hold();
    if (!queued_ && !marks_.isEmpty()) {
        queued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                queued_ = false;
                restore();
            },
            Qt::QueuedConnection);
    }
    return false;
}

std::optional<QPoint> ScrollAnchor::pointer() const {
    const QWidget* viewport = area_->viewport();
    const QPoint at = QCursor::pos();
    if (!area_->isVisible() || !viewport->rect().contains(viewport->mapFromGlobal(at))) return std::nullopt;
    return at;
}

void ScrollAnchor::hold() {
    marks_.clear();
    QWidget* body = area_->widget();
    const auto at = pointer();
    if (!body || !at) return;
    heldAt_ = *at;
    QWidget* under = body->childAt(body->mapFromGlobal(*at));
    const int value = area_->verticalScrollBar()->value();
    // Down to the content itself: with everything else gone, the scroll stays where it was.
    for (QWidget* w = under ? under : body; w; w = w == body ? nullptr : w->parentWidget())
        marks_.append({w, w->mapTo(body, QPoint()).y() - value});
}

void ScrollAnchor::restore() {
    if (restoring_ || marks_.isEmpty()) return;
    // The pointer left, or moved on to something else: that is where the user looks now.
    const auto at = pointer();
    if (!at || *at != heldAt_) return hold();
    for (const Mark& mark : std::as_const(marks_)) {
        QWidget* w = mark.widget;
        if (!w || !w->isVisible() || !inside(w)) continue;
        QScrollBar* bar = area_->verticalScrollBar();
        // Measured in the content, which the scroll moves only once the range has followed it.
        const int target = keep(w->mapTo(area_->widget(), QPoint()).y(), mark.y, bar->maximum());
        if (target != bar->value()) {
            restoring_ = true;
            bar->setValue(target);
            restoring_ = false;
        }
        return;
    }
}

} // namespace lumivale
