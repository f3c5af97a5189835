/*
 * Chooses a free name beside the source photo and writes the merged TIFF there. outputURL only
 * proposes a name from what is on disk at that moment; writeTIFF settles it when it commits,
 * stepping through nextOutputURL while the name turns out to be taken.
 */
#include "merge/MergeOutput.h"

#include "export/OutputMetadata.h"
#include "imageio/TiffCodec.h"
#include "merge/MergeError.h"
#include "support/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace lumivale::Merge {

QString outputURL(const QString& sourcePath, const QString& suffix) {
    const QFileInfo source(sourcePath);
    const QDir folder = source.dir();
    const QString name = source.completeBaseName() + QLatin1Char('-') + suffix;
    QString candidate = folder.filePath(name + QStringLiteral(".tif"));
    // exists() follows links and is false for a dangling one, so the link itself is tested too.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = folder.filePath(name + QLatin1Char('-') + QString::number(n) + QStringLiteral(".tif"));
    return candidate;
}

QString nextOutputURL(const QString& path) {
    const QFileInfo info(path);
    static const QRegularExpression numbered(QStringLiteral("^(.*)-(\\d+)$"));
    const QString base = info.completeBaseName();
    const auto match = numbered.match(base);
    bool ok = false;
    // A digit run too long for qlonglong leaves ok false and is treated as part of the name.
    const qlonglong n = match.hasMatch() ? match.captured(2).toLongLong(&ok) : 0;
    // Counting starts at 2, so "P-9" gives "P-10", but "P-1" is an ordinary name and gives
    // "P-1-2".
    const QString next = ok && n >= 2 ? match.captured(1) + QLatin1Char('-') + QString::number(n + 1)
                                      : base + QStringLiteral("-2");
    return info.dir().filePath(next + QStringLiteral(".tif"));
}

QString writeTIFF(const Image& image, const QVariantMap& properties, const QString& path) {
    AtomicFile file(path);
    QString reason;
    if (!file.open(&reason)) throw MergeWriteError(reason);
    TiffCodec::WriteOptions options;
    options.space = ColorProfile::OutputSpace::displayP3;
    options.properties = Exporter::outputProperties(properties, ExportMetadata::all);
    options.alpha = true;
    if (!TiffCodec::write(file.descriptor(), image, options, &reason)) throw MergeWriteError(reason);
    QString target = path;
    // A name can be taken between choosing it and claiming it; nothing is ever replaced.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        // A retry changes only the target name; the TIFF already written is not encoded again.
        switch (file.commitNew(target, &reason)) {
        case AtomicFile::Result::done: return target;
        case AtomicFile::Result::failed: throw MergeWriteError(reason);
        case AtomicFile::Result::taken: target = nextOutputURL(target); break;
        }
    }
    throw MergeWriteError(QStringLiteral("No free file name was found beside the photo."));
}

} // namespace lumivale::Merge
