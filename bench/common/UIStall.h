#pragma once

// How long the UI thread works without waiting for events, measured by the event dispatcher's own wake-ups.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace lumivale::bench {

// Runs the event loop until done() holds; gives the longest stretch, in milliseconds, that the UI thread
// spent working between two waits for events.
template <class Done>
double longestBusy(Done done) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer busy;
    busy.start();
    double longest = 0;
    const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { busy.start(); });
    const auto asleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                         [&] { longest = std::max(longest, busy.nsecsElapsed() / 1e6); });
    QTimer tick; // wakes the loop to look at done()
    tick.start(2);
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(awake);
    QObject::disconnect(asleep);
    return longest;
}

} // namespace lumivale::bench
