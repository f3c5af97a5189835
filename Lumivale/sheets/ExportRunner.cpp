#include "sheets/ExportRunner.h"

#include <thread>

namespace lumivale {

namespace {

class BatchRunner : public ExportRunner {
public:
    BatchRunner(std::vector<ExportJob> jobs, OnOutcome onOutcome, OnFinished onFinished)
        : batch_(std::move(jobs), std::move(onOutcome)), onFinished_(std::move(onFinished)) {}

    ~BatchRunner() override {
        batch_.stop();
        if (waiter_.joinable()) waiter_.join();
    }

    void start() override {
        batch_.start();
        // The batch tells each outcome but not its end: a waiter does, after the last worker is done.
        waiter_ = std::thread([this] {
            batch_.wait();
            if (onFinished_) onFinished_();
        });
    }

    void stop() override { batch_.stop(); }

private:
    ExportBatch batch_;
    OnFinished onFinished_;
    std::thread waiter_;
};

} // namespace

ExportRunner::Factory ExportRunner::batch() {
    return [](std::vector<ExportJob> jobs, OnOutcome onOutcome, OnFinished onFinished) -> std::unique_ptr<ExportRunner> {
        return std::make_unique<BatchRunner>(std::move(jobs), std::move(onOutcome), std::move(onFinished));
    };
}

} // namespace lumivale
