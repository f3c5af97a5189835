/*
 * Runs one restartable timer per photo id and passes the id to the handler when its wait ends.
 * Timers are created on first start and stay in timers_ after a cancel.
 */
#include "model/SaveScheduler.h"

#include <QTimer>

namespace lumivale {

SaveScheduler::~SaveScheduler() = default;

TimerSaveScheduler::TimerSaveScheduler() = default;

TimerSaveScheduler::~TimerSaveScheduler() = default;

void TimerSaveScheduler::setHandler(Handler handler) { handler_ = std::move(handler); }

void TimerSaveScheduler::start(const QString& id) {
    // A reference into the hash: assigning the new timer below also stores it.
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(&owner_);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(waitMs);
        QObject::connect(timer, &QTimer::timeout, &owner_, [this, id] {
            // Read at timeout, so a replaced handler also serves existing timers.
            if (handler_) handler_(id);
        });
    }
    timer->start();
}

void TimerSaveScheduler::cancel(const QString& id) {
    if (QTimer* timer = timers_.value(id)) timer->stop();
}

QDateTime TimerSaveScheduler::now() const { return QDateTime::currentDateTime(); }

} // namespace lumivale
