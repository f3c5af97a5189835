#pragma once

#include "imaging/Image.h"
#include "recipe/EditRecipe.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace lumivale::Merge {

// A frame of a bracket with its exposure level in stops (larger is brighter).
struct ExposedFrame {
    Image image;
    double level = 0;
};

struct FusedImage {
    Image image;   // at the darkest frame's exposure, extent starting at (0, 0)
    double offset; // stops from the darkest frame to the middle one
};

struct HDRResult {
    QString path;
    EditRecipe recipe;
};

// The EXIF exposure level log2(t × ISO / 100 / max(0.01, N²)); FNumber defaults to 8 and ISO to 100. None
// without a positive ExposureTime, and none when the level is not finite (a camera that writes ISO 0).
std::optional<double> exposureValue(const QVariantMap& properties);

// The measured exposure level: log2 of the mean luminance (Rec.709 weights), at least log2(0.00001).
double meanBrightness(const Image& image);

// The levels a bracket is fused with: the EXIF levels when every frame has one and they take at least two
// values in quarter stops, else every frame's measured level.
std::vector<double> chooseLevels(const std::vector<QVariantMap>& properties, const std::vector<Image>& images);

// Fuses the frames at the darkest one's exposure: each brighter frame is scaled to it, aligned to it when
// `align`, and blended over what is there wherever it is not close to clipping. Throws tooFew for fewer
// than two frames and differentSizes when a frame differs from the darkest by 2 pixels or more. The frames
// are consumed, each dropped once blended.
FusedImage fuse(std::vector<ExposedFrame> frames, bool align);

// The sorted position of the named frame: the input index at sorted position n / 2 under a stable sort
// of the levels.
int namedFrameIndex(const std::vector<double>& levels);

// The recipe proposed for a fusion: the default with exposure = offset in 0.05 EV steps, within 0..5.
EditRecipe mergedRecipe(double offset);

// Merges a bracket (at least two files, the user's order) into a TIFF beside the middle frame, named
// after it with "-HDR". Throws MergeError, or MergeWriteError from the writer. Runs on the calling thread.
HDRResult mergeHDR(const QStringList& paths);

} // namespace lumivale::Merge
