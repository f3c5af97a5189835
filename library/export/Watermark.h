#pragma once

#include "export/ExportSettings.h"
#include "imaging/Image.h"

#include <QPointF>
#include <optional>

namespace lumivale::Exporter {

// The sizes a watermark on a width x height image is made with.
struct WatermarkMetrics {
    double longSide = 0;
    double sizePercent = 0; // watermarkSize held to 0.5..10
    double margin = 0;      // 2.5 % of the long side
    double opacity = 0;     // watermarkOpacity held to 0.05..1
    double fontSize = 0;    // sizePercent of the long side, at least 6
};

// None when either side is 8 pixels or less (no watermark then).
std::optional<WatermarkMetrics> watermarkMetrics(int width, int height, const ExportSettings& settings);

// The top-left corner (rows going down) of a w x h mark placed on the image's extent: the bottom
// places sit `margin` in from the bottom edge and their side; the centre is the image's centre.
QPointF markPosition(const Extent& image, double w, double h, WatermarkPlace place, double margin);

// The factor a logo of that size is scaled by: six font sizes wide, but never taller than half the image.
double logoScale(double logoWidth, double logoHeight, double imageHeight, const WatermarkMetrics& metrics);

// The text's line box as white on transparent (premultiplied RGBA), in Inter Medium (DejaVu Sans where
// Inter is missing) at `fontSize` pixels, drawn `scale` times as large. Needs a QGuiApplication. Empty
// for empty text.
Image textImage(const QString& text, double fontSize, double scale = 1);
// The width of that line box before scaling.
double textWidth(const QString& text, double fontSize);

// Stamps the settings' logo (tried first) or text onto the image: faded by the opacity, the text white
// over a soft black halo of 0.6 times its opacity. The image unchanged when there is nothing to stamp,
// the image is 8 pixels or less on a side, or the logo cannot be read and there is no text. Never fails.
// Text needs a QGuiApplication; any thread.
Image addWatermark(const Image& image, const ExportSettings& settings);

// All four channels multiplied by the opacity.
Image withOpacity(const Image& image, double opacity);

} // namespace lumivale::Exporter
