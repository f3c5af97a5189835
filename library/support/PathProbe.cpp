/*
 * Runs file checks on detached threads and hands back whatever answers have arrived by the
 * deadline. Caller and threads share ownership of one block of results, so a thread still stuck in
 * its check after the caller has left writes to live memory. Slots start empty, and both sides
 * touch them under the lock.
 */
#include "support/PathProbe.h"

#include <QFileInfo>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace lumivale::PathProbe {

namespace {

// Shared by the caller and the probe thread, which may outlive the call.
struct Answers {
    std::mutex lock; // guards results and done
    std::condition_variable finished;
    std::vector<std::optional<bool>> results;
    bool done = false;
    qsizetype waiting = 0; // checks still running
};

} // namespace

bool exists(const QString& path) { return QFileInfo::exists(path); }

std::vector<std::optional<bool>> check(const QStringList& paths, int timeoutMs, const Check& check) {
    if (paths.isEmpty()) return {};
    auto answers = std::make_shared<Answers>();
    answers->results.resize(size_t(paths.size()));
    std::thread([answers, paths, check] {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            // The check runs outside the lock: a hanging check that held it would keep the caller
            // from returning at its deadline.
            const bool found = check(paths[i]);
            std::lock_guard guard(answers->lock);
            answers->results[size_t(i)] = found;
        }
        std::lock_guard guard(answers->lock);
        answers->done = true;
        answers->finished.notify_all();
    }).detach();
    std::unique_lock guard(answers->lock);
    // A negative timeout counts as zero, and the predicate also covers a thread that finished
    // before the wait began.
    answers->finished.wait_for(guard, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] { return answers->done; });
    return answers->results;
}

std::vector<std::optional<bool>> checkApart(const QStringList& paths, int timeoutMs, const Check& check) {
    if (paths.isEmpty()) return {};
    auto answers = std::make_shared<Answers>();
    answers->results.resize(size_t(paths.size()));
    // Set before the first thread starts, since each one counts it down; the last to finish wakes
    // the caller.
    answers->waiting = paths.size();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        std::thread([answers, path = paths[i], i, check] {
            const bool found = check(path);
            std::lock_guard guard(answers->lock);
            answers->results[size_t(i)] = found;
            if (--answers->waiting == 0) answers->finished.notify_all();
        }).detach();
    }
    std::unique_lock guard(answers->lock);
    answers->finished.wait_for(guard, std::chrono::milliseconds(std::max(0, timeoutMs)),
                               [&] { return answers->waiting == 0; });
    return answers->results;
}

} // namespace lumivale::PathProbe
