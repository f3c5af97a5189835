#include "imaging/LargeBuffer.h"

#include "imaging/BufferPool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace lumivale::imaging {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

// Every buffer starts with this header, one cache line before the address handed out.
struct Header {
    void* base;
    std::size_t mapped; // bytes mapped at base; 0 when the buffer came from aligned_alloc
    std::size_t pooled; // the capacity when the buffer goes back to BufferPool on release; else 0
};
constexpr std::size_t headerRoom = 64;
static_assert(sizeof(Header) <= headerRoom);

void* withHeader(void* base, std::size_t mapped) {
    auto* header = static_cast<Header*>(base);
    header->base = base;
    header->mapped = mapped;
    header->pooled = 0;
    return static_cast<char*>(base) + headerRoom;
}

Header* headerOf(void* p) { return reinterpret_cast<Header*>(static_cast<char*>(p) - headerRoom); }

} // namespace

void LargeBufferRelease::operator()(void* p) const {
    if (!p) return;
    if (const std::size_t pooled = headerOf(p)->pooled; pooled && BufferPool::detail::keep(p, pooled)) return;
    detail::releaseNow(p);
}

void detail::releaseNow(void* p) noexcept {
    const Header header = *headerOf(p);
    if (header.mapped) munmap(header.base, header.mapped);
    else std::free(header.base);
}

void* detail::tryAllocatePoolable(std::size_t capacity) noexcept {
    void* p = tryAllocateLarge(capacity);
    if (p) headerOf(p)->pooled = capacity;
    return p;
}

// Large buffers are mapped directly rather than through malloc: freeing a malloc'd block of a few
// megabytes raises malloc's own threshold for mapping, after which such blocks come from the heap, which
// is trimmed and faulted in again page by page on every render.
void* tryAllocateLarge(std::size_t bytes) noexcept {
    if (bytes > std::size_t(-1) / 2) return nullptr;
    bytes = std::max<std::size_t>(bytes, 1) + headerRoom;
    if (bytes < 2 * hugePage) {
        // malloc promises only 16 bytes; the header keeps a 64-byte start 64-byte aligned.
        void* base = std::aligned_alloc(headerRoom, (bytes + headerRoom - 1) / headerRoom * headerRoom);
        return base ? withHeader(base, 0) : nullptr;
    }
    // Map a huge page more than needed, then cut the ends off so that the buffer starts on a huge page.
    const std::size_t length = (bytes + hugePage - 1) / hugePage * hugePage;
    void* raw = mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto first = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (first + hugePage - 1) / hugePage * hugePage;
    if (start > first) munmap(raw, start - first);
    if (const std::size_t tail = first + length + hugePage - (start + length); tail > 0)
        munmap(reinterpret_cast<void*>(start + length), tail);
    // A hint: without huge pages the memory works the same.
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return withHeader(reinterpret_cast<void*>(start), length);
}

} // namespace lumivale::imaging
