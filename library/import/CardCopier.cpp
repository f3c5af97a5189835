#include "import/CardCopier.h"

#include "support/AtomicFile.h"

#include <QFile>
#include <QSet>
#include <xxhash.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivale {

namespace {

// Large enough that each system call moves a lot, small enough to stay in the cache while it is hashed.
constexpr qint64 blockBytes = 1 << 20;
// A batch is flushed as one: many small files share a journal commit; large ones do not wait long.
constexpr size_t batchFiles = 256;
constexpr qint64 batchBytes = qint64(64) << 20;
// The highest "-k" tried for a free name.
constexpr int highestNumber = 99999;
// A companion is a small text file; anything larger is not one.
constexpr qint64 companionBytes = qint64(64) << 20;

using Clock = std::chrono::steady_clock;

class Stopwatch {
public:
    // Adds the time since the last lap (or the start) to `into`.
    void lap(double& into) {
        const auto now = Clock::now();
        into += std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }

private:
    Clock::time_point last_ = Clock::now();
};

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reading leaves the card's access times alone where the system lets us.
int openForReading(const QString& path) {
    const QByteArray name = native(path);
    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

ssize_t readAt(int fd, char* into, qint64 bytes, qint64 offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, into, size_t(bytes), off_t(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool writeAll(int fd, const char* data, qint64 bytes) {
    while (bytes > 0) {
        const ssize_t put = ::write(fd, data, size_t(bytes));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        bytes -= put;
    }
    return true;
}

class Hasher {
public:
    Hasher() : state_(XXH3_createState()) {
        if (state_) XXH3_128bits_reset(state_);
    }
    ~Hasher() { XXH3_freeState(state_); }
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;
    bool valid() const { return state_ != nullptr; }
    void add(const char* data, qint64 bytes) { XXH3_128bits_update(state_, data, size_t(bytes)); }
    XXH128_hash_t digest() const { return XXH3_128bits_digest(state_); }

private:
    XXH3_state_t* state_;
};

struct Fingerprint {
    qint64 size = 0;
    XXH128_hash_t hash{};
    bool operator==(const Fingerprint& other) const {
        return size == other.size && XXH128_isEqual(hash, other.hash);
    }
};

// Size and hash of everything the descriptor holds from its start; none when it cannot be read.
std::optional<Fingerprint> fingerprint(int fd, std::vector<char>& buffer) {
    Hasher hasher;
    if (!hasher.valid()) return std::nullopt;
    qint64 offset = 0;
    for (;;) {
        const ssize_t got = readAt(fd, buffer.data(), qint64(buffer.size()), offset);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        hasher.add(buffer.data(), got);
        offset += got;
    }
    return Fingerprint{offset, hasher.digest()};
}

std::optional<Fingerprint> fingerprint(const QString& path, std::vector<char>& buffer) {
    const int fd = openForReading(path);
    if (fd < 0) return std::nullopt;
    auto print = fingerprint(fd, buffer);
    ::close(fd);
    return print;
}

struct NameParts {
    QString base;
    QString extension; // without the dot; empty when there is none
};

NameParts split(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) return {name, {}};
    return {name.left(dot), name.mid(dot + 1)};
}

// k = 1 is the name itself; then base-2.ext, base-3.ext ...
QString numberedName(const NameParts& parts, int k) {
    QString name = k == 1 ? parts.base : parts.base + u'-' + QString::number(k);
    if (!parts.extension.isEmpty()) name += u'.' + parts.extension;
    return name;
}

QString inFolder(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// One temporary file on its way to a name.
struct Job {
    std::unique_ptr<AtomicFile> file;
    int folder = 0;
    qint64 fileIndex = 0;
    QString name;     // free when it was chosen
    NameParts parts;  // of the photo's wanted name, for another number when the name is taken meanwhile
    Fingerprint print;
    int photo = -1;   // a companion: the index of its photo's job in the batch
    QString finalName;
    bool ok = true;

    void fail() {
        if (file) file->discard();
        ok = false;
    }
};

using Batch = std::vector<Job>;

} // namespace

struct CardCopier::State {
    QStringList folders;
    std::vector<int> aliasOf; // the earlier folder that is the same folder, or -1
    CardCopyOptions options;
    CardCopyTimes copyTimes, checkTimes;
    std::vector<Outcome> outcomes; // by file * folders + folder
    std::vector<char> buffer = std::vector<char>(size_t(blockBytes));      // the copying thread's
    std::vector<char> checkBuffer = std::vector<char>(size_t(blockBytes)); // the checking thread's

    Batch batch; // being filled by the copying thread
    qint64 bytesInBatch = 0;
    // Lower-cased names given to copies that may not be on disk yet, per folder: a name met again waits for
    // them, so that its existence test sees the truth.
    std::vector<QSet<QString>> pendingNames;

    std::mutex lock; // guards inbox, busy and closing
    std::condition_variable changed;
    std::optional<Batch> inbox;
    bool busy = false;
    bool closing = false;
    std::thread checker;

    Outcome& outcome(qint64 file, int folder) { return outcomes[size_t(file * folders.size() + folder)]; }

    void submit();
    void drain();
    void checkerLoop();
    void check(Batch& work);
    std::optional<QString> freeName(int folder, const QString& name, const struct stat& source, int sourceFd,
                                    std::optional<Fingerprint>& sourcePrint, bool& there);
    void copyCompanions(const QString& source, int folder, const QString& photoName, int photoJob);
};

CardCopier::CardCopier(QStringList folders, qint64 fileCount, const CardCopyOptions& options)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.folders = std::move(folders);
    s.options = options;
    s.outcomes.assign(size_t(std::max<qint64>(0, fileCount) * s.folders.size()), Outcome::untouched);
    s.pendingNames.resize(size_t(s.folders.size()));
    // A second folder that is the first (the same path, a link to it, a bind mount) gets no second copy.
    std::vector<std::pair<dev_t, ino_t>> identities;
    for (const QString& folder : s.folders) {
        struct stat info;
        int alias = -1;
        if (::stat(native(folder).constData(), &info) == 0) {
            for (size_t i = 0; i < identities.size() && alias < 0; ++i)
                if (identities[i] == std::pair(info.st_dev, info.st_ino)) alias = int(i);
            identities.emplace_back(info.st_dev, info.st_ino);
        } else {
            identities.emplace_back(dev_t(-1), ino_t(identities.size()));
        }
        s.aliasOf.push_back(alias);
    }
    s.checker = std::thread([&s] { s.checkerLoop(); });
}

CardCopier::~CardCopier() {
    State& s = *state_;
    s.drain();
    {
        std::lock_guard guard(s.lock);
        s.closing = true;
    }
    s.changed.notify_all();
    s.checker.join();
}

void CardCopier::State::submit() {
    if (batch.empty()) return;
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return !inbox && !busy; });
    inbox = std::move(batch);
    batch.clear();
    bytesInBatch = 0;
    guard.unlock();
    changed.notify_all();
}

