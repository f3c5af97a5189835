#pragma once

#include "export/ExportError.h"
#include "export/ExportSettings.h"
#include "export/OutputMetadata.h"
#include "export/Watermark.h"
#include "imaging/Image.h"
#include "recipe/EditRecipe.h"

#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace lumivale::Exporter {

// Seconds spent in each step of one export, for measuring, and what the export had to make do with.
struct StepTimes {
    double open = 0;      // opening the source and its AI masks
    double render = 0;    // decode and full-resolution render
    double resize = 0;
    double sharpen = 0;
    double watermark = 0;
    double encode = 0;    // metadata, colour conversion, encoding and writing the file
    // The RAW data couldn't be read, so the picture saved inside the file was exported.
    bool fromSavedPicture = false;
};

// Asked between the steps of an export (before the render, after it, after resizing, sharpening and
// watermarking): true ends the export with ExportStopped, leaving nothing behind.
using StopCheck = std::function<bool()>;

// Renders one photo with its recipe at full size and writes it: resized, sharpened for output,
// watermarked, with the policy's metadata, in sRGB or Display P3, as the settings' format. The file is
// written into a temporary file beside the destination and named in one step at the end, so nothing
// half-written ever bears a name; an existing file at the destination is replaced only then.
// Throws ExportError (the destination is the original, the source cannot be opened or rendered),
// ExportWriteError with the system's reason, or ExportStopped. Any thread; several at once.
void exportPhoto(const QString& source, const EditRecipe& recipe, const ExportSettings& settings,
                 const QString& destination, StepTimes* times = nullptr, const StopCheck& stopped = {});

// The same into a folder under a base name, never replacing anything: the name destinationURL gives is
// claimed only when the file is complete, and when another writer took it in the meantime the next
// free number is claimed instead. Returns the path written.
QString exportToFolder(const QString& source, const EditRecipe& recipe, const ExportSettings& settings,
                       const QString& name, const QString& folder, StepTimes* times = nullptr,
                       const StopCheck& stopped = {});

// The file to write in the folder: the cleaned name ("photo" when nothing is left) with the format's
// extension, numbered -2, -3 ... while a file of that name exists or it is the original.
QString destinationURL(const QString& name, const QString& source, const QString& folder, ExportFormat format);

// The pixel size an export of a width x height source will have; (0, 0) when a side is below 1.
QSizeF outputSize(int width, int height, const EditRecipe& recipe, const ExportSettings& settings);

// Whether writing to the destination would replace the source or, for a virtual copy's path, its file.
bool isOriginal(const QString& destination, const QString& source);

// Whether both paths name the same file: equal paths without regard to case and Unicode composition,
// or the same file identity; for a file that does not exist yet, the same name (same rules) in the same
// folder (by identity, else by resolved path).
bool sameFile(const QString& a, const QString& b);

// A file's identity (device and inode, symbolic links followed), or none when it cannot be read.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const QString& path);

// The image scaled down with the Lanczos filter to exactly width x height at (0, 0), or unchanged when
// it already fits or the sizes are unusable.
Image downscale(const Image& image, double width, double height);

} // namespace lumivale::Exporter
