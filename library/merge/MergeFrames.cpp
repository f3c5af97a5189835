#include "merge/MergeFrames.h"

#include "imaging/Warp.h"
#include "merge/MergeError.h"
#include "recipe/EditRecipe.h"
#include "render/PhotoSource.h"

#include <QFileInfo>

namespace lumivale::Merge {

std::vector<LoadedFrame> loadOriginals(const QStringList& paths) {
    std::vector<LoadedFrame> frames;
    frames.reserve(paths.size());
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        std::shared_ptr<PhotoSource> source = PhotoSource::open(path);
        if (!source) throw MergeError(MergeError::Case::cannotOpen, name);
        std::optional<Image> image = source->image(EditRecipe(), 1, 0);
        if (!image || image->isEmpty() || image->channels() != 4) throw MergeError(MergeError::Case::cannotOpen, name);
        frames.push_back({imaging::moveToOrigin(std::move(*image)), source->properties()});
    }
    return frames;
}

} // namespace lumivale::Merge
