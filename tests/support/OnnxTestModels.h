#pragma once

#include <QByteArray>
#include <QString>

// Small ONNX networks written field by field, for the denoiser's tests. Each takes "noisy" [1,3,512,512]
// float32; unless said otherwise it gives "clean" with the same shape.
namespace lumivale::testing::OnnxTestModels {

// "clean" = "noisy" (a 1 x 1 convolution with identity weights).
QByteArray identity();
// "clean" = scale x "noisy" + bias, per channel.
QByteArray affine(float scale, float bias);
// clean(y, x) = noisy(y, x + pixels) in every channel, zero past the tile's right edge.
QByteArray shiftLeft(int pixels);
// Channel c of "clean" is channel (c + 1) % 3 of "noisy" one pixel to the right: clean[c](y, x) =
// noisy[(c + 1) % 3](y, x + 1), zero in the last column. Catches plane order and row/column mix-ups.
QByteArray permuteAndShift();
// "clean" holds 786431 values.
QByteArray shortOutput();
// "clean" is declared as 16-bit floats.
QByteArray halfFloatOutput();
// The output is named "denoised"; there is no "clean".
QByteArray noClean();

// Writes bytes to dir/name and returns the path.
QString write(const QByteArray& model, const QString& dir, const QString& name);

} // namespace lumivale::testing::OnnxTestModels
