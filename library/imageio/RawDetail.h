#pragma once

#include "imaging/Image.h"

#include <functional>

namespace lumivale::RawDetail {

// The RAW decoder's own detail controls, run on the demosaiced camera image (balanced to daylight, so
// that neutral greys have equal channels) at the size it is decoded to.
struct Amounts {
    float luminanceNoise = 0; // 0..1: edge-preserving smoothing of brightness noise
    float colorNoise = 0;     // 0..1: smoothing of colour blotches
    float sharpness = 0;      // 0..1: unsharp masking of brightness
    float detail = 1;         // 0..3: how much fine texture the brightness smoothing keeps (3 keeps all)
    float contrast = 0.5f;    // 0..1: how firmly the smoothing holds edges and local contrast
    double scale = 1;         // decode size relative to the full sensor; radii and noise levels follow it
};

// Reads row y of the input (RGBA, camera RGB balanced to daylight) and returns it: a row the reader
// holds, or `scratch` (room for one row of RGBA floats) filled in.
using RowReader = std::function<const float*(int y, float* scratch)>;

// The developed image of a width x height input read through `read`; empty when the memory is not there.
// Everything is done on square roots of the values (where sensor noise is about even from shadows to
// highlights): colour noise by blurring the differences between each channel and brightness over a
// radius of up to 8 sensor pixels; brightness noise by a self-guided filter (radius 2) whose threshold
// grows with the amount and shrinks with contrast, after which detail/3 of what it removed is put back;
// sharpening by adding sharpness x (brightness - its Gaussian blur of 1 sensor pixel), skipped when the
// decode is so small that the blur would be under a third of a pixel. Zero amounts do nothing: with
// nothing to do the input comes back as read. Works in parallel bands of rows (with aprons, so the
// result does not depend on the banding or the thread count); `read` is called from several threads.
Image develop(int width, int height, const RowReader& read, const Amounts& amounts);

// The input develop() reads to give `part` of its result (inside the image): the part, its filters'
// reach beside it and the rows of the bands it falls in.
Extent inputOf(int width, int height, const Amounts& amounts, const Extent& part);

// `part` of develop()'s result (its extent), the same values, worked out from inputOf(..., part) only:
// `read` gives row y of the input over those columns, the first of them first. Empty when part is not
// inside the image or the memory is not there.
Image developPart(int width, int height, const RowReader& read, const Amounts& amounts, const Extent& part);

} // namespace lumivale::RawDetail
