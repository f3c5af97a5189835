#pragma once

#include <QObject>
#include <functional>

namespace lumivale {

// Runs a view's refresh once, from the event loop, however many notifications arrive before it: marking
// a thousand photos notifies a thousand times, and the view should read the model once.
class RefreshLater {
public:
    // The refresh runs only while owner lives; RefreshLater is meant to be a member of owner.
    RefreshLater(QObject* owner, std::function<void()> refresh) : owner_(owner), refresh_(std::move(refresh)) {}

    void schedule() {
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                if (pending_) run();
            },
            Qt::QueuedConnection);
    }
    // Runs the refresh now; a scheduled one then does nothing.
    void run() {
        pending_ = false;
        refresh_();
    }

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
};

} // namespace lumivale
