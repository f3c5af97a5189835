/*
 * Packs a folder tree into a new zip file with libzip, storing the files uncompressed. Entries are
 * only registered while the tree is walked; zip_close does the reading and writing, so the source
 * files must stay readable until it returns. A failure after the archive was opened discards it
 * and removes the output.
 */
#include "sharing/AlbumSharer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <zip.h>

namespace lumivale::AlbumSharer {

bool makeZip(const QString& folder, const QString& output) {
    if (!QFileInfo(folder).isDir()) return false;
    int error = 0;
    // ZIP_EXCL makes an existing output an error, so the removals below can't delete a file that
    // was there before the call.
    zip_t* archive = zip_open(QFile::encodeName(output).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) return false;
    const QDir root(folder);
    bool ok = true;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (ok && it.hasNext()) {
        const QString path = it.next();
        const QString name = root.relativeFilePath(path);
        if (name.startsWith(QLatin1Char('.'))) continue;
        const QByteArray entry = name.toUtf8();
        if (it.fileInfo().isDir()) {
            ok = zip_dir_add(archive, entry.constData(), ZIP_FL_ENC_UTF_8) >= 0;
            continue;
        }
        // Streamed from the file when the archive is written, never held in memory.
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
        if (!source) {
            ok = false;
            break;
        }
        const zip_int64_t index = zip_file_add(archive, entry.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes ownership of the source only when the add succeeds; after a
            // failure it must be freed here.
            zip_source_free(source);
            ok = false;
            break;
        }
        ok = zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0;
    }
    if (!ok) {
        zip_discard(archive);
        QFile::remove(output);
        return false;
    }
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be released.
        zip_discard(archive);
        QFile::remove(output);
        return false;
    }
    // libzip writes no file for an archive without entries, so an empty folder gives false.
    return QFileInfo::exists(output);
}

} // namespace lumivale::AlbumSharer
