#pragma once

#include "imaging/Image.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace lumivale {

// Storing an AI-denoised image failed: the folder could not be made or the file not written.
class DenoisedCacheError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The AI noise reduction's results on disk: one HEIF file per version of a photo file (path, size and
// modification time), in the app folder's "Denoised" folder, plus reduced copies (1/2, 1/4, 1/8) held
// in memory for quick previews. Photos are given by their file paths. Every function may be called from
// any thread; the memory cache has its own lock.
namespace DenoisedCache {

// The app folder followed by "Denoised". Not created here.
QString folder();

// The entry file for a photo file's path, size in bytes and modification time (seconds since 1970):
// in folder(), the 64-bit FNV-1a hash of "path|size|whole seconds" (UTF-8) in lower-case hexadecimal
// without leading zeros, with the extension "heic". Touches no file. A time that is not finite counts
// as 0; times beyond the 64-bit range are held to it.
QString entryURL(const QString& path, std::int64_t size, double modificationTime);

// The entry file of the photo file as it is now on disk: entryURL of its standardised absolute path and
// the size and modification time the file system reports (0 for each it cannot tell). Never fails.
QString url(const QString& photoPath);

// Writes the image, clamped to 0..1, as the photo's entry: 10-bit HEIF, Display P3, quality 0.92, in
// tiles (bands of rows, split in columns) read side by side, with its half-size copy as the file's
// thumbnail, replacing any earlier one (the file appears whole or not at all); then drops the photo's
// copies in memory and keeps the new half-size one. Throws DenoisedCacheError when the folder cannot be
// made or the file not written.
void store(Image image, const QString& photoPath);

// The photo's denoised image at exactly width x height pixels (stretched if the aspect differs), at the
// origin; none when the photo has no entry, it cannot be read, or the size is not positive. Requests of
// at most half the entry's width are answered from a reduced copy kept in memory (12 at most), made from
// the file's half-size thumbnail when it has one; larger ones from the full size, kept in memory for the
// photo read last.
std::optional<Image> image(const QString& photoPath, double width, double height);

// `wanted` of image(photoPath, width, height), at its place (the result's extent is wanted). At the
// entry's full size only the tiles of the file holding it are decoded, unless the full size is in memory
// already; they are not kept. None as for image(), or when wanted is empty or not all in the picture.
std::optional<Image> part(const QString& photoPath, double width, double height, const Extent& wanted);

// Reads the photo's half-size copy into memory, as image() keeps it, for a render soon to come; nothing
// when the photo has no entry. A render asking meanwhile waits for this read. Any thread.
void readAhead(const QString& photoPath);

// Deletes the photo's entry (a missing file is fine) and drops its reduced copies.
void remove(const QString& photoPath);

// Deletes the entry file at entryPath (as url gave it, for instance before the photo's file moved and its
// key changed) and drops its reduced copies; a missing file is fine.
void removeEntry(const QString& entryPath);

// After the photo file at oldPath (with the size and modification time recorded for it) moved to newPath:
// renames its entry to the one url(newPath) gives. An entry already under the new name is kept, and one
// that cannot move stays under its old name.
void follow(const QString& oldPath, std::int64_t size, const QDateTime& modified, const QString& newPath);

// Drops the copies of the photo's current entry from memory.
void evictScaled(const QString& photoPath);

// Which copy a request of ratio = requested width / entry width is answered from: 0 (the full size)
// above 0.5, else 1 (1/2) above 0.25, 2 (1/4) above 0.125, and 3 (1/8).
int levelFor(double ratio);

// The size of the photo's reduced copy of that level while it is held in memory; for tests and the curious.
std::optional<std::pair<int, int>> copySize(const QString& photoPath, int level);

// The most disk the entries may take before the least recently used ones nobody's recipe uses are deleted.
inline constexpr qint64 sizeCap = 20ll << 30;

struct SweepResult {
    int removed = 0;
    qint64 freedBytes = 0;
    qint64 keptBytes = 0;
};

// Tidies the entries' folder (folder(), or another for tests): deletes the entries outside `mapped` (every entry a catalog photo maps to, by its
// record's path, size and time or by its file as it is now) and temporary files left by writes that
// never finished (an hour old or more); then, while the rest take more than sizeCap bytes, deletes entries
// outside `inUse` (those of files some photo or virtual copy's recipe denoises), least recently read
// first. An entry in use is never deleted, nor one written or read within the last hour. Entries are compared by file name. Slow (lists the folder);
// run it off the UI thread, and only with a complete catalog.
SweepResult sweep(const QString& entries, const QSet<QString>& mapped, const QSet<QString>& inUse, qint64 sizeCap = DenoisedCache::sizeCap,
                  const QDateTime& now = QDateTime::currentDateTime());

} // namespace DenoisedCache
} // namespace lumivale
