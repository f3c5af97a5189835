/*
 * Tests, compares and turns the geometry of one photo. The tests read fields without changing
 * them, and rotated works on a copy, so a caller has to store its result. Stored turn counts may
 * be negative or above 3.
 */
#include "recipe/Geometry.h"

#include "recipe/TextCompare.h"

namespace lumivale {

bool Geometry::isIdentity() const {
    // The mask also works for negative turns: -4 & 3 is 0, while -1 & 3 is 3.
    return crop.x == 0 && crop.y == 0 && crop.width == 1 && crop.height == 1 && straighten == 0 &&
           (quarterTurns & 3) == 0 && vertical == 0 && horizontal == 0 && !flipH && !flipV && stretch == 0 &&
           scale == 100 && offsetX == 0 && offsetY == 0;
}

bool Geometry::swapsAxes() const {
    return (quarterTurns & 1) != 0;
}

bool Geometry::hasTransform() const {
    return stretch != 0 || scale != 100 || offsetX != 0 || offsetY != 0;
}

Geometry Geometry::rotated(bool clockwise) const {
    Geometry turned = *this;
    turned.crop = CropRect::full();
    // % keeps the sign, so adding 4 makes -1 into 3; reducing before the turn is added also keeps
    // extreme counts from overflowing.
    const std::int64_t within = ((quarterTurns % 4) + 4) % 4;
    turned.quarterTurns = (within + (clockwise ? 1 : 3)) % 4;
    // True for a clockwise turn with no flip or both; a single flip mirrors the picture and so
    // reverses the sense.
    const bool s = (clockwise != flipH) != flipV;
    if (s) {
        turned.vertical = 0.0 - horizontal;
        turned.horizontal = vertical;
        turned.offsetX = 0.0 - offsetY;
        turned.offsetY = offsetX;
    } else {
        turned.vertical = horizontal;
        turned.horizontal = 0.0 - vertical;
        turned.offsetX = offsetY;
        turned.offsetY = 0.0 - offsetX;
    }
    turned.stretch = 0.0 - stretch; // never a negative zero in the file
    return turned;
}

bool Geometry::operator==(const Geometry& o) const {
    return crop == o.crop && straighten == o.straighten && quarterTurns == o.quarterTurns &&
           sameText(aspect, o.aspect) && vertical == o.vertical && horizontal == o.horizontal &&
           stretch == o.stretch && scale == o.scale && offsetX == o.offsetX && offsetY == o.offsetY &&
           flipH == o.flipH && flipV == o.flipV;
}

} // namespace lumivale
