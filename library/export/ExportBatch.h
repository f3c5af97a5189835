#pragma once

#include "export/Exporter.h"

#include <QString>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumivale {

// One photo of a batch: the original, its recipe and settings, and where it goes: a file chosen by the
// user (replaced if it exists) or a base name in a folder (never replacing anything).
struct ExportJob {
    QString source;
    EditRecipe recipe;
    ExportSettings settings;
    QString name;                    // with folder
    QString folder;
    std::optional<QString> file;     // an explicit destination instead of name and folder
    std::int64_t pixelCount = 0;     // the source's pixels when known (read from the file otherwise)
};

// What became of one job: the file written, or the error's text.
struct ExportOutcome {
    std::size_t index = 0;
    std::optional<QString> path;
    QString error;
    Exporter::StepTimes times;
};

// Exports many photos at once on a thread pool of its own (a job's folder is made when missing): as many at a time as there are cores and as
// the memory budget allows, judged from each source's pixel count. stop() is read before each photo
// starts; photos already started finish and report. Each outcome goes to the callback on the worker
// thread that produced it, in no particular order.
class ExportBatch {
public:
    using Callback = std::function<void(const ExportOutcome&)>;

    struct Limits {
        int parallel = 0;                 // 0: one per core
        std::int64_t memoryBytes = 0;     // 0: 2 GiB, or half the machine's memory if less
    };

    ExportBatch(std::vector<ExportJob> jobs, Callback onOutcome, Limits limits);
    ExportBatch(std::vector<ExportJob> jobs, Callback onOutcome) : ExportBatch(std::move(jobs), std::move(onOutcome), Limits()) {}
    ~ExportBatch(); // stops and waits
    ExportBatch(const ExportBatch&) = delete;
    ExportBatch& operator=(const ExportBatch&) = delete;

    void start();
    // No further photo starts; those under way finish.
    void stop();
    // As stop(), and the photos under way end at their next step too, each reporting ExportStopped's
    // text and leaving no file.
    void abandon();
    // Blocks until every started photo has finished.
    void wait();
    bool stopped() const { return stop_.load(); }

    // The working memory one export of a source of that many pixels is reckoned to need at its peak.
    static std::int64_t memoryEstimate(std::int64_t pixelCount);

private:
    void runWorker();

    std::vector<ExportJob> jobs_;
    Callback onOutcome_;
    Limits limits_;
    QThreadPool pool_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> abandon_{false};
    std::atomic<std::size_t> next_{0};

    // Memory reckoned to be in use by the photos being exported; a photo waits until its share fits or
    // nothing else runs.
    std::mutex memoryLock_;
    std::condition_variable memoryFreed_;
    std::int64_t memoryInUse_ = 0;
    int running_ = 0;
};

} // namespace lumivale
