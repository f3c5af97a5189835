#pragma once

#include "catalog/Photo.h"
#include "import/LightroomCatalog.h"
#include "import/LightroomImportReport.h"
#include "import/LightroomXMP.h"
#include "support/VolumePaths.h"

#include <QHash>
#include <optional>

namespace lumivale {

class Catalog;

// Bringing Lightroom's state into the library without replacing anything the user made here: marks fill
// only what is unset, keywords are only added, and a recipe is made only for a photo that has none. Each
// call blocks until done and may run on any thread but the UI thread; the library is written in batches
// of a few hundred photos, so an import that fails midway keeps what it wrote and a second run completes
// it. Database failures throw and end the import.

// A root folder of a Lightroom catalog and the folder that stands for it on this computer.
struct LightroomRootPlace {
    QString lightroomPath;       // as the catalog has it
    std::optional<QString> here; // none: not found, or skipped
    bool skipped = false;        // left out by the user: its photos are not looked for
    bool filesOnly = false;      // here is too wide to open whole: only the catalog's own files in it come
};

// A folder no catalog root opens whole: the file system's root, a folder right under it, a system folder,
// this user's home or a folder above it, or a folder drives are mounted in.
bool isTooWideToOpen(const QString& folder, const QString& home,
                     const QStringList& mountParents = VolumePaths::mountParents());

// Where the catalog's roots are here, in the catalog's order: each root's local form (VolumePaths::localPath:
// a Mac or Windows home under home, a Mac volume or another Windows drive where it is mounted), kept when
// a folder is there, and marked filesOnly when that folder is too wide to open. Reads the file system;
// call it off the UI thread.
std::vector<LightroomRootPlace> lightroomRootPlaces(const LightroomCatalog& lightroom, const QString& home,
                                                    const QStringList& mountParents = VolumePaths::mountParents());

// How many of the catalog's photos lie under each root (the deepest root that holds a photo's path), in
// the order of roots.
std::vector<qint64> lightroomRootPhotoCounts(const LightroomCatalog& lightroom,
                                             const std::vector<LightroomRootPlace>& roots);

// How many of the photos under roots[root] are found when folder stands for that root; inside, when given,
// receives how many more are found only under the root's own name in folder (folder is a parent of the
// root). Reads the file system; call it off the UI thread.
qint64 lightroomPhotosFoundIn(const LightroomCatalog& lightroom, const std::vector<LightroomRootPlace>& roots,
                              size_t root, const QString& folder, qint64* inside = nullptr);

// Opens the outermost of the roots' folders here in the library (scan, then root), adds the items' files
// under filesOnly roots one by one (no root is made for those), applies the edits of the items whose
// files exist, and fills the catalog's collections (by name) with the library photos of their paths. An
// item under a root is looked for under that root's folder here, then under the root's own name in it (a
// parent folder chosen for the root); an item under a root with none counts as missing, or as skipped
// when the user skipped it. Item files the library doesn't open are counted by kind. Paths match
// whatever the Unicode normalisation of their pieces, and photos keep their paths as they are on disk.
LightroomImportReport importLightroom(Catalog& catalog, const LightroomCatalog& lightroom,
                                      const std::vector<LightroomRootPlace>& roots);
// The same with the roots where lightroomRootPlaces finds them under the user's home folder.
LightroomImportReport importLightroom(Catalog& catalog, const LightroomCatalog& lightroom);

// Applies the XMP saved with each photo's file (LightroomXMP::packet) to the photos of a collection, of a
// folder tree, or of the whole library; a virtual copy reads its file's XMP.
LightroomImportReport importXMPSidecars(Catalog& catalog, const std::optional<QString>& folder,
                                        const std::optional<QString>& collection = std::nullopt);

// Applies the edits (by photo path, as the library stores paths) to the library's photos of those paths,
// adding to report. An edit marked as already applied (crs:AlreadyApplied, a file Lightroom exported with
// its edits in the pixels) gives its marks and keywords only: no recipe, and it counts as no edit at all.
// A custom white balance that needs the RAW's as-shot values and cannot have them counts as unsupported
// "custom white balance", and a value the recipe cannot hold under unheld. Settings that come to the
// default recipe, or differ from it only by Lightroom's disabled lens profile, give no recipe. A photo
// whose stored recipe is the one the edit gives counts as brought over before, not as edited here.
void applyLightroomEdits(Catalog& catalog, const QHash<QString, LightroomEdit>& edits, LightroomImportReport& report);

// The camera's as-shot white balance of a RAW photo (a virtual copy's file), or none when the file does
// not open as a RAW. Opens the file on the calling thread.
std::optional<LightroomXMP::AsShot> asShotWhiteBalance(const Photo& photo);

} // namespace lumivale
