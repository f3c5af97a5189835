/*
 * Makes files appear under their names only once they are complete. writeFileAtomically() leaves
 * the work to QSaveFile, while AtomicFile goes from open() through writes by stream() or
 * descriptor() to commit() or commitNew(). Its state is fd_ and hiddenPath_: with fd_ open, an
 * empty hiddenPath_ means the file has no name yet, and a filled one is a folder entry still to be
 * renamed or unlinked. A failed commit ends in discard(), but a taken name keeps the file open.
 */
#include "support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivale {

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    // A short write counts as a failure too, and the target is replaced only inside commit(), the
    // last of the three steps.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

namespace {

QString systemReason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

void setError(QString* error, int code) {
    if (error) *error = systemReason(code);
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString hiddenName(const QString& folder) {
    // Sixteen hex digits padded with zeros: the number 255 gives ".lumivale-00000000000000ff.tmp".
    return QDir(folder).filePath(QStringLiteral(".lumivale-%1.tmp")
                                     .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
}

QByteArray descriptorPath(int fd) {
    return QByteArray("/proc/self/fd/") + QByteArray::number(fd);
}

} // namespace

bool AtomicFile::syncFolder(const QString& folder, QString* error) {
    // O_DIRECTORY refuses anything but a folder, and a read-only descriptor is enough for fsync().
    const int dir = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        setError(error, errno);
        return false;
    }
    const bool synced = ::fsync(dir) == 0;
    if (!synced) setError(error, errno);
    ::close(dir);
    return synced;
}

AtomicFile::AtomicFile(QString path) : path_(std::move(path)) {
    folder_ = QFileInfo(path_).absolutePath();
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(QString* error) {
    // Reopening drops an earlier temporary file, so fd_ is -1 and hiddenPath_ empty from here on.
    discard();
    const QByteArray folder = native(folder_);
    // An unnamed file needs /proc to be named later without privileges.
    if (::access("/proc/self/fd", X_OK) == 0)
        fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR || code == EACCES || code == EROFS || code == ENOSPC) {
            setError(error, code);
            return false;
        }
        // Reached, for instance, with EOPNOTSUPP from a file system without O_TMPFILE. O_EXCL
        // turns a name clash into EEXIST, which draws another random name; a different error ends
        // the loop.
        for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
            hiddenPath_ = hiddenName(folder_);
            fd_ = ::open(native(hiddenPath_).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
        if (fd_ < 0) {
            setError(error, errno);
            hiddenPath_.clear();
            return false;
        }
    }
    return true;
}

std::FILE* AtomicFile::stream() {
    if (stream_ || fd_ < 0) return stream_;
    // The duplicate shares its file offset with fd_, and closing the stream closes only the
    // duplicate, so fd_ stays usable and is closed separately.
    const int streamFd = ::dup(fd_);
    stream_ = streamFd >= 0 ? ::fdopen(streamFd, "wb") : nullptr;
    if (!stream_ && streamFd >= 0) ::close(streamFd);
    return stream_;
}

bool AtomicFile::flush(QString* error) {
    if (fd_ < 0) {
        if (error) *error = QStringLiteral("The file is not open.");
        return false;
    }
    // The stream's buffer must reach the kernel before fsync() can cover it. ferror() also reports
    // a write that failed earlier, when errno may be zero; EIO then stands in.
    if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) {
        setError(error, errno ? errno : EIO);
        return false;
    }
    if (::fsync(fd_) != 0) {
        setError(error, errno ? errno : EIO);
        return false;
    }
    return true;
}

bool AtomicFile::sync(QString* error) {
    return flush(error);
}

bool AtomicFile::commit(QString* error) {
    if (!flush(error)) {
        discard();
        return false;
    }
    const QByteArray target = native(path_);
    if (hiddenPath_.isEmpty()) {
        // An unnamed file cannot be renamed over a name: give it a hidden one first.
        for (int attempt = 0; attempt < 16 && hiddenPath_.isEmpty(); ++attempt) {
            const QString name = hiddenName(folder_);
            // The /proc entry is a symbolic link to the open file; AT_SYMLINK_FOLLOW links that
            // file rather than the entry itself.
            if (::linkat(AT_FDCWD, descriptorPath(fd_).constData(), AT_FDCWD, native(name).constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                hiddenPath_ = name;
            else if (errno != EEXIST) break;
        }
        if (hiddenPath_.isEmpty()) {
            setError(error, errno);
            discard();
            return false;
        }
    }
    // Both names lie in one folder, so the rename stays within a file system and replaces the
    // target in one step.
    if (::rename(native(hiddenPath_).constData(), target.constData()) != 0) {
        setError(error, errno);
        discard();
        return false;
    }
    // The hidden name no longer exists, and forgetting it keeps a later discard() from trying to
    // unlink it.
    hiddenPath_.clear();
    finish();
    // Best effort: a crash after the rename still finds the new name on disk.
    syncFolder(folder_);
    return true;
}

AtomicFile::Result AtomicFile::commitNew(const QString& path, QString* error, Durability durability) {
    if (durability == Durability::now && !flush(error)) {
        discard();
        return Result::failed;
    }
    const QByteArray target = native(path);
    int result;
    if (hiddenPath_.isEmpty()) {
        // linkat never replaces: an existing name fails with EEXIST.
        result = ::linkat(AT_FDCWD, descriptorPath(fd_).constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW);
    } else {
        result = ::renameat2(AT_FDCWD, native(hiddenPath_).constData(), AT_FDCWD, target.constData(),
                             RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // File systems without the flag: a hard link claims the name without replacing it.
            result = ::link(native(hiddenPath_).constData(), target.constData());
            // After the link the file bears both names, so the hidden one is removed.
            if (result == 0) ::unlink(native(hiddenPath_).constData());
        }
        if (result == 0) hiddenPath_.clear();
    }
    if (result != 0) {
        const int code = errno;
        // Neither fd_ nor hiddenPath_ is touched and *error is not set, so the caller can call
        // again with another name.
        if (code == EEXIST) return Result::taken;
        setError(error, code);
        discard();
        return Result::failed;
    }
    path_ = path;
    finish();
    // Best effort: a crash after the rename still finds the new name on disk.
    if (durability == Durability::now) syncFolder(folder_);
    return Result::done;
}

// Closing the stream writes out what it still buffers. hiddenPath_ is left alone: the commits
// clear it beforehand, and discard() needs it afterwards to unlink the file.
void AtomicFile::finish() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Harmless to repeat: with nothing open and no hidden name it does nothing. An unnamed file
// disappears when its last descriptor closes.
void AtomicFile::discard() {
    finish();
    if (!hiddenPath_.isEmpty()) ::unlink(native(hiddenPath_).constData());
    hiddenPath_.clear();
}

} // namespace lumivale
