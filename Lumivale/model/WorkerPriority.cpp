#include "model/WorkerPriority.h"

#include <tbb/task_scheduler_observer.h>

#include <sys/resource.h>

namespace lumivale::WorkerPriority {

namespace {

// On Linux, 0 names the calling thread, not the whole process.
void lowerCallingThread() {
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    if (getpriority(PRIO_PROCESS, 0) < workerNice) setpriority(PRIO_PROCESS, 0, workerNice);
}

// Watches the arena of the thread that made it: TBB workers lower their priority as they join its work.
class LowerJoiningWorkers final : public tbb::task_scheduler_observer {
public:
    LowerJoiningWorkers() { observe(true); }
    ~LowerJoiningWorkers() override { observe(false); }
    void on_scheduler_entry(bool isWorker) override {
        if (isWorker) lowerCallingThread();
    }
};

} // namespace

void lowerThisThread() {
    lowerCallingThread();
    thread_local LowerJoiningWorkers observer;
}

} // namespace lumivale::WorkerPriority
