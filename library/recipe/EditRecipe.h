#pragma once

#include "recipe/ColorAdjust.h"
#include "recipe/ColorGrade.h"
#include "recipe/Curves.h"
#include "recipe/Detail.h"
#include "recipe/Effects.h"
#include "recipe/Geometry.h"
#include "recipe/HSL.h"
#include "recipe/JSONValue.h"
#include "recipe/Mask.h"
#include "recipe/PointColor.h"
#include "recipe/RecipeJSONError.h"
#include "recipe/RecipePart.h"
#include "recipe/Spot.h"
#include "recipe/Tone.h"
#include "recipe/WhiteBalance.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace lumivale {

struct Snapshot;

// The edit document of one photo: a plain value, copied deeply, with no shared state. The default value
// is the untouched state of a photo.
struct EditRecipe {
    std::int64_t schemaVersion = 1;
    WhiteBalance whiteBalance;
    Tone tone;
    Curves curves;
    ColorAdjust color;
    HSL hsl;
    Detail detail;
    Effects effects;
    ColorGrade grade;
    QString look;                   // a built-in look's name (Looks), or empty
    std::vector<PointColor> points; // applied in order
    Geometry geometry;
    std::vector<Mask> masks;              // top-level masks, applied in order
    std::vector<Spot> spots;              // applied in order
    std::vector<Snapshot> snapshots;      // saved versions, oldest first
    std::map<QString, JSONValue> unknown; // top-level keys of a stored recipe this version does not know

    // ---- Equality ----------------------------------------------------------------------------------
    // Field by field in order; numbers by floating-point equality (NaN equals nothing), texts by sameText,
    // and the part records' own rules for values that have no effect.
    bool operator==(const EditRecipe& other) const;

    // ---- Tests ---------------------------------------------------------------------------------------
    // Any develop setting differs from its default (geometry, snapshots, schema and unknown keys aside).
    bool hasAdjustments() const;
    // No adjustments and an identity geometry: the photo looks untouched.
    bool isUnedited() const;
    // Unedited, with no snapshots and no unknown keys: nothing worth storing.
    bool isDefault() const;

    // ---- Derived copies --------------------------------------------------------------------------------
    // The default recipe with this recipe's geometry ("before" views).
    EditRecipe beforeRecipe() const;
    // This recipe with every adjustment taken from other (all ten recipe parts); geometry, spots,
    // snapshots and unknown keys stay; schemaVersion is the larger of the two.
    EditRecipe applyingAdjustments(const EditRecipe& other) const;
    // The adjustments only: default geometry, no spots, snapshots or unknown keys.
    EditRecipe presetCopy() const;
    // Everything but the snapshots.
    EditRecipe withoutSnapshots() const;
    // schemaVersion raised to 1 when below 1.
    EditRecipe normalized() const;

    // ---- Masks -------------------------------------------------------------------------------------------
    // The first mask with this id in pre-order over masks; none when there is none.
    std::optional<Mask> mask(const QString& id) const;
    // Runs change on the first mask with this id in pre-order and returns true; false (and no change)
    // when no mask has the id.
    bool updateMask(const QString& id, const std::function<void(Mask&)>& change);

    // ---- Recipe parts ------------------------------------------------------------------------------------
    // This recipe with the fields of the given parts taken from source; schemaVersion becomes the larger of
    // the two unless parts is empty (then nothing changes).
    EditRecipe copyParts(const RecipeParts& parts, const EditRecipe& source) const;
    // The parts whose fields differ from their defaults.
    RecipeParts partsTouched() const;
    // The history label of the change from previous to this recipe ("Exposure +0.50", "3 changes",
    // "Reset", "No change" ...).
    QString changeSummary(const EditRecipe& previous) const;

    struct LabelledAdjustment {
        QString label;
        double (*value)(const EditRecipe&);
    };
    // The 26 labelled sliders the change summary reports, in its order.
    static const std::vector<LabelledAdjustment>& labelledAdjustments();

    // ---- JSON form -------------------------------------------------------------------------------------
    // The fifteen top-level keys this version knows.
    static const std::set<QString>& knownKeys();
    // Masks and snapshot recipes nested deeper than this (a top-level mask is at level 1, its sub-masks at
    // 2 ...) are unreadable when reading, like any other unreadable value, and refused when writing.
    static constexpr int maxNesting = 64;

    // The recipe as JSON text (UTF-8): keys sorted at every depth, pretty printed, shortest round-trip
    // numbers. Throws RecipeJSONError when a number is not finite or the nesting is too deep.
    QByteArray jsonData() const;
    // The recipe object as a JSON value, for documents that hold recipes (history lists); write it with
    // JSONWriter. Throws RecipeJSONError as jsonData does.
    JSONValue encode() const;
    // Reads JSON text leniently and raises schemaVersion to at least 1. Throws RecipeJSONError when the
    // text is not JSON or its top level is not an object.
    static EditRecipe fromJSON(const QByteArray& bytes);
    // Reads one recipe object leniently, schemaVersion as stored. Throws RecipeJSONError when the value is
    // not an object.
    static EditRecipe fromJSONValue(const QJsonValue& value);
};

} // namespace lumivale

#include "recipe/Snapshot.h"
