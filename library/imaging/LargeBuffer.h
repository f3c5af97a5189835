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

// Uninitialised room for `count` values of a plain type: whole-image planes and pixel buffers. Throws
// std::bad_alloc when the memory is not there.
template <typename T>
LargeBuffer<T> allocateLargeBuffer(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (count > std::size_t(-1) / 2 / sizeof(T)) throw std::bad_alloc();
    void* p = tryAllocateLarge(count * sizeof(T));
    if (!p) throw std::bad_alloc();
    return LargeBuffer<T>(static_cast<T*>(p));
}

} // namespace lumivale::imaging
