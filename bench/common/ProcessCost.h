#pragma once

#include <chrono>
#include <cstddef>

#include <sys/mman.h>
#include <sys/resource.h>

namespace lumivale::bench {

// The CPU time of every thread of the process and its minor page faults so far: what a piece of work costs
// whatever else the machine runs, which its wall time does not show.
struct ProcessCost {
    double cpuMs = 0;
    double faults = 0;

    static ProcessCost now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return {ms(usage.ru_utime) + ms(usage.ru_stime), double(usage.ru_minflt)};
    }
    ProcessCost operator-(const ProcessCost& earlier) const { return {cpuMs - earlier.cpuMs, faults - earlier.faults}; }
};

// What this machine charges for memory: microseconds per 4 KiB page to touch fresh pages (a fault and the
// kernel zeroing each) and to touch the same pages again.
struct PageCost {
    double freshUs = 0;
    double warmUs = 0;
};

inline PageCost measurePageCost(std::size_t bytes = std::size_t(256) << 20) {
    constexpr std::size_t page = 4096;
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return {};
    // Small pages, as a buffer mapped afresh gets them before the kernel can gather huge ones.
    madvise(mapped, bytes, MADV_NOHUGEPAGE);
    auto* bytesAt = static_cast<volatile char*>(mapped);
    const auto touchAll = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < bytes; i += page) bytesAt[i] = char(i);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    const double fresh = touchAll();
    const double warm = touchAll();
    munmap(mapped, bytes);
    const double pages = double(bytes / page);
    return {fresh / pages, warm / pages};
}

} // namespace lumivale::bench
