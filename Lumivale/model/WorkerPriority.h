#pragma once

namespace lumivale {

// Background work yields to the UI thread. Left at the same priority, the program's own workers (the
// model's pools and the TBB threads they fan out to) fill every core and the UI thread waits its turn
// behind them for tens of milliseconds. Linux keeps a nice value per thread; the workers take a higher one.
namespace WorkerPriority {

// The nice value of worker threads (the UI thread keeps 0).
inline constexpr int workerNice = 10;
// The nice value of work done in advance, which must not take a core from work someone waits for: against
// the workers' 10 it gets about a fiftieth of a core they want, and any core they leave.
inline constexpr int aheadNice = 19;

// Lowers the calling worker thread's priority to at least `nice`, and that of every TBB worker that joins
// in its parallel work to workerNice. A thread never gets its priority back (that needs a privilege), so
// a call asking for less than the thread has does nothing. Never call it on the UI thread.
void lowerThisThread(int nice = workerNice);

} // namespace WorkerPriority
} // namespace lumivale
