#pragma once

#include "imaging/LargeBuffer.h"

#include <chrono>
#include <cstddef>

// Large transient buffers that hot paths (thumbnail decodes, preview frames, region renders) allocate over
// and over in the same few sizes. Fresh pages cost a fault and a zeroing each, which on a virtual machine is
// more than several pixel passes, so while a screen that does such work is shown (a Hold lives), released
// buffers are kept and handed out again to requests of the same size class. When the last Hold goes, or
// after idleDelay with no buffer taken or given back, the kept buffers go back to the system.
//
// A one-off buffer (a full-size export) keeps allocateLargeBuffer: it is never kept.
// Every function is safe from any thread.
namespace lumivale::imaging::BufferPool {

// Requests below this come from malloc's heap, which is cheap; above maxPooledBuffer they are one-off.
constexpr std::size_t minPooledBuffer = std::size_t(128) << 10;
constexpr std::size_t maxPooledBuffer = std::size_t(256) << 20;
// At most this many kept buffers per size class and this many bytes in all; the oldest go first.
constexpr std::size_t maxPerClass = 8;
constexpr std::size_t maxPooledBytes = std::size_t(512) << 20;
constexpr std::chrono::milliseconds idleDelay{3000};

// The capacity handed out for a request of `bytes`: the next size class, at most a quarter more.
std::size_t sizeClass(std::size_t bytes);

// Uninitialised room for `bytes` bytes, 64-byte aligned, like tryAllocateLarge; a kept buffer of the same
// size class when there is one. Release with LargeBufferRelease, which gives it back to the pool while a
// Hold lives. Null when the memory is not there.
void* tryTake(std::size_t bytes) noexcept;

// Like allocateLargeBuffer, from the pool. Throws std::bad_alloc when the memory is not there.
template <typename T>
LargeBuffer<T> take(std::size_t count) {
    return imaging::detail::allocateWith<T>(count, tryTake);
}

// Keeps released buffers for as long as it lives. Screens hold one while shown; holds nest.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};

// Bytes kept for reuse now.
std::size_t keptBytes();

// Gives every kept buffer back to the system when none was taken or given back since `now - idleDelay`.
// A background thread applies this rule on its own clock; tests call it with theirs.
void releaseIfIdle(std::chrono::steady_clock::time_point now);

namespace detail {
// Called by LargeBufferRelease: whether the pool kept the buffer of that capacity.
bool keep(void* p, std::size_t capacity) noexcept;
} // namespace detail

} // namespace lumivale::imaging::BufferPool
