/*
 * Exercises the buffer pool through its global state: take() hands out a buffer, dropping the
 * buffer gives it back, and keptBytes() tells what the pool holds for reuse. Buffers are kept only
 * while a Hold lives, so nearly every test opens one first and lets it end last. The pool is
 * shared by the whole process, so a test that left a Hold or kept bytes behind would upset the
 * counts in the next one.
 */
#include "imaging/BufferPool.h"

#include "imaging/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using namespace lumivale;
using namespace lumivale::imaging;

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

} // namespace

TEST(BufferPool, SizeClassesRoundUpByAtMostAQuarter) {
    const struct {
        // Classes step by quarters of a power of two: above 1 MiB come 1.25, 1.5, 1.75 and 2 MiB.
        // One byte over a step moves to the next, so 1.75 MiB + 1 becomes 2 MiB.
        std::size_t bytes, expected;
    } cases[] = {
        {128 << 10, 128 << 10}, {(128 << 10) + 1, 160 << 10}, {MiB, MiB},           {MiB - 1000, MiB},
        {MiB + 1, 5 * MiB / 4}, {3 * MiB / 2, 3 * MiB / 2},   {7 * MiB / 4 + 1, 2 * MiB},
    };
    for (const auto& c : cases) EXPECT_EQ(BufferPool::sizeClass(c.bytes), c.expected) << c.bytes;
    // Growing by half plus 7 bytes lands on sizes at varied places between the steps. The waste is
    // largest just above a power of two, where it nears the full quarter.
    for (std::size_t bytes = 100'000; bytes < 300 * MiB; bytes = bytes * 3 / 2 + 7) {
        const std::size_t capacity = BufferPool::sizeClass(bytes);
        EXPECT_GE(capacity, bytes);
        EXPECT_LE(capacity, bytes + bytes / 4) << bytes;
    }
}

TEST(BufferPool, EveryBufferStartsOnA64ByteBoundary) {
    // Small buffers come from the heap, large ones are mapped: both keep the promised alignment, and the
    // whole request stays writable.
    const BufferPool::Hold hold;
    for (const std::size_t bytes : {std::size_t(1), std::size_t(100), std::size_t(4000), 64 * std::size_t(1024),
                                    MiB, 4 * MiB - 100, 4 * MiB, 9 * MiB + 3}) {
        for (int round = 0; round < 2; ++round) { // the second round takes kept buffers
            const LargeBuffer<unsigned char> large = allocateLargeBuffer<unsigned char>(bytes);
            const LargeBuffer<unsigned char> pooled = BufferPool::take<unsigned char>(bytes);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(large.get()) % 64, 0u) << bytes;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pooled.get()) % 64, 0u) << bytes;
            // Both buffers are alive here, so they must be separate memory, and filling them to
            // the last requested byte would expose a mapping that is too short.
            std::memset(large.get(), 1, bytes);
            std::memset(pooled.get(), 2, bytes);
        }
    }
}

TEST(BufferPool, ReusesAReleasedBufferOfTheSameSizeClassWhileHeld) {
    const struct {
        std::size_t first, second;
        bool kept, reused;
    } cases[] = {
        {MiB, MiB, true, true},
        {MiB, MiB - 1000, true, true},
        {MiB, MiB + MiB / 3, true, false},
        {64 << 10, 64 << 10, false, false},                                   // below the pooled sizes
        {BufferPool::maxPooledBuffer + 1, BufferPool::maxPooledBuffer + 1, false, false}, // one-off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // A Hold for each case empties the pool between cases. It is declared before the buffers,
        // so they are released into the pool before it ends.
        BufferPool::Hold hold;
        auto first = BufferPool::take<char>(c.first);
        std::memset(first.get(), 1, 4096);
        void* const address = first.get();
        first.reset();
        // The pool counts the capacity of the class, not the bytes asked for. That is also why a
        // request for MiB - 1000 can take over a 1 MiB buffer.
        EXPECT_EQ(BufferPool::keptBytes(), c.kept ? BufferPool::sizeClass(c.first) : 0);
        const auto second = BufferPool::take<char>(c.second);
        if (c.reused) {
            EXPECT_EQ(second.get(), address);
            // A buffer in use no longer counts as kept.
            EXPECT_EQ(BufferPool::keptBytes(), 0u);
        } else if (c.kept) {
            // MiB + MiB / 3 falls in the 1.5 MiB class, and the first buffer still sits in the
            // pool, so the addresses cannot be equal.
            EXPECT_NE(second.get(), address);
        }
    }
    EXPECT_EQ(BufferPool::keptBytes(), 0u);
}

