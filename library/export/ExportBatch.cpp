#include "export/ExportBatch.h"

#include "imageio/ImageProperties.h"

#include <QFile>
#include <QRunnable>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace lumivale {

namespace {

std::int64_t machineMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? std::int64_t(pages) * size : std::int64_t(8) << 30;
}

std::int64_t pixelsOf(const ExportJob& job) {
    if (job.pixelCount > 0) return job.pixelCount;
    const QVariantMap properties = readImageProperties(job.source);
    const std::int64_t pixels = properties.value("PixelWidth").toLongLong() * properties.value("PixelHeight").toLongLong();
    return pixels > 0 ? pixels : 24'000'000;
}

} // namespace

std::int64_t ExportBatch::memoryEstimate(std::int64_t pixelCount) {
    // A float RGBA render is 16 bytes a pixel; the decode, the chain's working copies and the resize
    // keep about four of them alive at the peak.
    return pixelCount * 64 + (std::int64_t(64) << 20);
}

ExportBatch::ExportBatch(std::vector<ExportJob> jobs, Callback onOutcome, Limits limits)
    : jobs_(std::move(jobs)), onOutcome_(std::move(onOutcome)), limits_(limits) {
    if (limits_.parallel <= 0) limits_.parallel = std::max(1, QThread::idealThreadCount());
    // Each photo's render already uses every core, so more photos at once buy little time and cost their
    // whole memory: at most 2 GiB by default (one 24 MP photo at a time), less on a small machine.
    if (limits_.memoryBytes <= 0) limits_.memoryBytes = std::min(machineMemory() / 2, std::int64_t(2) << 30);
    pool_.setMaxThreadCount(std::max(1, std::min<int>(limits_.parallel, int(std::max<std::size_t>(1, jobs_.size())))));
}

ExportBatch::~ExportBatch() {
    stop();
    wait();
}

void ExportBatch::start() {
    const int workers = pool_.maxThreadCount();
    for (int i = 0; i < workers; ++i) pool_.start([this] { runWorker(); });
}

void ExportBatch::stop() {
    stop_ = true;
    memoryFreed_.notify_all();
}

void ExportBatch::abandon() {
    abandon_ = true;
    stop();
}

void ExportBatch::wait() {
    pool_.waitForDone();
}

void ExportBatch::runWorker() {
    for (;;) {
        if (stop_) return;
        const std::size_t index = next_++;
        if (index >= jobs_.size()) return;
        const ExportJob& job = jobs_[index];
        const std::int64_t need = memoryEstimate(pixelsOf(job));
        {
            std::unique_lock lock(memoryLock_);
            memoryFreed_.wait(lock, [&] {
                return stop_ || running_ == 0 || memoryInUse_ + need <= limits_.memoryBytes;
            });
            // The stop is read once more now that this photo would start.
            if (stop_) return;
            memoryInUse_ += need;
            ++running_;
        }
        ExportOutcome outcome;
        outcome.index = index;
        const Exporter::StopCheck abandoned = [this] { return abandon_.load(); };
        try {
            if (job.file) {
                Exporter::exportPhoto(job.source, job.recipe, job.settings, *job.file, &outcome.times, abandoned);
                outcome.path = job.file;
            } else {
                // A folder beside the originals may not exist yet; each photo tries to make it again.
                std::error_code failure;
                std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(job.folder).toStdString()), failure);
                if (failure) throw ExportWriteError(QString::fromStdString(failure.message()));
                outcome.path = Exporter::exportToFolder(job.source, job.recipe, job.settings, job.name, job.folder,
                                                        &outcome.times, abandoned);
            }
        } catch (const std::exception& e) {
            outcome.error = QString::fromStdString(e.what());
        } catch (...) {
            outcome.error = QStringLiteral("The photo couldn't be exported.");
        }
        {
            const std::lock_guard lock(memoryLock_);
            memoryInUse_ -= need;
            --running_;
        }
        memoryFreed_.notify_all();
        if (onOutcome_) onOutcome_(outcome);
    }
}

} // namespace lumivale
