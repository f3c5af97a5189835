#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <optional>

namespace lumivale {

// Runs then(result) on the owner's thread, from the event loop, once the future has finished (none when it
// was cancelled or gave nothing), unless the owner is destroyed first: the watcher is the owner's child.
template <class T, class Then>
void awaitResult(QObject* owner, QFuture<std::optional<T>> future, Then then) {
    auto* watcher = new QFutureWatcher<std::optional<T>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, then = std::move(then)]() mutable {
        const QFuture<std::optional<T>> done = watcher->future();
        watcher->deleteLater();
        then(done.isCanceled() || done.resultCount() == 0 ? std::optional<T>() : done.result());
    });
    watcher->setFuture(future);
}

} // namespace lumivale
