#include "merge/MergeFrames.h"

#include "imaging/Warp.h"
#include "merge/MergeError.h"
#include "recipe/EditRecipe.h"
#include "render/PhotoSource.h"

#include <QFileInfo>

// Qt's `emit` keyword macro collides with a TBB function of that name; keep it out of TBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

namespace lumivale::Merge {

std::vector<LoadedFrame> loadOriginals(const QStringList& paths) {
    // The files decode side by side (opening a RAW file waits on its probe); failures are reported in
    // order, the first one winning, and nothing decoded is kept then.
    std::vector<std::optional<LoadedFrame>> decoded(paths.size());
    tbb::parallel_for(0, int(paths.size()), [&](int i) {
        std::shared_ptr<PhotoSource> source = PhotoSource::open(paths[i]);
        if (!source) return;
        std::optional<Image> image = source->image(EditRecipe(), 1, 0);
        if (!image || image->isEmpty() || image->channels() != 4) return;
        decoded[i] = LoadedFrame{imaging::moveToOrigin(std::move(*image)), source->properties()};
    });
    std::vector<LoadedFrame> frames;
    frames.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!decoded[i]) throw MergeError(MergeError::Case::cannotOpen, QFileInfo(paths[i]).fileName());
        frames.push_back(std::move(*decoded[i]));
        decoded[i].reset();
    }
    return frames;
}

} // namespace lumivale::Merge
