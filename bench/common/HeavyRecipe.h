/*
 * Fills one recipe in memory from constants and loop indexes, with no files or random numbers:
 * first the settings for the whole picture, then masks, healing spots and an entry among the
 * unknown fields.
 */
#pragma once

#include "recipe/EditRecipe.h"

namespace lumivale::bench {

// A recipe of the size a heavy edit reaches: 10 masks (some with sub-masks and brush strokes) and 20
// healing spots.
inline EditRecipe heavyRecipe() {
    EditRecipe r;
    r.tone = {0.35, 12, -40, 35, 8, -6};
    r.curves.rgb = {{0, 0.02}, {0.25, 0.22}, {0.5, 0.52}, {0.75, 0.8}, {1, 0.98}};
    r.hsl.saturation = {5, -10, 0, 12, 0, 20, 0, -3};
    r.detail.sharpen = 40;
    r.effects.vignette = -15;
    r.grade.shadowAmount = 10;
    r.look = QStringLiteral("Warm film");
    r.geometry.crop = {0.05, 0.04, 0.9, 0.88};
    for (int i = 0; i < 10; ++i) {
        // The remainder wraps round the list of kinds, so ten masks can be made however few kinds
        // there are.
        Mask m(Mask::kinds()[i % Mask::kinds().size()]);
        m.name = QStringLiteral("Mask %1").arg(i);
        m.exposure = 0.1 * i;
        m.clarity = i;
        // True for masks 0, 3, 6 and 9. Each carries two equal strokes of 200 values, 1600 in all.
        if (i % 3 == 0) {
            Mask brush(QStringLiteral("brush"));
            BrushStroke stroke;
            for (int p = 0; p < 200; ++p)
                stroke.points.push_back(p / 200.0);
            brush.strokes.assign(2, stroke);
            m.minus.push_back(brush);
            m.intersect.push_back(Mask(QStringLiteral("radial")));
        }
        r.masks.push_back(m);
    }
    for (int i = 0; i < 20; ++i)
        r.spots.push_back({0.04 * i, 0.5, 0.01, 0.04 * i + 0.02, 0.45, i % 2 == 0, 30, 100});
    r.unknown.emplace(QStringLiteral("future"), JSONValue::Array{JSONValue(1), JSONValue("two")});
    return r;
}

} // namespace lumivale::bench
