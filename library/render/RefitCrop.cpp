/*
 * Works out the frame ratios before and after a geometry change, which CropShape::fit needs to
 * refit the crop.
 */
#include "render/RefitCrop.h"

#include "recipe/CropShape.h"
#include "render/GeometryStage.h"

namespace lumivale::Renderer {

CropRect refitCrop(const Geometry& before, const Geometry& after, double width, double height) {
    const QSizeF oldSize = outputSize(before, width, height);
    const QSizeF newSize = outputSize(after, width, height);
    // Negated tests also catch NaN, so no ratio below divides by zero.
    if (!(oldSize.height() > 0) || !(newSize.height() > 0) || !(width > 0) || !(height > 0)) return after.crop;
    // 6000 x 4000 gives 1.5, or 0.667 after an odd turn.
    const double original = (after.quarterTurns & 1) ? height / width : width / height;
    return CropShape::fit(after.crop, after.aspect, original, oldSize.width() / oldSize.height(),
                          newSize.width() / newSize.height());
}

} // namespace lumivale::Renderer
