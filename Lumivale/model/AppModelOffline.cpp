/*
 * Keeps track of which photo folders can't be reached and words the notice about them. A change of
 * volumes, or a direct call, recomputes the set of missing folders from the loaded photos; the
 * notice is then derived from that set and the visible photos each time it is asked for. Folders
 * that return also refresh the sidebar and start the analysis again.
 */
#include "model/AppModel.h"

#include "model/VolumeNames.h"
#include "model/VolumeWatch.h"

#include <QFileInfo>

namespace lumivale {

void AppModel::updateOfflineFolders() {
    // The connection list doubles as the flag that the watch is installed, so later calls don't
    // connect twice.
    if (volumeWatchConnections_.isEmpty()) {
        volumeWatch_->install();
        // A queued call, so a recomputation never runs inside the watcher's own callback.
        volumeWatchConnections_.append(connect(volumeWatch_.get(), &VolumeWatch::changed, this,
                                               &AppModel::updateOfflineFolders, Qt::QueuedConnection));
    }
    QSet<QString> distinct;
    // Many photos share a folder; each folder is checked for existence once.
    for (const Photo& photo : std::as_const(photos_)) distinct.insert(photo.folder);
    const QStringList folders(distinct.begin(), distinct.end());
    const std::vector<bool> present = existing(folders);
    QSet<QString> offline;
    for (qsizetype i = 0; i < folders.size(); ++i)
        if (!present[size_t(i)]) offline.insert(folders[i]);
    if (offline == offlineFolders_) return;
    // Taken before the stored set is replaced. With A and B offline before and B and C now, only A
    // came back.
    const QSet<QString> cameBack = QSet<QString>(offlineFolders_).subtract(offline);
    setOfflineFolders(offline);
    if (!cameBack.isEmpty()) {
        refreshSidebar();
        startAnalysis();
    }
}

std::optional<QString> AppModel::offlineNotice() const {
    if (offlineFolders_.isEmpty()) return std::nullopt;
    const std::vector<qsizetype>& visible = visibleCache().visible;
    if (visible.empty()) return std::nullopt;
    qsizetype offline = 0;
    // Adds one for each visible photo in an offline folder: 3 out of 10 reads "3 of these 10
    // photos are", while 10 out of 10 reads "These photos are".
    for (qsizetype i : visible) offline += offlineFolders_.contains(photos_[i].folder);
    if (offline == 0) return std::nullopt;
    const QString subject = offline == qsizetype(visible.size())
                                ? (offline == 1 ? QStringLiteral("This photo is") : QStringLiteral("These photos are"))
                                : QString::number(offline) + QStringLiteral(" of these ") +
                                      QString::number(qsizetype(visible.size())) + QStringLiteral(" photos are");
    return subject + u' ' + offlineReason(offlineFolders_) +
           QStringLiteral(". You're seeing saved thumbnails; reconnect it to open, edit or export them.");
}

QString AppModel::offlineReason(const QSet<QString>& folders) const { return offlineReason(folders, volumePrefixes_); }

QString AppModel::offlineReason(const QSet<QString>& folders, const QStringList& volumePrefixes) {
    QSet<QString> names;
    // Two folders on one card give one name. Folders without a volume name don't count here, so
    // they affect the wording only when no folder has one.
    for (const QString& folder : folders)
        if (auto name = VolumeNames::volumeName(folder, volumePrefixes)) names.insert(*name);
    if (names.size() == 1)
        return QStringLiteral("on the card or drive \u201C") + *names.begin() + QStringLiteral("\u201D, which isn't connected");
    if (names.size() > 1)
        return QStringLiteral("on ") + QString::number(names.size()) + QStringLiteral(" cards or drives that aren't connected");
    if (folders.size() == 1)
        return QStringLiteral("in the folder \u201C") + QFileInfo(*folders.begin()).fileName() +
               QStringLiteral("\u201D, which can't be found (moved, renamed, or on a drive that isn't connected)");
    return QStringLiteral("in folders that can't be found");
}

} // namespace lumivale
