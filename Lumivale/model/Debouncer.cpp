/*
 * Runs an action once its name has gone unstarted for the wait: each name keeps one reusable
 * timer, while its latest action waits in a separate table.
 */
#include "model/Debouncer.h"

#include <QTimer>

namespace lumivale {

Debouncer::~Debouncer() = default;

TimerDebouncer::TimerDebouncer() = default;

TimerDebouncer::~TimerDebouncer() = default;

void TimerDebouncer::start(const QString& name, int ms, std::function<void()> action) {
    // A reference into the hash, so assigning to it below stores the new timer under its name.
    QTimer*& timer = timers_[name];
    if (!timer) {
        timer = new QTimer(&owner_);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, &owner_, [this, name] {
            // The action may start this name again; it runs from a copy.
            const std::function<void()> action = actions_.take(name);
            if (action) action();
        });
    }
    actions_[name] = std::move(action);
    timer->start(ms);
}

void TimerDebouncer::cancel(const QString& name) {
    if (QTimer* timer = timers_.value(name)) timer->stop();
    actions_.remove(name);
}

} // namespace lumivale
