#pragma once

#include "imaging/Homography.h"
#include "imaging/Image.h"
#include "merge/MergeAlignment.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace lumivale::Merge {

// Grey values 0..255, row-major, row 0 at the top.
struct GreyGrid {
    int width = 0;
    int height = 0;
    std::vector<float> values;
};

// The bitmap's grey (Rec.709 weights) resampled smoothly to `width` pixels wide and
// max(8, height × width / bitmap width) high. None for an empty bitmap or a width below 1.
std::optional<GreyGrid> greyPixels(const Bitmap& bitmap, int width);

// Where the current proxy lies in the previous one: a homography carrying the current proxy's points into
// the previous proxy's. A correlation search over horizontal offsets of at least a tenth of the width and
// small vertical ones, refined on larger grids and then by registration of the overlap. None when no
// placement correlates well enough.
std::optional<Homography> findOverlap(const Bitmap& current, const Bitmap& previous);

// The part of the image (extent starting at (0, 0)) without a transparent border, found on a copy at most
// 240 pixels on its longer side; the whole extent when its border is opaque.
Extent cropToContent(const Image& image);

// Joins the frames, in order, into one panorama in the plane of the middle frame, seams feathered, cut to
// its content and starting at (0, 0). Throws tooFew, failed (a frame without a proxy, or a canvas beyond
// the engine's size limit) or noOverlap. The frames are consumed, each dropped once placed.
Image stitch(std::vector<Image> images);

// Stitches the files (at least two, in order) into a TIFF beside the first, named after it with "-Pano".
// Throws MergeError, or MergeWriteError from the writer. Runs on the calling thread.
QString mergePanorama(const QStringList& paths);

} // namespace lumivale::Merge
