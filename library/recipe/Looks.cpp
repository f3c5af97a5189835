/*
 * Maps a fixed list of look names to small edit recipes. Each call to recipe starts from a default
 * EditRecipe and sets just the fields that make up the look, so everything else keeps its default.
 * The names are the only link between the two functions: a look needs both an entry in the list
 * and a branch with exactly the same text.
 */
#include "recipe/Looks.h"

namespace lumivale::Looks {

namespace {

// Unscoped on purpose of indexing: the enumerators serve directly as positions in the hsl arrays,
// red being 0 and blue 5, so their order must match the order of those arrays.
enum Band { red, orange, yellow, green, aqua, blue, purple, magenta };

} // namespace

const QStringList& names() {
    static const QStringList list{
        QStringLiteral("Vivid"),           QStringLiteral("Portrait"),
        QStringLiteral("Landscape"),       QStringLiteral("Flat"),
        QStringLiteral("Warm film"),       QStringLiteral("Cool film"),
        QStringLiteral("Black and white"), QStringLiteral("Black and white, strong")};
    return list;
}

// The comparison is exact, including case and punctuation: "vivid" finds nothing.
std::optional<EditRecipe> recipe(const QString& name) {
    EditRecipe r;
    if (name == QLatin1String("Vivid")) {
        r.tone.contrast = 18;
        r.tone.blacks = -6;
        r.color.vibrance = 28;
        r.color.saturation = 6;
    } else if (name == QLatin1String("Portrait")) {
        r.tone.contrast = -6;
        r.tone.highlights = -12;
        r.tone.shadows = 10;
        r.color.vibrance = 8;
        r.hsl.saturation[orange] = -8;
        r.hsl.luminance[orange] = 6;
    } else if (name == QLatin1String("Landscape")) {
        r.tone.contrast = 12;
        r.tone.highlights = -18;
        r.tone.shadows = 14;
        r.color.vibrance = 22;
        r.hsl.saturation[green] = 10;
        r.hsl.saturation[blue] = 14;
        r.hsl.luminance[blue] = -8;
    } else if (name == QLatin1String("Flat")) {
        r.tone.contrast = -28;
        r.tone.highlights = -25;
        r.tone.shadows = 25;
        r.color.saturation = -8;
    } else if (name == QLatin1String("Warm film")) {
        // Lifted blacks and lowered whites give the faded print look.
        r.curves.rgb = {{0, 0.05}, {0.25, 0.24}, {0.75, 0.78}, {1, 0.97}};
        r.grade.shadowHue = 200;
        r.grade.shadowAmount = 10;
        r.grade.highlightHue = 42;
        r.grade.highlightAmount = 16;
        r.color.saturation = -6;
    } else if (name == QLatin1String("Cool film")) {
        // The end points lift black from 0 to 0.04 and lower white from 1 to 0.98, a milder fade
        // than the warm look's 0.05 and 0.97.
        r.curves.rgb = {{0, 0.04}, {0.25, 0.23}, {0.75, 0.78}, {1, 0.98}};
        r.grade.shadowHue = 215;
        r.grade.shadowAmount = 16;
        r.grade.highlightHue = 60;
        r.grade.highlightAmount = 6;
        r.color.saturation = -10;
    } else if (name == QLatin1String("Black and white")) {
        r.color.monochrome = true;
        r.tone.contrast = 12;
    } else if (name == QLatin1String("Black and white, strong")) {
        r.color.monochrome = true;
        r.tone.contrast = 38;
        r.tone.blacks = -14;
        r.hsl.luminance[red] = 12;
        r.hsl.luminance[blue] = -30;
    } else {
        // None, not a default recipe, lets the caller tell an unknown name from a look.
        return std::nullopt;
    }
    return r;
}

} // namespace lumivale::Looks
