#pragma once

#include "export/ExportResize.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace lumivale {

// The file type an export writes.
enum class ExportFormat { jpeg, heic, tiff, png, png16 };
// Which metadata of the original reaches the written file.
enum class ExportMetadata { all, noLocation, none };
enum class OutputSharpening { off, standard, high };
enum class WatermarkPlace { bottomRight, bottomLeft, center };

// Every case in declaration order (the order pickers show), its raw value (the case name, as stored and
// coded) and the text the export sheet shows. fromRaw gives none for any other text.
namespace ExportFormats {
const std::vector<ExportFormat>& all();
QString rawValue(ExportFormat format);
std::optional<ExportFormat> fromRaw(const QString& raw);
QString label(ExportFormat format);
// "jpg", "heic", "tif", "png" (both PNG depths), without the dot.
QString fileExtension(ExportFormat format);
// Whether the quality setting applies: JPEG and HEIC only.
bool hasQuality(ExportFormat format);
} // namespace ExportFormats

namespace ExportMetadatas {
const std::vector<ExportMetadata>& all();
QString rawValue(ExportMetadata metadata);
std::optional<ExportMetadata> fromRaw(const QString& raw);
QString label(ExportMetadata metadata);
} // namespace ExportMetadatas

namespace OutputSharpenings {
const std::vector<OutputSharpening>& all();
QString rawValue(OutputSharpening sharpening);
std::optional<OutputSharpening> fromRaw(const QString& raw);
QString label(OutputSharpening sharpening);
} // namespace OutputSharpenings

namespace WatermarkPlaces {
const std::vector<WatermarkPlace>& all();
QString rawValue(WatermarkPlace place);
std::optional<WatermarkPlace> fromRaw(const QString& raw);
QString label(WatermarkPlace place);
} // namespace WatermarkPlaces

// The whole description of one export. Callers start from the defaults and change what they need.
struct ExportSettings {
    ExportFormat format = ExportFormat::jpeg;
    double quality = 0.9;                 // JPEG and HEIC, used clamped to 0.05..1
    std::optional<int> longEdge;          // stands for a long-edge resize when resize is none; used above 0
    std::optional<ExportResize> resize;   // none: full size
    std::optional<int> resolution;        // pixels per inch written into the file; used above 0, at most 9999
    bool wideColor = false;               // Display P3 instead of sRGB
    ExportMetadata metadata = ExportMetadata::all;
    OutputSharpening sharpening = OutputSharpening::off;
    QString suffix = QStringLiteral("-edit"); // naming of the older scheme: carried, never read here
    QString rename;
    QString watermark;                    // text; blank means none
    WatermarkPlace watermarkPlace = WatermarkPlace::bottomRight;
    double watermarkOpacity = 0.7;        // used clamped to 0.05..1
    double watermarkSize = 2.2;           // percent of the long side, used clamped to 0.5..10
    QString watermarkImage;               // logo file path; empty means none

    // resize when set; else a long-edge resize of longEdge when that is above 0; else none.
    std::optional<ExportResize> effectiveResize() const;

    // The JSON form: every field under its name in field order, enumerations as raw values; longEdge,
    // resize and resolution left out when none.
    QByteArray toJSON() const;
    // Strict reading: every key is required except longEdge, resize and resolution (missing or null
    // give none); a missing key, a value of the wrong type or an unknown raw value throws
    // std::invalid_argument, no field falls back to its default. Other keys are ignored.
    static ExportSettings fromJSON(const QByteArray& json);

    bool operator==(const ExportSettings&) const = default;
};

} // namespace lumivale
