#pragma once

#include "recipe/EditRecipe.h"

#include <QJsonDocument>
#include <QVariant>

namespace lumivale::samples {

// A recipe with every field away from its default: masks with sub-masks and strokes, spots, point colours,
// a snapshot and unknown keys. Text holds a slash, a quote and non-ASCII characters.
inline EditRecipe busyRecipe() {
    EditRecipe r;
    r.schemaVersion = 2;
    r.whiteBalance = {12.5, -3};
    r.tone = {0.35, 10, -20, 30, 5, -5};
    r.curves.rgb = {{0, 0.1}, {0.5, 0.45}, {1, 0.9}};
    r.curves.blue = {{0, 0}, {0.25, 0.3}, {1, 1}};
    r.curves.regionDarks = 7;
    r.color = {15, -4, true};
    r.hsl.hue[2] = 11;
    r.hsl.saturation[5] = -0.125;
    r.hsl.luminance[7] = 1e-7;
    r.detail.sharpen = 40;
    r.detail.denoiseClumps = true;
    r.detail.lensCorrection = false;
    r.detail.lensVignette = 12;
    r.detail.lensVignetteMidpoint = 70;
    r.effects.vignette = -20;
    r.effects.vignetteFeather = 80;
    r.effects.grain = 15;
    r.effects.grainSize = 40;
    r.grade.shadowAmount = 12;
    r.grade.shadowHue = 190;
    r.grade.blending = 60;
    r.look = QStringLiteral("Warm film");
    PointColor point({0.8, 0.4, 0.2});
    point.hue = 10;
    r.points.push_back(point);
    r.geometry.crop = {0.1, 0.05, 0.8, 0.9};
    r.geometry.straighten = -2.3;
    r.geometry.quarterTurns = 3;
    r.geometry.aspect = QStringLiteral("3:2");
    r.geometry.flipH = true;
    r.geometry.scale = 110;
    Mask sky(QStringLiteral("sky"));
    sky.name = QStringLiteral("Sky / top \"left\" \u00e9t\u00e9");
    sky.exposure = -0.7;
    sky.invert = true;
    Mask brush(QStringLiteral("brush"));
    brush.strokes.push_back({{0.1, 0.2, 0.3, 0.4}, 0.05, true, 60});
    brush.autoEdge = true;
    sky.minus.push_back(brush);
    Mask people(QStringLiteral("people"));
    people.person = 2;
    people.sample = {0.2, 0.3, 0.4};
    sky.intersect.push_back(people);
    r.masks.push_back(sky);
    Mask radial(QStringLiteral("radial"));
    radial.enabled = false;
    radial.hue = 33;
    r.masks.push_back(radial);
    r.spots.push_back({0.3, 0.4, 0.02, 0.6, 0.7, true, 10, 90});
    EditRecipe saved;
    saved.tone.exposure = 1;
    r.snapshots.emplace_back(QStringLiteral("Before crop"), saved);
    r.unknown.emplace(QStringLiteral("futureKey"), JSONValue::Object{{QStringLiteral("b"), JSONValue(true)},
                                                                     {QStringLiteral("a"), JSONValue(2)}});
    r.unknown.emplace(QStringLiteral("nothing"), JSONValue());
    return r;
}

// The recipe with fixed identifiers in place of the new ones its masks, points and snapshots were made
// with, so that its text is the same on every run.
inline EditRecipe withFixedIDs(EditRecipe r) {
    int next = 0;
    const auto fixMasks = [&next](auto& self, std::vector<Mask>& masks) -> void {
        for (Mask& m : masks) {
            m.id = QStringLiteral("mask-%1").arg(++next);
            self(self, m.plus);
            self(self, m.minus);
            self(self, m.intersect);
        }
    };
    fixMasks(fixMasks, r.masks);
    for (PointColor& p : r.points) p.id = QStringLiteral("point-%1").arg(++next);
    for (Snapshot& s : r.snapshots) {
        s.id = QStringLiteral("snapshot-%1").arg(++next);
        s.recipe = withFixedIDs(s.recipe);
    }
    return r;
}

// Two documents hold the same values as a caller reads them. Qt's own == also compares the bytes it keeps
// for a string, where its reading of the string drops a leading byte order mark; built again from the
// values, both keep integers and doubles apart as they were read.
inline bool sameDocument(const QJsonDocument& a, const QJsonDocument& b) {
    return QJsonDocument::fromVariant(a.toVariant()) == QJsonDocument::fromVariant(b.toVariant());
}

} // namespace lumivale::samples
