#pragma once

// Page faults beside the times: on a virtual machine a first touch of a fresh page can cost more than a
// pixel pass over it, so a figure that moves with the load often moves with the faults.

#include <QElapsedTimer>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>

namespace lumivale::bench {

// The process's minor page faults so far, every thread counted.
inline double minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
}

// Prints what a fresh page costs here: 256 MiB mapped and written, then written again, with plain pages and
// with the huge-page hint the engine's large buffers carry.
inline void printPageFaultCost() {
    constexpr std::size_t bytes = std::size_t(256) << 20;
    for (const bool huge : {false, true}) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        if (huge) madvise(p, bytes, MADV_HUGEPAGE);
        auto* bytesAt = static_cast<char*>(p);
        const double before = minorFaults();
        QElapsedTimer clock;
        clock.start();
        std::memset(bytesAt, 1, bytes);
        const double freshMs = double(clock.nsecsElapsed()) / 1e6;
        const double faults = minorFaults() - before;
        clock.start();
        std::memset(bytesAt, 2, bytes);
        const double againMs = double(clock.nsecsElapsed()) / 1e6;
        munmap(p, bytes);
        std::printf("page faults, 256 MiB %s: fresh %.0f ms (%.0f faults, %.2f us each beyond the write), "
                    "written again %.0f ms\n",
                    huge ? "with the huge-page hint" : "in 4 KiB pages", freshMs, faults,
                    faults > 0 ? (freshMs - againMs) * 1e3 / faults : 0.0, againMs);
    }
}

} // namespace lumivale::bench
