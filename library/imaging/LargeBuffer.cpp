#include "imaging/LargeBuffer.h"

#include <algorithm>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lumivale::imaging {

namespace {
constexpr std::size_t hugePage = std::size_t(2) << 20;
}

void LargeBufferRelease::operator()(void* p) const { std::free(p); }

void* tryAllocateLarge(std::size_t bytes) noexcept {
    if (bytes > std::size_t(-1) - hugePage) return nullptr;
    bytes = std::max<std::size_t>(bytes, 1);
    if (bytes < 2 * hugePage) return std::malloc(bytes);
    const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
    void* p = std::aligned_alloc(hugePage, rounded);
#if defined(__linux__)
    if (p) madvise(p, rounded, MADV_HUGEPAGE); // a hint: without huge pages the memory works the same
#endif
    return p;
}

} // namespace lumivale::imaging
