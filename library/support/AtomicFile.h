#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace lumivale {

// Writes the whole file or nothing: the bytes go to a temporary file in the same folder, are flushed to
// disk and then renamed over the target, so a reader never sees a half-written file, even after a crash.
// Returns false (and leaves any existing file untouched) when any step fails; the reason goes to *error.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// A file written in pieces (a stream, or a descriptor that encoders may seek and read back) that appears
// under its name only once it is complete. The pieces go to an unnamed file in the destination's folder
// (O_TMPFILE), so a process killed half-way leaves nothing behind; where the file system cannot make
// one, to a hidden file that is removed on failure and on destruction. Not committed means discarded.
// One thread at a time.
class AtomicFile {
public:
    explicit AtomicFile(QString path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file in the folder of path(). False with the system's reason when the folder
    // cannot hold it.
    bool open(QString* error = nullptr);

    const QString& path() const { return path_; }
    // A buffered stream over the temporary file, for encoders that write forwards only; made on first use
    // (a second descriptor), null when it cannot be made.
    std::FILE* stream();
    // The temporary file's descriptor (read and write), for encoders that seek. Flush stream() first when
    // both are used.
    int descriptor() const { return fd_; }

    enum class Result { done, taken, failed };
    // When a commit reaches the disk: `now` flushes the file before naming it and its folder after;
    // `synced` leaves both to the caller, who has flushed the file (sync(), or its whole file system) and
    // calls syncFolder() once for a batch of files, so that small files do not each wait for the disk.
    enum class Durability { now, synced };

    // Flushes the file to disk and names it path(), replacing a file of that name.
    bool commit(QString* error = nullptr);
    // Flushes the file to disk and names it `path` only when nothing bears that name yet: `taken` then
    // leaves the temporary file open for another name. The file's path() becomes `path` when done.
    Result commitNew(const QString& path, QString* error = nullptr, Durability durability = Durability::now);
    // Flushes what was written, data and attributes, to disk.
    bool sync(QString* error = nullptr);
    // Flushes a folder's entries (new names) to disk. False with the system's reason when it cannot.
    static bool syncFolder(const QString& folder, QString* error = nullptr);
    // Drops the temporary file; what was written is gone.
    void discard();

private:
    bool flush(QString* error);
    void finish();

    QString path_;
    QString folder_;
    QString hiddenPath_; // empty for an unnamed file
    int fd_ = -1;
    std::FILE* stream_ = nullptr; // made by stream()
};

} // namespace lumivale
