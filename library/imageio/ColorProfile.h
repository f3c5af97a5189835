#pragma once

#include "imaging/Image.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumivale::ColorProfile {

// The sRGB transfer function (IEC 61966-2-1) and its inverse, extended to negative values by symmetry
// so that unbounded working values survive a round trip.
float srgbToLinear(float encoded);
float linearToSrgb(float linear);

// Lookup tables of srgbToLinear for 8-bit (256 entries) and 16-bit (65536 entries) codes, built once.
const float* srgb8ToLinearTable();
const float* srgb16ToLinearTable();

// Converts pixels holding encoded values (0..1 per channel, as stored in a file) into the working space:
// linear light with sRGB primaries, unbounded. The ICC profile describes the file's colour space; an
// empty or unusable profile, or one of the wrong colour model, means sRGB. Grey images (R = G = B) take
// a grey profile; alpha is left as it is. Works in parallel over rows.
void toWorkingSpace(Image& encoded, const QByteArray& icc, bool grey = false);

// Converts encoded RGBA pixels (count at a time, in place, alpha kept) from the profile's colour space to
// the working space as toWorkingSpace does, so that a decoder can convert rows while it makes them. Empty
// when the profile is missing or not a usable RGB profile: the pixels are sRGB (use srgbToLinear). The
// converter may be called from any thread.
std::function<void(float* rgba, int count)> rowConverter(const QByteArray& icc);

enum class SampleType { uint8, uint16, float32 };

// Builds a working-space RGBA image from interleaved samples as a file stores them: 1 channel grey,
// 2 grey and alpha, 3 RGB, 4 RGBA; rows `rowBytes` apart. Integer samples are encoded in the profile's
// space (sRGB without a usable one); float samples without a profile are taken as linear sRGB. Alpha
// is scaled to 0..1 and kept straight. Gives an empty image for unsupported layouts.
Image importPixels(const void* data, int width, int height, std::size_t rowBytes, int channels,
                   SampleType type, const QByteArray& icc);

// 8-bit sRGB codes of rows [firstRow, firstRow + rowCount) of a working-space image, clamped to 0..1 and
// rounded, written to `out` row after row: three bytes a pixel (RGB) for a four-channel image, one for a
// one-channel image. Alpha is dropped. Parallel over rows.
void toSrgb8(const Image& image, int firstRow, int rowCount, std::uint8_t* out);
// The same codes as 32-bit words 0xffRRGGBB (Qt's RGB32 layout; grey gives R = G = B), rows `bytesPerRow`
// apart (a multiple of 4): what the screen paints and scales fastest, in one pass.
void toSrgb32(const Image& image, int firstRow, int rowCount, std::uint8_t* out, std::size_t bytesPerRow);

// Converts interleaved CMYK bytes (count pixels) to working-space RGBA floats (alpha 1). Adobe
// applications store CMYK JPEGs inverted (0 = full ink); `inverted` says so. Without a usable CMYK
// profile a plain conversion is used.
void cmykToWorkingSpace(const std::uint8_t* cmyk, std::size_t count, bool inverted, const QByteArray& icc,
                        float* rgba);

// The profile's description text, empty when it has none or is not a profile.
QString description(const QByteArray& icc);

// The opposite of toWorkingSpace: encoded values (0..1 unclamped) of a working-space image in the
// profile's colour space; an empty or unusable RGB profile means sRGB. Alpha is left as it is.
Image fromWorkingSpace(const Image& working, const QByteArray& icc);

enum class Transfer { srgb, linear, gamma22, gamma28 };

// An RGB profile from chromaticities (red, green, blue x and y, then the white point's x and y) and a
// transfer curve, as HEIF's nclx colour boxes describe them.
QByteArray rgbProfile(const double chromaticities[8], Transfer transfer);

// An RGB profile with sRGB primaries and a plain power curve: encoded = linear^gamma (PNG's gAMA).
QByteArray gammaProfile(double gamma);

// ICC profiles made in code: sRGB and Display P3 (both with the sRGB transfer curve).
QByteArray srgbProfile();
QByteArray displayP3Profile();

// The colour spaces files are written in.
enum class OutputSpace { srgb, displayP3 };

// The embedded profile of an output space.
QByteArray outputProfile(OutputSpace space);

// Samples of rows [firstRow, firstRow + rowCount) of a working-space image as a file stores them: RGB
// (alpha dropped) encoded in the output space with the sRGB curve, clamped to 0..1 and rounded; 8-bit
// samples as bytes, 16-bit ones as native std::uint16_t; one row after another. A one-channel image is
// read as grey. Parallel over rows.
void encodeRows(const Image& image, int firstRow, int rowCount, OutputSpace space, int bitDepth, void* out);

} // namespace lumivale::ColorProfile
