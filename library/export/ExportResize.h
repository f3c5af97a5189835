#pragma once

#include <QSizeF>
#include <optional>
#include <vector>

#include <QString>

namespace lumivale {

// How an ExportResize limits the size.
enum class ResizeMode { longEdge, shortEdge, fit, megapixels, percent };

namespace ResizeModes {
const std::vector<ResizeMode>& all();
QString rawValue(ResizeMode mode);
std::optional<ResizeMode> fromRaw(const QString& raw);
QString label(ResizeMode mode);
} // namespace ResizeModes

// A size limit; each mode reads only its own fields.
struct ExportResize {
    ResizeMode mode = ResizeMode::longEdge;
    int edge = 2048;          // longEdge, shortEdge
    int width = 2048;         // fit; below 1 means no width limit
    int height = 2048;        // fit; below 1 means no height limit
    double megapixels = 12;   // megapixels
    double percent = 50;      // percent of each side

    // The whole-pixel size of a width x height image under the limit. Never enlarges: the size is first
    // floored (at least 1 x 1); a factor that is not finite, not above 0 or not below 1 leaves it as it is;
    // otherwise each side becomes max(1, floor(side x factor + 0.000001)). No limit gives the floored size.
    static QSizeF targetSize(const std::optional<ExportResize>& resize, double width, double height);

    bool operator==(const ExportResize&) const = default;
};

} // namespace lumivale
