#pragma once

namespace lumivale {

// Background work yields to the UI thread. Left at the same priority, the program's own workers (the
// model's pools and the TBB threads they fan out to) fill every core and the UI thread waits its turn
// behind them for tens of milliseconds. Linux keeps a nice value per thread; the workers take a higher one.
namespace WorkerPriority {

// The nice value of worker threads (the UI thread keeps 0).
inline constexpr int workerNice = 10;

// Lowers the calling worker thread's priority, and that of every TBB worker that joins in its parallel
// work, once per thread; later calls on the same thread do nothing. Never call it on the UI thread.
void lowerThisThread();

} // namespace WorkerPriority
} // namespace lumivale
