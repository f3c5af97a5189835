#pragma once

#include "imaging/Image.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace lumivale::FeaturePrinter {

// A compact description of how a picture looks, for telling near-duplicates and bursts from other shots:
// a coarse Lab colour histogram, a 16 by 16 zero-mean grey thumbnail and a 4 by 4 grid of gradient
// orientation histograms, each part L2-normalised, the whole of unit length.
constexpr int length = 64 + 256 + 128;

// The description of a picture; empty for an empty image.
std::vector<float> describe(const Image& image);

// Stored form: "LVFP", version (uint32), value count (uint32), then the float32 values, all little-endian.
constexpr quint32 version = 1;
QByteArray archive(const std::vector<float>& values);
// The values of a stored print; none for anything that is not a whole print of this version and length
// with finite values (foreign, truncated, padded or absurdly long blobs among them).
std::optional<std::vector<float>> restore(const QByteArray& blob);

// The stored print of a picture; none for an empty image.
std::optional<QByteArray> print(const Image& image);

// How unlike two descriptions are: 0 for the same picture; one scene with small shifts, noise and
// exposure changes stays below 0.55, a burst with more motion below 1.0, different scenes lie above 1.0.
// None when either is not a description of this length.
std::optional<double> distance(const std::vector<float>& a, const std::vector<float>& b);

} // namespace lumivale::FeaturePrinter
