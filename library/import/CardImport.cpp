/*
 * Lists the photos under a card or folder, groups them by day, and copies them to a destination
 * and an optional backup. Listing, day counts and the run all start from the same folder walk, and
 * the day keys that days() returns are the ones a plan's day filter is matched against. A run
 * makes its target folders, sorts and filters the photos, hands them one by one to a CardCopier,
 * and tallies the outcomes once finish() has returned. Nothing is kept between calls.
 */
#include "import/CardImport.h"

#include "catalog/FolderWalk.h"
#include "import/CardCopier.h"
#include "import/CardImportError.h"
#include "import/MountTable.h"
#include "support/BaseName.h"
#include "support/CodePointOrder.h"
#include "support/PathProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace lumivale::CardImport {

namespace {

// The card's photos in shooting order: time ascending, then the name by code points, stable.
std::vector<FolderWalk::FileEntry> shootingOrder(const QString& source) {
    auto entries = FolderWalk::photoFiles(source);
    // Stability matters when two subfolders hold the same file name with the same time: those
    // entries keep the order of the walk.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const qint64 ta = a.modified.toMSecsSinceEpoch(), tb = b.modified.toMSecsSinceEpoch();
        if (ta != tb) return ta < tb;
        return codePointLess(a.fileName, b.fileName);
    });
    return entries;
}

// Makes the folder and every missing folder above it; an existing folder is fine.
void makeFolder(const QString& path) {
    QByteArray native = QFile::encodeName(QDir::cleanPath(path));
    if (native.isEmpty()) throw CardImportError(std::strerror(ENOENT));
    // Each '/' after the first character, and the end of the text, closes one prefix to make:
    // "/a/b" gives "/a", then "/a/b". Starting at 1 keeps the leading '/' from yielding an empty
    // prefix.
    for (qsizetype at = 1; at <= native.size(); ++at) {
        if (at < native.size() && native[at] != '/') continue;
        const QByteArray part = native.left(at);
        if (::mkdir(part.constData(), 0777) == 0 || errno == EEXIST) continue;
        throw CardImportError(std::strerror(errno));
    }
    // EEXIST is also what mkdir answers for a plain file of that name, so the final path must
    // still prove to be a folder.
    struct stat info;
    if (::stat(native.constData(), &info) != 0) throw CardImportError(std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) throw CardImportError(std::strerror(ENOTDIR));
}

} // namespace

std::shared_ptr<const VolumeList> systemVolumes() {
    return std::make_shared<MountTable>();
}

// The check shares ownership of the list, so one still blocked after the timeout keeps it alive.
// No answer counts as no card.
QStringList cardVolumes(const std::shared_ptr<const VolumeList>& volumes, int timeoutMs) {
    if (!volumes) return {};
    const QStringList mounts = volumes->volumes();
    QStringList probes;
    // One probe per mount, in the same order, so that answers[i] belongs to mounts[i].
    for (const QString& mount : mounts) probes << QDir(mount).filePath(QStringLiteral("DCIM"));
    // A dead mount can block a look for minutes: its answer is simply not waited for.
    const auto answers =
        PathProbe::checkApart(probes, timeoutMs, [volumes](const QString& path) { return volumes->exists(path); });
    QStringList cards;
    for (qsizetype i = 0; i < mounts.size(); ++i)
        if (answers[size_t(i)].value_or(false)) cards << mounts[i];
    return cards;
}

QStringList files(const QString& source) {
    QStringList paths;
    for (const auto& entry : shootingOrder(source)) paths << entry.path;
    return paths;
}

QString dayKey(const QDateTime& modified) {
    if (!modified.isValid()) return distantPastKey;
    const QDate day = modified.toLocalTime().date();
    if (!day.isValid() || day.year() < 1) return distantPastKey;
    // Zero padding makes text order equal date order, which days() relies on when it sorts; the
    // distant past key therefore comes last there.
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString dayKey(const QString& file) {
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0) return distantPastKey;
    // Nanoseconds are cut to milliseconds: 12 s and 345678901 ns become 12345 ms.
    return dayKey(QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000,
                                                 Qt::UTC));
}

std::vector<ShootDay> days(const QString& source) {
    QHash<QString, qint64> counts;
    for (const auto& entry : FolderWalk::photoFiles(source)) ++counts[dayKey(entry.modified)];
    std::vector<ShootDay> list;
    list.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) list.push_back({it.key(), it.value()});
    std::sort(list.begin(), list.end(), [](const ShootDay& a, const ShootDay& b) { return a.day > b.day; });
    return list;
}

CardImportResult run(const CardImportPlan& plan, const Progress& progress, const CardCopyOptions& options) {
    makeFolder(plan.destination);
    if (plan.backup) makeFolder(*plan.backup);

    std::vector<FolderWalk::FileEntry> work = shootingOrder(plan.source);
    if (plan.days) {
        // A set that is present but empty removes every photo, unlike an absent one, which keeps
        // them all.
        std::erase_if(work, [&](const FolderWalk::FileEntry& entry) { return !plan.days->contains(dayKey(entry.modified)); });
    }
    const qint64 total = qint64(work.size());
    // The prefix becomes part of every name: nothing in it may hide the file or leave the folder.
    const QString prefix = cleanBaseName(plan.renamePrefix);

    QStringList folders{plan.destination};
    if (plan.backup) folders << *plan.backup;
    CardCopier copier(folders, total, options);
    qint64 handled = 0;
    for (; handled < total; ++handled) {
        // After a stop, handled is the number of files given to the copier, which bounds the tally
        // below.
        if (progress && !progress(handled, total)) break;
        const FolderWalk::FileEntry& entry = work[size_t(handled)];
        QString name = entry.fileName;
        if (!prefix.isEmpty()) {
            const QString extension = QFileInfo(entry.fileName).suffix();
            // Numbers follow the position in the filtered shooting order: with the cleaned prefix
            // "Trip", the third photo "IMG_9.CR2" becomes "Trip-0003.CR2". Beyond 9999 the number
            // simply grows wider.
            name = prefix + u'-' + QString::number(handled + 1).rightJustified(4, u'0') + u'.' + extension;
        }
        copier.copy(handled, entry.path, name);
    }
    // A stop still lets the copies under way reach their names.
    copier.finish();

    CardImportResult result;
    QSet<QString> failedNames;
    for (qint64 i = 0; i < handled; ++i) {
        const QString& fileName = work[size_t(i)].fileName;
        for (int f = 0; f < folders.size(); ++f) {
            if (copier.outcome(i, f) == CardCopier::Outcome::failed) {
                result.failed << fileName;
                failedNames.insert(fileName);
            }
        }
        // Only the destination, folder 0, decides copied or skipped. A photo copied there whose
        // backup failed counts as copied and is also listed in failed.
        if (copier.outcome(i, 0) == CardCopier::Outcome::copied) ++result.copied;
        else if (!failedNames.contains(fileName)) ++result.skipped;
    }
    // Also reached after a stop; the answer is ignored here.
    if (progress) progress(total, total);
    return result;
}

} // namespace lumivale::CardImport
