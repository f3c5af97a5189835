#pragma once

#include <QString>

namespace lumivale::WebCopy {

// Writes `target` as a JPEG of the JPEG `source` fitted within `longSide` pixels (never enlarged) at
// `quality` (0..1): the pixels Thumbnailer::writeJPEG(Thumbnailer::downsampledImage(source, longSide,
// true)) gives, but resampled a band of rows at a time from an 8-bit decode, so a full-size photo is never
// held in floats. False when the source cannot be read or the copy cannot be written.
bool write(const QString& source, const QString& target, int longSide, double quality);

} // namespace lumivale::WebCopy
