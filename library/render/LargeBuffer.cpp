/*
 * Serves small requests from malloc and those from 4 MiB up from aligned_alloc; std::free releases
 * either, so one deleter suits both.
 */
#include "render/LargeBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lumivale::spatial {

namespace {
constexpr std::size_t hugePage = std::size_t(2) << 20;
}

void LargeBufferRelease::operator()(float* p) const { std::free(p); }

LargeBuffer allocateLargeBuffer(std::size_t count) {
    // Leaves room for the rounding below, so neither size can wrap.
    if (count > (std::size_t(-1) - hugePage) / sizeof(float)) throw std::bad_alloc();
    // A zero count still asks for one float, so null can only mean failure.
    const std::size_t bytes = std::max<std::size_t>(count, 1) * sizeof(float);
    if (bytes < 2 * hugePage) {
        void* p = std::malloc(bytes);
        if (!p) throw std::bad_alloc();
        return LargeBuffer(static_cast<float*>(p));
    }
    // Whole multiples of the alignment for aligned_alloc: 5 MiB becomes 6 MiB.
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* p = std::aligned_alloc(hugePage, rounded);
    if (!p) throw std::bad_alloc();
#if defined(__linux__)
    madvise(p, rounded, MADV_HUGEPAGE); // a hint: without huge pages the memory works the same
#endif
    return LargeBuffer(static_cast<float*>(p));
}

} // namespace lumivale::spatial