void CardCopier::State::drain() {
    submit();
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return !inbox && !busy; });
    for (auto& names : pendingNames) names.clear();
}

void CardCopier::State::checkerLoop() {
    for (;;) {
        Batch work;
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return inbox.has_value() || closing; });
            if (!inbox) return;
            work = std::move(*inbox);
            inbox.reset();
            busy = true;
        }
        check(work);
        work.clear(); // closes the files; what was not named is gone
        {
            std::lock_guard guard(lock);
            busy = false;
        }
        changed.notify_all();
    }
}

void CardCopier::State::check(Batch& work) {
    Stopwatch watch;
    // One flush of each file system for the whole batch: a flush per file would cost each small file a
    // journal commit and a drive cache flush of its own.
    for (int folder = 0; folder < int(folders.size()); ++folder) {
        auto first = std::find_if(work.begin(), work.end(), [&](const Job& job) { return job.ok && job.folder == folder; });
        if (first == work.end()) continue;
        if (::syncfs(first->file->descriptor()) == 0) continue;
        for (Job& job : work)
            if (job.folder == folder) job.fail();
    }
    watch.lap(checkTimes.flush);

    if (options.readBack) {
        // The bytes should come from the drive, not from what the system still holds of the write; asking
        // for every file of the batch at once lets the drive read them side by side.
        for (const Job& job : work)
            if (job.ok) ::posix_fadvise(job.file->descriptor(), 0, 0, POSIX_FADV_DONTNEED);
        for (const Job& job : work) {
            if (!job.ok) continue;
            if (options.beforeReadBack) options.beforeReadBack(job.file->descriptor());
            ::posix_fadvise(job.file->descriptor(), 0, 0, POSIX_FADV_WILLNEED);
        }
        for (Job& job : work) {
            if (!job.ok) continue;
            const auto print = fingerprint(job.file->descriptor(), checkBuffer);
            if (!print || !(*print == job.print)) job.fail();
        }
        watch.lap(checkTimes.readBack);
    }

    QSet<int> touched;
    for (Job& job : work) {
        if (!job.ok) continue;
        const QString& folder = folders[job.folder];
        if (job.photo >= 0) {
            // A companion follows its photo's final name, and never replaces one already there.
            const Job& photo = work[size_t(job.photo)];
            if (!photo.ok) {
                job.fail();
                continue;
            }
            const QString name = split(photo.finalName).base + QStringLiteral(".xmp");
            if (job.file->commitNew(inFolder(folder, name), nullptr, AtomicFile::Durability::synced) ==
                AtomicFile::Result::done) {
                job.finalName = name;
                touched.insert(job.folder);
            } else {
                job.fail();
            }
            continue;
        }
        // A name taken since it was chosen takes the next free number.
        QString name = job.name;
        for (int k = 2;; ++k) {
            const auto result =
                job.file->commitNew(inFolder(folder, name), nullptr, AtomicFile::Durability::synced);
            if (result == AtomicFile::Result::done) {
                job.finalName = name;
                touched.insert(job.folder);
                break;
            }
            if (result == AtomicFile::Result::failed || k > highestNumber) {
                job.fail();
                break;
            }
            name = numberedName(job.parts, k);
        }
    }
    for (int folder : touched) {
        if (AtomicFile::syncFolder(folders[folder])) continue;
        // The names may not survive a crash: take them back rather than promise them.
        for (Job& job : work) {
            if (job.folder != folder || !job.ok || job.finalName.isEmpty()) continue;
            ::unlink(native(inFolder(folders[folder], job.finalName)).constData());
            job.ok = false;
        }
    }
    for (const Job& job : work)
        if (job.photo < 0) outcome(job.fileIndex, job.folder) = job.ok ? Outcome::copied : Outcome::failed;
    watch.lap(checkTimes.name);
}

