/*
 * Runs real exports of small generated JPEGs into temporary folders and checks both what the
 * callback reports and what is left on disk. Each batch gets its jobs and callback up front, then
 * start() and wait(). The callback changes shared results under a mutex, and the test reads them
 * without it only once wait() has returned.
 */
#include "ExportFixtures.h"

#include "export/ExportBatch.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

using namespace lumivale;
using namespace lumivale::testing;

TEST(ExportBatch, StopsAfterThePhotoThatAskedAndLeavesNoTemporaryFile) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString source = dir.filePath("in.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(source, 64, 48));
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkdir(out));
    std::vector<ExportJob> jobs;
    for (int i = 0; i < 10; ++i) {
        ExportJob job;
        job.source = source;
        job.name = "photo";
        job.folder = out;
        jobs.push_back(job);
    }
    std::mutex lock;
    std::vector<ExportOutcome> outcomes;
    // The callback needs the batch, which does not exist until its constructor has taken the
    // callback. The lambda captures this pointer by reference, so it must be set before start().
    ExportBatch* self = nullptr;
    ExportBatch batch(std::move(jobs), [&](const ExportOutcome& o) {
        const std::lock_guard guard(lock);
        outcomes.push_back(o);
        if (outcomes.size() == 3) self->stop();
    }, ExportBatch::Limits{1, 0});
    self = &batch;
    batch.start();
    batch.wait();
    ASSERT_EQ(outcomes.size(), 3u);
    for (const ExportOutcome& o : outcomes) EXPECT_TRUE(o.path) << o.error.toStdString();
    // All ten jobs ask for "photo", so the second and third files get numbers. The listing is
    // sorted by name, where "-" comes before ".", and includes hidden entries, so a leftover
    // temporary file would fail the comparison.
    EXPECT_EQ(folderEntries(out), (QStringList{"photo-2.jpg", "photo-3.jpg", "photo.jpg"}));
}

TEST(ExportBatch, ParallelJobsShareAFolderWithoutReplacingAndReportFailures) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString source = dir.filePath("in.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(source, 64, 48));
    std::vector<ExportJob> jobs;
    for (int i = 0; i < 8; ++i) {
        ExportJob job;
        job.source = source;
        job.name = "same";
        job.folder = dir.path();
        jobs.push_back(job);
    }
    ExportJob bad;
    bad.source = dir.filePath("missing.jpg");
    bad.name = "bad";
    bad.folder = dir.path();
    jobs.push_back(bad);
    std::mutex lock;
    int written = 0;
    QStringList errors;
    ExportBatch batch(std::move(jobs), [&](const ExportOutcome& o) {
        const std::lock_guard guard(lock);
        if (o.path) ++written;
        else errors << o.error;
    }, ExportBatch::Limits{4, 0});
    batch.start();
    batch.wait();
    EXPECT_EQ(written, 8);
    EXPECT_EQ(errors, QStringList{"The original file couldn't be opened."});
    QStringList names = folderEntries(dir.path());
    names.removeAll("in.jpg");
    // Eight distinct names remain besides the source, which shares the folder. Had one export
    // replaced another, there would be fewer files than the eight successes counted.
    EXPECT_EQ(names.size(), 8);
    for (const QString& n : names) EXPECT_TRUE(n.startsWith("same")) << n.toStdString();
}

TEST(ExportBatch, MemoryEstimateGrowsWithThePicture) {
    EXPECT_GT(ExportBatch::memoryEstimate(24'000'000), ExportBatch::memoryEstimate(12'000'000));
    EXPECT_GT(ExportBatch::memoryEstimate(24'000'000), std::int64_t(24'000'000) * 16);
}