TEST(BufferPool, KeepsNothingWithoutAHoldAndGivesAllBackWhenTheLastHoldEnds) {
    BufferPool::take<float>(MiB).reset();
    EXPECT_EQ(BufferPool::keptBytes(), 0u);

    // Held by pointer so that the outer Hold can be ended at a chosen point, after the inner one.
    auto outer = std::make_unique<BufferPool::Hold>();
    {
        BufferPool::Hold inner;
        // take() counts elements, so MiB floats make 4 MiB.
        BufferPool::take<float>(MiB).reset();
        EXPECT_EQ(BufferPool::keptBytes(), 4 * MiB);
    }
    EXPECT_EQ(BufferPool::keptBytes(), 4 * MiB);
    outer.reset();
    EXPECT_EQ(BufferPool::keptBytes(), 0u);
}

TEST(BufferPool, KeepsAtMostItsCapPerClassAndInAll) {
    BufferPool::Hold hold;
    {
        std::vector<LargeBuffer<char>> buffers;
        // The buffers have to be alive together: taken and dropped one by one, a single buffer
        // would be reused and the cap never reached.
        for (std::size_t i = 0; i < BufferPool::maxPerClass + 3; ++i) buffers.push_back(BufferPool::take<char>(MiB));
    }
    EXPECT_EQ(BufferPool::keptBytes(), BufferPool::maxPerClass * MiB);
    {
        // Mapped but never touched: costs address space only.
        std::vector<LargeBuffer<char>> buffers;
        for (int i = 0; i < 3; ++i) buffers.push_back(BufferPool::take<char>(BufferPool::maxPooledBuffer));
    }
    EXPECT_LE(BufferPool::keptBytes(), BufferPool::maxPooledBytes);
    EXPECT_GE(BufferPool::keptBytes(), BufferPool::maxPooledBuffer);
}

TEST(BufferPool, GivesBuffersBackAfterBeingIdle) {
    BufferPool::Hold hold;
    BufferPool::take<char>(2 * MiB).reset();
    // Read after the release, so adding idleDelay is sure to reach the full idle time. Passing the
    // time in spares the test from sleeping.
    const auto now = std::chrono::steady_clock::now();
    BufferPool::releaseIfIdle(now);
    EXPECT_EQ(BufferPool::keptBytes(), 2 * MiB);
    BufferPool::releaseIfIdle(now + BufferPool::idleDelay);
    EXPECT_EQ(BufferPool::keptBytes(), 0u);
}

TEST(BufferPool, ServesManyThreadsAtOnce) {
    BufferPool::Hold hold;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                // Sizes cycle through just over 1, 2 and 3 MiB with each thread starting at its
                // own offset, so threads compete for the same classes.
                const std::size_t bytes = MiB * (1 + (i + t) % 3) + std::size_t(i);
                auto buffer = BufferPool::take<unsigned char>(bytes);
                buffer[0] = static_cast<unsigned char>(t);
                buffer[bytes - 1] = static_cast<unsigned char>(i);
                // A buffer handed to two threads at once could show the other thread's number
                // here.
                EXPECT_EQ(buffer[0], t);
            }
        });
    // Once the threads are joined their buffers have been released, so the count below is settled.
    for (auto& thread : threads) thread.join();
    EXPECT_LE(BufferPool::keptBytes(), 3 * BufferPool::maxPerClass * 3 * MiB);
}

TEST(BufferPool, ImagesOfOneSizeShareTheirPixelsInTurnWhileHeld) {
    BufferPool::Hold hold;
    const float* first = nullptr;
    {
        const Image image(512, 512);
        first = image.data();
    }
    // Needs the first image to be gone already; the block above ends its life and returns its
    // pixels to the pool.
    const Image again = Image::uninitialized(Extent{0, 0, 512, 512});
    EXPECT_EQ(again.data(), first);
}
