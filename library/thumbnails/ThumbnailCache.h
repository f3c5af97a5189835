#pragma once

#include "catalog/Photo.h"
#include "imaging/Image.h"
#include "recipe/EditRecipe.h"

#include <QString>
#include <optional>

// The on-disk JPEG thumbnail cache: small pictures of photos (at most 480 pixels on the long side,
// upright, quality 0.8), a plain one taken straight from the original and an edited one rendered from the
// photo's recipe. File names carry the photo's id and the original's modification time, so a changed
// original or another virtual copy never finds a stale file. Thumbnails are working-space images.
// Every function may run on any thread; two writers of one file replace each other's result, and a file
// is always written whole (a reader never finds half a JPEG).
namespace lumivale::Thumbnailer {

// The folder of the thumbnail files: the user's cache folder for the app followed by "thumbs". Made
// (with its parents) on first use; a failure to make it is ignored. setFolder replaces it for later calls.
QString folder();
void setFolder(const QString& path);

// The cache file of a photo: the photo's id, "-", the modification time of its file in whole seconds since
// 1970 (the fraction dropped), "-e" for the edited rendering, ".jpg". An id that could name anything but a
// file in the folder (a path separator, dots, other unusual characters) is replaced by a fixed hash of it.
QString fileURL(const Photo& photo, bool edited);

// The edited file's picture, else the plain file's, else a plain thumbnail decoded from the original
// (which may come from a preview embedded in the file), stored as the plain file. None when the original
// cannot be read either. An unreadable cache file counts as missing.
std::optional<Image> cachedThumbnail(const Photo& photo);

// Whether the edited file exists.
bool hasEditedThumbnail(const Photo& photo);
// Removes the edited file, so the photo's next thumbnail is rendered from its recipe.
void removeEditedThumbnail(const Photo& photo);

// Renders the photo with its recipe (the AI masks it needs found first; at most 960 pixels on the long side,
// then reduced to 480), stores it as the edited file and returns it, as the 8-bit sRGB picture the file
// holds. An unedited recipe removes the edited file and gives cachedThumbnail. None when the original
// cannot be opened or rendered.
std::optional<Image> makeThumbnail(const Photo& photo, const EditRecipe& recipe);

} // namespace lumivale::Thumbnailer