std::optional<QString> CardCopier::State::freeName(int folder, const QString& name, const struct stat& source,
                                                   int sourceFd, std::optional<Fingerprint>& sourcePrint,
                                                   bool& there) {
    there = false;
    const NameParts parts = split(name);
    for (int k = 1; k <= highestNumber; ++k) {
        const QString candidate = numberedName(parts, k);
        if (pendingNames[size_t(folder)].contains(candidate.toLower())) drain();
        struct stat existing;
        if (::lstat(native(inFolder(folders[folder], candidate)).constData(), &existing) != 0) {
            if (errno == ENOENT) return candidate;
            return std::nullopt;
        }
        if (!S_ISREG(existing.st_mode) || existing.st_size != source.st_size) continue;
        // The same name, size and time is the same photo; with another time only the same bytes are.
        if (sameTime(existing.st_mtim, source.st_mtim)) {
            there = true;
            return std::nullopt;
        }
        if (!sourcePrint) {
            sourcePrint = fingerprint(sourceFd, buffer);
            if (!sourcePrint) return std::nullopt;
        }
        const auto print = fingerprint(inFolder(folders[folder], candidate), buffer);
        if (print && *print == *sourcePrint) {
            there = true;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void CardCopier::copy(qint64 file, const QString& source, const QString& name) {
    State& s = *state_;
    const int count = int(s.folders.size());
    Stopwatch watch;

    const int sourceFd = openForReading(source);
    struct stat info;
    if (sourceFd < 0 || ::fstat(sourceFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (sourceFd >= 0) ::close(sourceFd);
        for (int f = 0; f < count; ++f)
            if (s.aliasOf[size_t(f)] < 0) s.outcome(file, f) = Outcome::failed;
        return;
    }
    ::posix_fadvise(sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Where the photo goes in each folder: a free name, already there, or nowhere.
    std::vector<std::unique_ptr<AtomicFile>> targets(static_cast<size_t>(count));
    std::vector<QString> names(static_cast<size_t>(count));
    std::optional<Fingerprint> sourcePrint;
    int open = 0;
    for (int f = 0; f < count; ++f) {
        if (s.aliasOf[size_t(f)] >= 0) continue;
        bool there = false;
        const auto free = s.freeName(f, name, info, sourceFd, sourcePrint, there);
        if (there) {
            s.outcome(file, f) = Outcome::there;
            continue;
        }
        auto target = free ? std::make_unique<AtomicFile>(inFolder(s.folders[f], *free)) : nullptr;
        if (!target || !target->open()) {
            s.outcome(file, f) = Outcome::failed;
            continue;
        }
        names[size_t(f)] = *free;
        targets[size_t(f)] = std::move(target);
        ++open;
    }
    if (open == 0) {
        ::close(sourceFd);
        return;
    }

    // Read once, hash as the bytes pass, write to every folder.
    Hasher hasher;
    bool sound = hasher.valid();
    qint64 offset = 0;
    while (sound) {
        const ssize_t got = readAt(sourceFd, s.buffer.data(), blockBytes, offset);
        watch.lap(s.copyTimes.read);
        if (got < 0) sound = false;
        if (got <= 0) break;
        hasher.add(s.buffer.data(), got);
        watch.lap(s.copyTimes.hash);
        for (int f = 0; f < count; ++f) {
            auto& target = targets[size_t(f)];
            if (target && !writeAll(target->descriptor(), s.buffer.data(), got)) {
                target.reset();
                s.outcome(file, f) = Outcome::failed;
            }
        }
        watch.lap(s.copyTimes.write);
        offset += got;
    }
    // A file that changed while it was read is not copied: what was read may be half old, half new.
    struct stat after;
    if (::fstat(sourceFd, &after) != 0 || after.st_size != info.st_size || !sameTime(after.st_mtim, info.st_mtim) ||
        offset != info.st_size)
        sound = false;
    ::close(sourceFd);

    const Fingerprint print{offset, sound ? hasher.digest() : XXH128_hash_t{}};
    const timespec times[2] = {info.st_atim, info.st_mtim};
    for (int f = 0; f < count; ++f) {
        auto& target = targets[size_t(f)];
        if (!target) continue;
        // The card's time travels with the photo: day keys and the library's dates read it.
        if (!sound || ::futimens(target->descriptor(), times) != 0) {
            target.reset();
            s.outcome(file, f) = Outcome::failed;
            continue;
        }
        // Start writing a large file now, so the checking thread's flush waits less; small ones go together
        // with that flush.
        if (offset >= blockBytes) ::sync_file_range(target->descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE);
        Job job;
        job.file = std::move(target);
        job.folder = f;
        job.fileIndex = file;
        job.name = names[size_t(f)];
        job.parts = split(name);
        job.print = print;
        s.pendingNames[size_t(f)].insert(job.name.toLower());
        s.pendingNames[size_t(f)].insert(name.toLower());
        s.batch.push_back(std::move(job));
        s.bytesInBatch += offset;
        s.copyCompanions(source, f, names[size_t(f)], int(s.batch.size()) - 1);
    }
    watch.lap(s.copyTimes.write);
    if (s.batch.size() >= batchFiles || s.bytesInBatch >= batchBytes) s.submit();
}

void CardCopier::State::copyCompanions(const QString& source, int folder, const QString& photoName, int photoJob) {
    const QString sourceBase = split(source).base;
    const QString name = split(photoName).base + QStringLiteral(".xmp");
    std::optional<std::pair<dev_t, ino_t>> copied;
    for (const char* extension : {"xmp", "XMP"}) {
        const QString companion = sourceBase + u'.' + QLatin1String(extension);
        struct stat info;
        // Two spellings of one file on a disk that ignores case are one companion.
        if (::lstat(native(companion).constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (copied && *copied == std::pair(info.st_dev, info.st_ino)) continue;
        if (pendingNames[size_t(folder)].contains(name.toLower())) continue;
        struct stat existing;
        if (::lstat(native(inFolder(folders[folder], name)).constData(), &existing) == 0 || errno != ENOENT) continue;
        if (info.st_size > companionBytes) continue;

        const int fd = openForReading(companion);
        if (fd < 0) continue;
        auto target = std::make_unique<AtomicFile>(inFolder(folders[folder], name));
        Hasher hasher;
        qint64 offset = 0;
        bool sound = hasher.valid() && target->open();
        while (sound) {
            const ssize_t got = readAt(fd, buffer.data(), blockBytes, offset);
            if (got < 0) sound = false;
            if (got <= 0) break;
            hasher.add(buffer.data(), got);
            sound = writeAll(target->descriptor(), buffer.data(), got);
            offset += got;
        }
        struct stat after;
        sound = sound && ::fstat(fd, &after) == 0 && after.st_size == offset;
        const timespec times[2] = {after.st_atim, after.st_mtim};
        sound = sound && ::futimens(target->descriptor(), times) == 0;
        ::close(fd);
        // A companion that cannot be copied is left behind without a word.
        if (!sound) continue;
        Job job;
        job.file = std::move(target);
        job.folder = folder;
        job.name = name;
        job.print = {offset, hasher.digest()};
        job.photo = photoJob;
        pendingNames[size_t(folder)].insert(name.toLower());
        batch.push_back(std::move(job));
        copied = std::pair(info.st_dev, info.st_ino);
    }
}

void CardCopier::finish() {
    state_->drain();
    if (state_->options.times) {
        CardCopyTimes& times = *state_->options.times;
        times.read += state_->copyTimes.read;
        times.hash += state_->copyTimes.hash;
        times.write += state_->copyTimes.write;
        times.flush += state_->checkTimes.flush;
        times.readBack += state_->checkTimes.readBack;
        times.name += state_->checkTimes.name;
        state_->copyTimes = {};
        state_->checkTimes = {};
    }
}

CardCopier::Outcome CardCopier::outcome(qint64 file, int folder) const {
    State& s = *state_;
    const int alias = s.aliasOf[size_t(folder)];
    if (alias < 0) return s.outcome(file, folder);
    // The same folder a second time: what reached it the first time is there.
    switch (s.outcome(file, alias)) {
    case Outcome::copied:
    case Outcome::there: return Outcome::there;
    case Outcome::failed: return Outcome::failed;
    case Outcome::untouched: return Outcome::untouched;
    }
    return Outcome::untouched;
}

} // namespace lumivale
