#pragma once

#include <QDateTime>
#include <atomic>
#include <functional>

namespace lumivale::SharingClock {

// The time the session store and publishing read; the system's unless replaced (tests).
QDateTime now();
// Waits that many seconds on the monotonic clock, or throws TransferCancelled as soon as *stop is set.
void sleep(double seconds, const std::atomic<bool>* stop);

using Now = std::function<QDateTime()>;
using Sleeper = std::function<void(double seconds, const std::atomic<bool>* stop)>;
// Replaces the clock and the sleeper for this process; empty functions restore the system's.
void install(Now now, Sleeper sleeper);

} // namespace lumivale::SharingClock
