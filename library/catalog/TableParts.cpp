// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "catalog/TableParts.h"

#include <algorithm>
#include <atomic>

namespace lumivale::TableParts {

namespace {
constexpr size_t runsPerConnection = 4;
} // namespace

std::vector<Part> covering(qint64 first, qint64 last, size_t connections) {
    // In unsigned arithmetic, where the span of any two 64-bit rowids fits.
    const quint64 span = quint64(last) - quint64(first);
    const quint64 width = span / (std::max<size_t>(connections, 1) * runsPerConnection) + 1;
    std::vector<Part> parts;
    for (quint64 start = 0;; start += width) {
        const quint64 end = span - start < width ? span : start + width - 1;
        parts.push_back({qint64(quint64(first) + start), qint64(quint64(first) + end)});
        if (end == span) return parts;
    }
}

void forEach(std::span<Database* const> connections, size_t count,
             const std::function<void(Database&, size_t)>& work) {
    std::atomic<size_t> next = 0;
    // Isolated: a thread waiting here must not take up unrelated work that may want the database.
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, connections.size(), 1),
            [&](const tbb::blocked_range<size_t>& range) {
                for (size_t c = range.begin(); c != range.end(); ++c)
                    for (size_t i = next++; i < count; i = next++)
                        work(*connections[c], i);
            },
            tbb::simple_partitioner());
    });
}

} // namespace lumivale::TableParts
