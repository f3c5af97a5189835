#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace lumivale::imaging {

struct LargeBufferRelease {
    void operator()(void* p) const;
};
template <typename T>
using LargeBuffer = std::unique_ptr<T[], LargeBufferRelease>;

// Uninitialised room for `bytes` bytes, 64-byte aligned, released with LargeBufferRelease. Requests of
// 4 MiB and more are mapped from the system on their own and offered to the kernel for transparent huge
// pages, so fresh memory costs one page fault per 2 MiB instead of one per 4 KiB: on a whole image,
// touching fresh pages otherwise costs more than several pixel passes. Null when the memory is not
// there. Safe from any thread.
void* tryAllocateLarge(std::size_t bytes) noexcept;

namespace detail {
// Room for `count` values of a plain type from `allocate` (bytes to pointer or null); throws std::bad_alloc
// when the memory is not there.
template <typename T, typename Allocate>
LargeBuffer<T> allocateWith(std::size_t count, Allocate allocate) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (count > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_alloc();
    void* p = allocate(count * sizeof(T));
    if (!p) throw std::bad_alloc();
    return LargeBuffer<T>(static_cast<T*>(p));
}
} // namespace detail

// Uninitialised room for `count` values of a plain type: whole-image planes and pixel buffers. Throws
// std::bad_alloc when the memory is not there.
template <typename T>
LargeBuffer<T> allocateLargeBuffer(std::size_t count) {
    return detail::allocateWith<T>(count, tryAllocateLarge);
}

namespace detail {
// For BufferPool: room of `capacity` bytes that LargeBufferRelease offers back to the pool, and the release
// that frees such a buffer for good.
void* tryAllocatePoolable(std::size_t capacity) noexcept;
void releaseNow(void* p) noexcept;
} // namespace detail

} // namespace lumivale::imaging
