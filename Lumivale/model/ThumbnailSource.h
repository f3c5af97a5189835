#pragma once

#include "catalog/Photo.h"
#include "imaging/Image.h"
#include "recipe/EditRecipe.h"

#include <QImage>
#include <optional>

namespace lumivale {

// Where the model's thumbnails come from: renders of edited photos and the stored thumbnail files, as
// 8-bit images. Every member may run on any thread.
class ThumbnailSource {
public:
    virtual ~ThumbnailSource();

    // The photo rendered with recipe, stored as its edited file; none when it cannot be opened or rendered.
    virtual std::optional<QImage> render(const Photo& photo, const EditRecipe& recipe) = 0;
    // The edited file, else the plain file, else a plain thumbnail made from the photo; none when unreadable.
    virtual std::optional<QImage> stored(const Photo& photo) = 0;
    // Whether the edited rendering is on disk.
    virtual bool hasEdited(const Photo& photo) = 0;
    // Removes the edited rendering from disk, so the next start renders the photo again. A source without
    // files has nothing to remove.
    virtual void removeEdited(const Photo& photo);
    // Whether a RAW photo's RAW data looks readable (else it shows the picture saved inside the file). A
    // source that cannot tell says yes.
    virtual bool rawDataReadable(const Photo& photo);
};

// The thumbnail files and the renderer.
class ThumbnailerSource : public ThumbnailSource {
public:
    std::optional<QImage> render(const Photo& photo, const EditRecipe& recipe) override;
    std::optional<QImage> stored(const Photo& photo) override;
    bool hasEdited(const Photo& photo) override;
    void removeEdited(const Photo& photo) override;
    bool rawDataReadable(const Photo& photo) override;

    // The working-space picture as 8-bit sRGB; none for an empty one.
    static std::optional<QImage> toImage(const std::optional<Image>& picture);
};

} // namespace lumivale
