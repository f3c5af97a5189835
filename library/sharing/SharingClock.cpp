/*
 * Supplies the time and the waits through two replaceable functions kept under one lock. now() and
 * sleep() copy the installed function while holding the lock and call the copy after releasing it,
 * so a slow replacement holds up no other thread. With none installed they use the system's UTC
 * time and a wait in short steps.
 */
#include "sharing/SharingClock.h"

#include "sharing/TransferError.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace lumivale::SharingClock {
namespace {

std::mutex installLock;
Now installedNow;         // guarded by installLock
Sleeper installedSleeper; // guarded by installLock

void systemSleep(double seconds, const std::atomic<bool>* stop) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Short steps, so a stop is seen within a tenth of a second.
    while (Clock::now() < end) {
        if (stop && stop->load()) throw TransferCancelled();
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(50)));
    }
    // Catches a stop set during the last step, and one set beforehand when seconds is zero or less
    // and the loop never runs.
    if (stop && stop->load()) throw TransferCancelled();
}

} // namespace

QDateTime now() {
    Now given;
    {
        std::lock_guard lock(installLock);
        given = installedNow;
    }
    return given ? given() : QDateTime::currentDateTimeUtc();
}

void sleep(double seconds, const std::atomic<bool>* stop) {
    Sleeper given;
    {
        std::lock_guard lock(installLock);
        given = installedSleeper;
    }
    if (given) {
        given(seconds, stop);
        // An installed sleeper may return without looking at the flag; a stop still throws here.
        if (stop && stop->load()) throw TransferCancelled();
        return;
    }
    systemSleep(seconds, stop);
}

void install(Now now, Sleeper sleeper) {
    std::lock_guard lock(installLock);
    installedNow = std::move(now);
    installedSleeper = std::move(sleeper);
}

} // namespace lumivale::SharingClock
