#include "model/WorkerPriority.h"

#include <tbb/task_scheduler_observer.h>

#include <sys/resource.h>

namespace lumivale::WorkerPriority {

namespace {

// On Linux, 0 names the calling thread, not the whole process.
void lowerCallingThread(int nice) {
    thread_local int lowered = 0;
    if (nice <= lowered) return;
    lowered = nice;
    if (getpriority(PRIO_PROCESS, 0) < nice) setpriority(PRIO_PROCESS, 0, nice);
}

// Watches the arena of the thread that made it: TBB workers lower their priority as they join its work.
class LowerJoiningWorkers final : public tbb::task_scheduler_observer {
public:
    LowerJoiningWorkers() { observe(true); }
    ~LowerJoiningWorkers() override { observe(false); }
    void on_scheduler_entry(bool isWorker) override {
        if (isWorker) lowerCallingThread(workerNice);
    }
};

} // namespace

void lowerThisThread(int nice) {
    lowerCallingThread(nice);
    thread_local LowerJoiningWorkers observer;
}

} // namespace lumivale::WorkerPriority
