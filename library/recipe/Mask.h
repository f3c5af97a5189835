#pragma once

#include "recipe/BrushStroke.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace lumivale {

// One local adjustment: what it selects (kind and shape), how strongly, and its own sliders. Sub-masks are
// full masks that widen (plus), cut away (minus) or narrow (intersect) this mask's area; the masks of a
// recipe form a forest. Pre-order over it: a mask, then its plus, minus and intersect sub-masks in turn.
struct Mask {
    QString id;                              // a new UUID when made
    QString kind = QStringLiteral("linear"); // one of kinds(); any other text is kept
    QString name;                            // empty shows title()
    bool enabled = true;                     // top-level masks only
    bool invert = false;
    double feather = 50; // 0..100
    bool refine = true;  // AI and colour kinds
    double amount = 100; // 0..100
    double x0 = 0.5;     // linear: start; radial: centre
    double y0 = 0;
    double x1 = 0.5; // linear: end; radial: horizontal and vertical radius
    double y1 = 0.4;
    std::vector<double> sample;       // colour-range masks: picked sRGB colour
    double colorRange = 35;           // 1..100
    std::vector<BrushStroke> strokes; // brush masks, in painting order
    double lumaMin = 0;               // 0..100
    double lumaMax = 100;
    std::vector<Mask> plus;
    std::vector<Mask> minus;
    std::vector<Mask> intersect;
    bool autoEdge = false;   // brush masks follow edges
    std::int64_t person = 0; // kind "people": 0 = everyone, n >= 1 = person n
    double exposure = 0;     // EV, edited -4..4
    double contrast = 0;
    double highlights = 0;
    double shadows = 0;
    double saturation = 0;
    double temperature = 0;
    double tint = 0;
    double clarity = 0;
    double sharpness = 0; // 0..100
    double dehaze = 0;    // 0..100
    double whites = 0;
    double blacks = 0;
    double texture = 0;
    double hue = 0;

    // The known kinds: the AI kinds "subject", "sky", "background", "people", "skin", "eyes", "lips",
    // "teeth", then the hand-made "linear", "radial", "brush", "color".
    static const QStringList& kinds();

    // A linear mask with a new id and every value at its default.
    Mask();
    // A mask of the given kind: the shape and feather follow the kind (radial centred with radii 0.25;
    // feather 40 for brushes, 0 for sky and colour, 10 for AI kinds and unknown texts).
    explicit Mask(const QString& kind);
    // Like Mask(kind), but a linear or radial mask starts off the photo until the user draws it.
    static Mask blank(const QString& kind);

    QString title() const;       // "Linear gradient", "Person 2", "Subject" ...
    QString displayName() const; // name, or title() when the name is empty
    bool canRefine() const;      // AI kinds and colour range
    bool isGradient() const;     // linear or radial
    bool isBrush() const;
    bool isColorRange() const;
    bool isManual() const;       // linear, radial, brush or colour
    bool isUnplaced() const;     // a gradient from blank() not drawn yet (y0 <= -4)
    bool hasAdjustments() const; // any of the 14 local sliders is not 0
    bool hasLumaRange() const;

    // The 14 local sliders to 0 and the amount to 100; nothing else changes.
    void resetAdjustments();
    // This mask and every sub-mask at every depth, in pre-order (copies).
    std::vector<Mask> flattened() const;
    // A deep copy with new ids everywhere and " copy" appended to every non-empty name.
    Mask duplicate() const;
    // Removes every sub-mask with this id at every depth; this mask itself stays.
    void removeSubMask(const QString& id);

    // All 36 fields in order, sub-masks recursively; texts by sameText.
    bool operator==(const Mask& other) const;
};

} // namespace lumivale
