#pragma once

// How long the UI thread is kept from its events, measured by a timer due every millisecond: the longest
// gap between two of its ticks; and, unchanged by the machine's load, the longest thread CPU time of one
// pass of the event loop.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace lumivale::bench {

// Runs the event loop until done() holds; gives the longest stretch, in milliseconds (to within the 1 ms
// tick), in which the UI thread could not run a due timer: its longest piece of work in one go, or on a
// loaded machine also a wait for a core. The dispatcher's awake and aboutToBlock signals cannot tell this:
// the GLib dispatcher gives awake only once it has delivered the events, so the work falls outside.
// longestWork, when given, receives the most CPU time one pass of the loop took, in milliseconds.
template <class Done>
double longestBusy(Done done, double* longestWork = nullptr) {
    const auto cpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    QElapsedTimer sinceTick;
    double longest = 0, work = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.start();
    });
    sinceTick.start();
    tick.start(1);
    while (!done()) {
        const double before = cpuMs();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        work = std::max(work, cpuMs() - before);
    }
    if (longestWork) *longestWork = work;
    return std::max(longest, sinceTick.nsecsElapsed() / 1e6);
}

} // namespace lumivale::bench
