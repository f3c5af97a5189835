// The merge job: an HDR or a panorama made from the target photos, then shown and focused.
#include "catalog/FolderPaths.h"
#include "merge/HDRMerge.h"
#include "merge/PanoramaMerge.h"
#include "model/AppModel.h"

#include <QFileInfo>

namespace lumivale {

AppModel::MergeResult AppModel::mergeTask(const QStringList& paths, bool panorama) {
    if (panorama) return {Merge::mergePanorama(paths), std::nullopt};
    Merge::HDRResult result = Merge::mergeHDR(paths);
    return {result.path, result.recipe};
}

void AppModel::mergeSelection(bool panorama) {
    QList<Photo> photos;
    for (const QList<Photo> targeted = targetPhotos(); const Photo& photo : targeted)
        if (!photo.isVirtualCopy()) photos.append(photo);
    if (photos.size() < 2 || merging_ || !catalog_) return;
    flushUnsaved();
    QStringList paths;
    for (const Photo& photo : photos) paths.append(photo.url());
    const QString count = QString::number(photos.size());
    setMerging(panorama ? QStringLiteral("Stitching %1 photos into a panorama\u2026").arg(count)
                        : QStringLiteral("Merging %1 photos into one HDR photo\u2026").arg(count));

    inBackground(userPool_, [merge = merge_, paths, panorama] { return merge(paths, panorama); },
                 [this](Outcome<MergeResult> outcome) {
                     setMerging(std::nullopt);
                     if (!outcome.ok()) {
                         setErrorMessage(outcome.error);
                         return;
                     }
                     const MergeResult result = *outcome.value;
                     const QString written = standardizedPath(result.path);
                     // The new file's own folder: an HDR is written beside its middle frame, which need not
                     // share the first photo's folder. The scan stays off the UI thread.
                     const QString folder = standardizedPath(QFileInfo(written).absolutePath());
                     auto catalog = catalog_;
                     inBackground(
                         userPool_,
                         [catalog, folder, written, recipe = result.recipe] {
                             try {
                                 const PhotosAndRecipes scanned = catalog->scanFolder(folder);
                                 for (const Photo& photo : scanned.photos) {
                                     if (photo.path != written) continue;
                                     if (recipe && !recipe->isDefault()) catalog->saveRecipe(*recipe, photo.id);
                                     break;
                                 }
                             } catch (const std::exception&) {
                                 // The file exists all the same; the folder's own scan lists it.
                             }
                             return true;
                         },
                         [this, written, folder](Outcome<bool>) { finishMerge(written, folder); });
                 });
}

void AppModel::finishMerge(const QString& written, const QString& scannedFolder) {
    pendingSelectionPath_ = written;
    openFolder(scope_.isFolder() ? scope_.value : scannedFolder);
}

} // namespace lumivale
