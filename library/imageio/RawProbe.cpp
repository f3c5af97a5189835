/*
 * Decides whether a RAW file may be handed to LibRaw by letting a child process read it first and
 * remembering the outcome. allows() looks for a remembered verdict, otherwise has runProbe() spawn
 * the helper, wait with a deadline and turn its exit status into yes or no. runHelper() is the
 * child's side and runs the requested stage through RawFile. The verdict map is shared by threads
 * and used under one lock, which is not held while a probe runs.
 */
#include "imageio/RawProbe.h"

#include "imageio/RawFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lumivale::RawProbe {

namespace {

// Set in the child before it touches RawFile, so a check made there passes instead of spawning a
// further helper.
std::atomic<bool> inHelper{false};
std::atomic<long long> deadlineMs{60000};

// What the helper found for one file as it is on disk.
struct Verdict {
    int opened = -1; // -1 unknown, 0 refused, 1 read
    int unpacked = -1;
    int thumbnail = -1;
};

constexpr int maxVerdicts = 4096;

std::mutex& verdictLock() {
    static std::mutex lock;
    return lock;
}

QHash<QString, Verdict>& verdicts() {
    static QHash<QString, Verdict> map;
    return map;
}

// A file whose size or modification time changes gets a new key, so its old verdict no longer
// applies; the old entry stays until the map is cleared.
QString keyOf(const QFileInfo& info) {
    return info.absoluteFilePath() + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

// The helper beside the running program (an installed app), else the one this build made.
QString helperPath() {
    // Looked up once per process; an empty result is remembered too.
    static const QString path = [] {
        const QString beside = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")))
                                   .dir()
                                   .filePath(QStringLiteral("lumivale-rawprobe"));
        if (QFileInfo(beside).isExecutable()) return beside;
#ifdef LUMIVALE_RAW_PROBE_PATH
        const QString built = QStringLiteral(LUMIVALE_RAW_PROBE_PATH);
        if (QFileInfo(built).isExecutable()) return built;
#endif
        return QString();
    }();
    return path;
}

// Runs the helper; true when it exits with 0 within the deadline. A helper past its deadline is killed.
bool runProbe(const QString& path, Stage stage) {
    const QString helper = helperPath();
    if (helper.isEmpty()) return false;
    const QByteArray program = QFile::encodeName(helper);
    const QByteArray file = QFile::encodeName(path);
    const char* stageName = stage == Stage::open ? "open" : stage == Stage::unpack ? "unpack" : "thumbnail";
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(stageName),
                    const_cast<char*>(file.constData()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;

    const auto until = std::chrono::steady_clock::now() + deadline();
    // Polling starts at 0.5 ms and doubles up to 20 ms, so quick files answer fast and slow ones
    // cost few wake-ups.
    auto pause = std::chrono::microseconds(500);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A helper ended by a signal, such as a crash or its own alarm, has not exited normally
        // and counts as a failure.
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= until) {
            kill(pid, SIGKILL);
            // Waits for the killed child so that it does not stay behind as a zombie.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

} // namespace

void setDeadline(std::chrono::milliseconds d) {
    deadlineMs = std::max<long long>(1, d.count());
}

std::chrono::milliseconds deadline() {
    return std::chrono::milliseconds(deadlineMs.load());
}

void forgetVerdicts() {
    std::lock_guard lock(verdictLock());
    verdicts().clear();
}

bool allows(const QString& path, Stage stage) {
    if (inHelper) return true;
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    const QString key = keyOf(info);
    {
        std::lock_guard lock(verdictLock());
        const Verdict v = verdicts().value(key);
        if (v.opened == 0) return false;
        if (stage == Stage::open && v.opened == 1) return true;
        if (stage == Stage::unpack && v.unpacked >= 0) return v.unpacked == 1;
        if (stage == Stage::thumbnail && v.thumbnail >= 0) return v.thumbnail == 1;
    }
    // Probing holds no lock, so two threads asking about the same new file may both probe it. The
    // key was taken beforehand: if the file changes meanwhile, the verdict is stored under its
    // former state.
    const bool ok = runProbe(path, stage);
    std::lock_guard lock(verdictLock());
    if (verdicts().size() >= maxVerdicts) verdicts().clear();
    Verdict& v = verdicts()[key];
    if (stage == Stage::open) v.opened = ok ? 1 : 0;
    else {
        (stage == Stage::unpack ? v.unpacked : v.thumbnail) = ok ? 1 : 0;
        // Both later stages open the file first, so success proves that open works. Failure leaves
        // opened as it was, since it does not tell which step failed.
        if (ok) v.opened = 1;
    }
    return ok;
}

int runHelper(int argc, char** argv) {
    inHelper = true;
    // Never outlive the program that asked, nor the deadline, whatever LibRaw does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The division drops part seconds and the added one makes up for it: 60000 ms gives an alarm
    // after 61 s, later than the parent's default limit.
    alarm(unsigned(std::max<long long>(1, deadlineMs.load() / 1000 + 1)));
    if (argc != 3) return 2;
    const QString stage = QString::fromLatin1(argv[1]);
    const QString path = QFile::decodeName(argv[2]);
    if (stage != QLatin1String("open") && stage != QLatin1String("unpack") && stage != QLatin1String("thumbnail"))
        return 2;
    RawFile file;
    if (!file.open(path)) return 1;
    if (stage == QLatin1String("unpack") && !file.unpack()) return 1;
    if (stage == QLatin1String("thumbnail") && !file.unpackThumbnail()) return 1;
    return 0;
}

} // namespace lumivale::RawProbe
