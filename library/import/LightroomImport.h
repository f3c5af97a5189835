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

// Opens the catalog's outermost existing root folders in the library (scan, then root), applies the edits
// of the items whose files exist, and fills the catalog's collections (by name) with the library photos
// of their paths. A root on a macOS volume ("/Volumes/<Name>/...") is looked for where Linux mounts that
// volume (VolumePaths::mountedHere under mountParents), with the item paths under it.
LightroomImportReport importLightroom(Catalog& catalog, const LightroomCatalog& lightroom,
                                      const QStringList& mountParents = VolumePaths::mountParents());

// Applies the XMP saved with each photo's file (LightroomXMP::packet) to the photos of a collection, of a
// folder tree, or of the whole library; a virtual copy reads its file's XMP.
LightroomImportReport importXMPSidecars(Catalog& catalog, const std::optional<QString>& folder,
                                        const std::optional<QString>& collection = std::nullopt);

// Applies the edits (by photo path, as the library stores paths) to the library's photos of those paths,
// adding to report.
void applyLightroomEdits(Catalog& catalog, const QHash<QString, LightroomEdit>& edits, LightroomImportReport& report);

// The camera's as-shot white balance of a RAW photo (a virtual copy's file), or none when the file does
// not open as a RAW. Opens the file on the calling thread.
std::optional<LightroomXMP::AsShot> asShotWhiteBalance(const Photo& photo);

} // namespace lumivale
