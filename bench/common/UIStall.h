#pragma once

// How long the UI thread works without getting back to its events, measured by a timer due every
// millisecond: the longest gap between two of its ticks.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace lumivale::bench {

// Runs the event loop until done() holds; gives the longest stretch, in milliseconds (to within the 1 ms
// tick), in which the UI thread could not run a due timer: its longest piece of work in one go, or on a
// loaded machine also a wait for a core. The dispatcher's awake and aboutToBlock signals cannot tell this:
// the GLib dispatcher gives awake only once it has delivered the events, so the work falls outside.
template <class Done>
double longestBusy(Done done) {
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
    });
    sinceTick.start();
    tick.start(1);
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::max(longest, sinceTick.nsecsElapsed() / 1e6);
}

} // namespace lumivale::bench
