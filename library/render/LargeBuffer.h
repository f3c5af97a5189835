#pragma once

#include <cstddef>
#include <memory>

namespace lumivale::spatial {

struct LargeBufferRelease {
    void operator()(float* p) const;
};
using LargeBuffer = std::unique_ptr<float[], LargeBufferRelease>;

// Uninitialised room for `count` floats, for the whole-image scratch planes of the spatial stages. Large
// requests are aligned to 2 MiB and offered to the kernel for transparent huge pages, so a fresh plane
// costs one page fault per 2 MiB instead of one per 4 KiB. Throws std::bad_alloc when the memory is not
// there. Safe from any thread.
LargeBuffer allocateLargeBuffer(std::size_t count);

} // namespace lumivale::spatial
