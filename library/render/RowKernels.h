#pragma once

#include "imaging/ColorSpace.h"

#include <vector>

// Loops over the colour planes of one row (see PixelRow), written so the compiler vectorises them, and
// the tables they read. Element-wise: every pixel's result depends on its own values only, so results
// never depend on how rows are split between threads.
namespace lumivale::Renderer::rows {

// (r, g, b) = m x (r, g, b) per pixel.
void matrix(const Matrix3& m, float* r, float* g, float* b, int n);
// Each colour plane times k.
void gain(float k, float* r, float* g, float* b, int n);
// Each colour plane times its own factor k[0], k[1], k[2].
void scale(const float* k, float* r, float* g, float* b, int n);
// Rec.709 luminance.
void luminance(const float* r, const float* g, const float* b, float* y, int n);
// Every colour becomes the grey of its luminance.
void monochrome(float* r, float* g, float* b, int n);
// Each colour mixed from its luminance by the factor s (0 grey, 1 unchanged, above 1 stronger).
void saturate(float s, float* r, float* g, float* b, int n);
// Vibrance: the colour moves from its luminance by 1 + k x (1 - s), s = (max - min) / max its saturation
// held to 0..1 (0 for black); k in -1..1.
void vibrance(float k, float* r, float* g, float* b, int n);

// running = running + (adjusted - running) x m where m > 0; elsewhere (and where m is not a number)
// running is kept.
void blendWhere(const float* adjusted, const float* m, float* running, int n);
// The same with adjusted = input x k + bias.
void blendScaled(const float* input, const float* m, float k, float bias, float* running, int n);

// out = table read at in x scale with linear interpolation between entries; positions below 0 (and not
// a number) read entry 0, positions beyond the last entry read the last one. size >= 2. in may be out.
void lookup(const float* table, int size, float scale, const float* in, float* out, int n);

// Tables of a function of a linear value held to 0..1, sampled against the square root of the value
// (dense where the sRGB encoding bends most): entry i holds fn((i / (encodedTableSize - 1))^2).
constexpr int encodedTableSize = 4096;
// out = table at sqrt(in held to 0..1; not a number reads 0). in may be out.
void lookupEncoded(const float* table, const float* in, float* out, int n);
// The sRGB encoding as such a table.
const std::vector<float>& encodeTable();

// sRGB-encoded values to linear light, in place: a table over 0..1, the exact curve (mirrored) outside.
void decode(float* v, int n);

// Trilinear look-up in an n x n x n cube of RGBA cells (red fastest); inputs held to 0..1, not a number
// reads 0.
void cube(const float* cells, int dimension, float* r, float* g, float* b, int n);

// CIE L*a*b* (D65) of working-space colours.
void lab(const float* r, const float* g, const float* b, float* l, float* a, float* bb, int n);
// CIE 1994 colour difference (graphic-arts weights) of L*a*b* colours from a reference, divided by 100.
void deltaE94(const float* l, const float* a, const float* b, const float* referenceLab, float* out, int n);

// Lens vignetting of a row whose first pixel centre lies (dx0, dy) from the centre: gain 1 + |amount| u^2
// (amount >= 0) or 1 / (1 + |amount| u^2), u the distance in half-diagonals past `start`, rescaled to 0..1.
void vignette(float* r, float* g, float* b, int n, double dx0, double dy, double halfDiagonal, double start,
              double amount);

} // namespace lumivale::Renderer::rows
