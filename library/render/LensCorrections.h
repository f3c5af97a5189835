#pragma once

#include "imaging/Image.h"
#include "recipe/Detail.h"

#include <QByteArray>

namespace lumivale::Renderer {

// The lens corrections of the recipe's detail part, in this order: lens vignetting (corners brightened
// by up to x2.5 at +100, darkened as much at -100, from a ramp start that the midpoint moves from the
// centre to 0.9 of the half-diagonal), distortion (a radial resampling about the centre within the
// half-diagonal: positive bulges, negative pinches), defringing of purple and green edge colour
// (through a colour cube, only where the local luminance changes), and lateral chromatic aberration (red
// scaled by 1 + d and blue by 1 - d about the centre, d up to 0.004 at fringe 100; the result is opaque).
// Every length comes from the image's own extent, so every render scale looks alike. Sliders beyond their
// ranges are held to them; values that are not numbers change nothing. An image 1 pixel wide or high, or
// a detail part with every correction neutral, comes back unchanged. Parallel; any thread.
Image applyLensCorrections(const Image& image, const Detail& detail);

// True when applyLensCorrections would return its input for any image.
bool lensCorrectionsAreNeutral(const Detail& detail);

// The defringe colour cube (Display P3, 32^3 RGBA Float32 cells, red fastest) for the two defringe
// sliders: hues near purple (285 degrees, within 55) and green (130, within 45) pulled towards their
// luminance by up to the slider's share. The last cube is kept process-wide (one entry, under
// cubeCacheLock); the same values return bytes sharing the kept buffer.
QByteArray defringeCubeData(double purple, double green);

} // namespace lumivale::Renderer
