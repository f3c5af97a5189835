/*
 * Creates masks with defaults that suit their kind, names them for display, classifies them and
 * edits their trees. A mask owns three lists of sub-masks (plus, minus, intersect), and
 * flattening, duplicating, removing and comparing all recurse through these. The kind is a plain
 * string that drives the defaults and the predicates, so a new kind has to be considered in each
 * of those chains. Ids identify masks within a tree, which is why copies meant to live beside
 * their source get new ones.
 */
#include "recipe/Mask.h"

#include "recipe/TextCompare.h"
#include "support/Uuid.h"

#include <algorithm>

namespace lumivale {

const QStringList& Mask::kinds() {
    static const QStringList list{
        QStringLiteral("subject"), QStringLiteral("sky"),   QStringLiteral("background"),
        QStringLiteral("people"),  QStringLiteral("skin"),  QStringLiteral("eyes"),
        QStringLiteral("lips"),    QStringLiteral("teeth"), QStringLiteral("linear"),
        QStringLiteral("radial"),  QStringLiteral("brush"), QStringLiteral("color")};
    return list;
}

Mask::Mask() : id(newUuid()) {}

// Geometry is set here for radial masks alone; other kinds keep the member defaults. A kind that
// matches no branch is accepted and gets a feather of 10.
Mask::Mask(const QString& maskKind) : id(newUuid()), kind(maskKind) {
    if (kind == QLatin1String("radial")) {
        x0 = 0.5;
        y0 = 0.5;
        x1 = 0.25;
        y1 = 0.25;
    }
    if (kind == QLatin1String("linear") || kind == QLatin1String("radial"))
        feather = 50;
    else if (kind == QLatin1String("brush"))
        feather = 40;
    else if (kind == QLatin1String("sky") || kind == QLatin1String("color"))
        feather = 0;
    else
        feather = 10;
}

Mask Mask::blank(const QString& kind) {
    Mask mask(kind);
    // Off the photo until the user draws it, so it selects nothing meanwhile.
    if (kind == QLatin1String("linear")) {
        mask.x0 = 0.5;
        // Has to stay at or below the -4 that isUnplaced tests, or a new gradient would count as
        // placed. The end lies 0.01 further down, so the two points never coincide.
        mask.y0 = -5;
        mask.x1 = 0.5;
        mask.y1 = -4.99;
    } else if (kind == QLatin1String("radial")) {
        mask.x0 = 0.5;
        mask.y0 = -5;
        mask.x1 = 0;
        mask.y1 = 0;
    }
    return mask;
}

// Kinds without a wording of their own fall through to the end, where "sky" becomes "Sky". For
// people, a person number below 1 means no particular person, so 0 gives "People" and 2 gives
// "Person 2".
QString Mask::title() const {
    if (kind == QLatin1String("linear")) return QStringLiteral("Linear gradient");
    if (kind == QLatin1String("radial")) return QStringLiteral("Radial gradient");
    if (kind == QLatin1String("brush")) return QStringLiteral("Brush");
    if (kind == QLatin1String("color")) return QStringLiteral("Color range");
    if (kind == QLatin1String("skin")) return QStringLiteral("Face skin");
    if (kind == QLatin1String("people"))
        return person < 1 ? QStringLiteral("People") : QStringLiteral("Person ") + QString::number(person);
    // Must come before the lookup of the first character, which an empty string does not have.
    if (kind.isEmpty()) return QString();
    // Upper-case the first character, whole (a surrogate pair counts as one).
    const qsizetype firstLength = kind.at(0).isHighSurrogate() && kind.size() > 1 ? 2 : 1;
    return kind.left(firstLength).toUpper() + kind.mid(firstLength);
}

QString Mask::displayName() const {
    return name.isEmpty() ? title() : name;
}

// Covers all of kinds() except linear, radial and brush. A color mask is therefore both refinable
// and manual.
bool Mask::canRefine() const {
    static const QStringList refinable{
        QStringLiteral("subject"), QStringLiteral("sky"),   QStringLiteral("background"),
        QStringLiteral("people"),  QStringLiteral("color"), QStringLiteral("skin"),
        QStringLiteral("eyes"),    QStringLiteral("lips"),  QStringLiteral("teeth")};
    return refinable.contains(kind);
}

bool Mask::isGradient() const {
    return kind == QLatin1String("linear") || kind == QLatin1String("radial");
}

bool Mask::isBrush() const {
    return kind == QLatin1String("brush");
}

bool Mask::isColorRange() const {
    return kind == QLatin1String("color");
}

bool Mask::isManual() const {
    return isGradient() || isBrush() || isColorRange();
}

// The threshold leaves room for gradients that start somewhat outside the photo: y0 = -0.5 is
// placed, while the -5 from blank is not.
bool Mask::isUnplaced() const {
    return isGradient() && y0 <= -4;
}

// The amount is left out: a mask whose sliders are all 0 has no adjustments whatever its amount. A
// new slider belongs both here and in resetAdjustments.
bool Mask::hasAdjustments() const {
    return exposure != 0 || contrast != 0 || highlights != 0 || shadows != 0 || saturation != 0 ||
           temperature != 0 || tint != 0 || clarity != 0 || sharpness != 0 || dehaze != 0 || whites != 0 ||
           blacks != 0 || texture != 0 || hue != 0;
}

// The full range 0 to 100 means no restriction; moving either end inwards turns it on.
bool Mask::hasLumaRange() const {
    return lumaMin > 0 || lumaMax < 100;
}

void Mask::resetAdjustments() {
    exposure = contrast = highlights = shadows = saturation = temperature = tint = 0;
    clarity = sharpness = dehaze = whites = blacks = texture = hue = 0;
    amount = 100;
}

namespace {

// Depth first, each mask before its sub-masks, with plus, minus and intersect in that order. The
// entries are full copies that still contain their own sub-lists.
void appendFlattened(const Mask& mask, std::vector<Mask>& out) {
    out.push_back(mask);
    for (const auto* list : {&mask.plus, &mask.minus, &mask.intersect})
        for (const Mask& sub : *list)
            appendFlattened(sub, out);
}

// Sub-masks need new ids too, or the copy would share them with the source. An empty name stays
// empty so that displayName keeps falling back to the title; "Face" becomes "Face copy".
void renew(Mask& mask) {
    mask.id = newUuid();
    if (!mask.name.isEmpty()) mask.name += QStringLiteral(" copy");
    for (auto* list : {&mask.plus, &mask.minus, &mask.intersect})
        for (Mask& sub : *list)
            renew(sub);
}

} // namespace

std::vector<Mask> Mask::flattened() const {
    std::vector<Mask> out;
    appendFlattened(*this, out);
    return out;
}

Mask Mask::duplicate() const {
    Mask copy = *this;
    renew(copy);
    return copy;
}

// Searches below this mask at any depth; its own id is not compared, so the root cannot remove
// itself.
void Mask::removeSubMask(const QString& removedId) {
    for (auto* list : {&plus, &minus, &intersect})
        std::erase_if(*list, [&](const Mask& sub) { return sub.id == removedId; });
    // Descends after the erasing, so only the sub-masks that remain are searched.
    for (auto* list : {&plus, &minus, &intersect})
        for (Mask& sub : *list)
            sub.removeSubMask(removedId);
}

// Ids count, so a duplicate differs from its source. Numbers compare exactly, and the sub-lists
// compare in order through this same operator. A field added to Mask must be added here, or masks
// that differ only in it compare equal.
bool Mask::operator==(const Mask& o) const {
    return sameText(id, o.id) && sameText(kind, o.kind) && sameText(name, o.name) && enabled == o.enabled &&
           invert == o.invert && feather == o.feather && refine == o.refine && amount == o.amount &&
           x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && sample == o.sample &&
           colorRange == o.colorRange && strokes == o.strokes && lumaMin == o.lumaMin &&
           lumaMax == o.lumaMax && plus == o.plus && minus == o.minus && intersect == o.intersect &&
           autoEdge == o.autoEdge && person == o.person && exposure == o.exposure && contrast == o.contrast &&
           highlights == o.highlights && shadows == o.shadows && saturation == o.saturation &&
           temperature == o.temperature && tint == o.tint && clarity == o.clarity &&
           sharpness == o.sharpness && dehaze == o.dehaze && whites == o.whites && blacks == o.blacks &&
           texture == o.texture && hue == o.hue;
}

} // namespace lumivale
