#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace lumivale::testing {

// Runs the event loop until done() holds or timeoutMs has passed, and gives done() at the end. It sleeps
// until the next event rather than spinning, so the work a test waits for keeps the cores: with suites run
// side by side on two cores, spinning waits made some ten times slower. A timer wakes it every millisecond
// for a condition that changes without an event, such as a future finishing on a worker.
template <typename Done> bool waitUntil(Done done, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(1);
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace lumivale::testing
