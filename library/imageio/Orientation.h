#pragma once

#include "imaging/Image.h"

namespace lumivale::Orientation {

// EXIF orientation numbers 1..8 (TIFF tag 274): how the stored rows and columns map onto the upright
// picture. Anything outside 1..8 counts as 1.
int normalized(int orientation);

// Orientations 5 to 8 turn the picture by a quarter turn, so width and height trade places.
bool swapsAxes(int orientation);

// Where stored pixel (column c, row r) of a stored image of width w and height h lands in the upright
// picture.
void storedToUpright(int orientation, int c, int r, int w, int h, int& x, int& y);

// The upright picture of a stored image. Orientation 1 returns the image itself (pixels shared).
Image apply(const Image& stored, int orientation);

} // namespace lumivale::Orientation
