#include "imaging/BufferPool.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lumivale::imaging::BufferPool {

namespace {

using Clock = std::chrono::steady_clock;
using Kept = std::vector<void*>;

// The pool's state, never destroyed: buffers may be released during static teardown, and the thread that
// gives idle buffers back waits on it. Written and read by every thread that takes or releases a pooled
// buffer, under `lock`.
struct State {
    std::mutex lock; // guards everything below
    std::condition_variable wake;
    std::deque<std::pair<void*, std::size_t>> kept; // buffer and capacity, oldest first
    std::size_t keptBytes = 0;
    int holds = 0;
    Clock::time_point lastUse;
    bool reaperRunning = false;

    Kept takeAll() {
        Kept all;
        all.reserve(kept.size());
        for (const auto& [p, capacity] : kept) all.push_back(p);
        kept.clear();
        keptBytes = 0;
        return all;
    }
};

State& state() {
    static State* s = new State;
    return *s;
}

void releaseAll(const Kept& buffers) {
    for (void* p : buffers) imaging::detail::releaseNow(p);
}

// Gives the kept buffers back once they have been idle for idleDelay.
void reap() {
    State& s = state();
    std::unique_lock guard(s.lock);
    for (;;) {
        if (s.kept.empty()) s.wake.wait(guard);
        else s.wake.wait_until(guard, s.lastUse + idleDelay);
        if (s.kept.empty() || Clock::now() - s.lastUse < idleDelay) continue;
        const Kept idle = s.takeAll();
        guard.unlock();
        releaseAll(idle);
        guard.lock();
    }
}

} // namespace

std::size_t sizeClass(std::size_t bytes) {
    // Four classes per doubling: m * 2^shift with m in 4..8.
    const int shift = std::max(0, int(std::bit_width(bytes)) - 3);
    const std::size_t unit = std::size_t(1) << shift;
    return (bytes + unit - 1) / unit * unit;
}

void* tryTake(std::size_t bytes) noexcept {
    if (bytes < minPooledBuffer || bytes > maxPooledBuffer) return tryAllocateLarge(bytes);
    const std::size_t capacity = sizeClass(bytes);
    {
        State& s = state();
        std::lock_guard guard(s.lock);
        s.lastUse = Clock::now();
        // The newest first: its pages are the likeliest to be in the caches.
        for (auto it = s.kept.rbegin(); it != s.kept.rend(); ++it)
            if (it->second == capacity) {
                void* p = it->first;
                s.kept.erase(std::next(it).base());
                s.keptBytes -= capacity;
                return p;
            }
    }
    return imaging::detail::tryAllocatePoolable(capacity);
}

bool detail::keep(void* p, std::size_t capacity) noexcept {
    State& s = state();
    Kept dropped;
    {
        std::lock_guard guard(s.lock);
        if (s.holds == 0) return false;
        s.lastUse = Clock::now();
        const bool wasEmpty = s.kept.empty();
        if (std::size_t(std::count_if(s.kept.begin(), s.kept.end(), [&](const auto& k) { return k.second == capacity; })) >=
            maxPerClass) {
            const auto oldest = std::find_if(s.kept.begin(), s.kept.end(), [&](const auto& k) { return k.second == capacity; });
            dropped.push_back(oldest->first);
            s.keptBytes -= capacity;
            s.kept.erase(oldest);
        }
        s.kept.emplace_back(p, capacity);
        s.keptBytes += capacity;
        while (s.keptBytes > maxPooledBytes) {
            dropped.push_back(s.kept.front().first);
            s.keptBytes -= s.kept.front().second;
            s.kept.pop_front();
        }
        if (!s.reaperRunning) {
            try {
                std::thread(reap).detach();
                s.reaperRunning = true;
            } catch (const std::system_error&) {
                // No thread: buffers still go back when the last hold ends.
            }
        } else if (wasEmpty) {
            s.wake.notify_one();
        }
    }
    releaseAll(dropped);
    return true;
}

Hold::Hold() {
    State& s = state();
    std::lock_guard guard(s.lock);
    ++s.holds;
}

Hold::~Hold() {
    State& s = state();
    Kept all;
    {
        std::lock_guard guard(s.lock);
        if (--s.holds == 0) all = s.takeAll();
    }
    releaseAll(all);
}

std::size_t keptBytes() {
    State& s = state();
    std::lock_guard guard(s.lock);
    return s.keptBytes;
}

void releaseIfIdle(std::chrono::steady_clock::time_point now) {
    State& s = state();
    Kept idle;
    {
        std::lock_guard guard(s.lock);
        if (now - s.lastUse >= idleDelay) idle = s.takeAll();
    }
    releaseAll(idle);
}

} // namespace lumivale::imaging::BufferPool
