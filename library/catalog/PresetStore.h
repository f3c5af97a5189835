#pragma once

#include "catalog/Preset.h"
#include "recipe/EditRecipe.h"
#include "recipe/RecipePart.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The built-in presets and the user's preset files: one JSON file per preset in the presets folder, holding
// the preset's recipe and, for a preset of some parts, the key "presetParts" with their raw values.
// Called from the UI thread; file work is synchronous and short.
namespace lumivale::PresetStore {

// Preset files larger than this are not read: no preset comes near it, and imported files are untrusted.
inline constexpr qint64 maxFileSize = 16 * 1024 * 1024;

// The folder set with setFolder, else <app folder>/Presets, created (ignoring failure) on first use.
QString folder();
// Uses another folder from now on, for the rest of the run.
void setFolder(const QString& folder);

// The seven presets made in code, made once per run (so their mask ids stay the same within a run).
const QList<Preset>& builtIns();

// The built-in presets in their order, then the user presets of the folder sorted by name (the user's
// locale, letter case ignored). Files that cannot be read or hold no preset are left out. Never fails.
QList<Preset> loadAll();

// Writes the preset file of name: the preset copy of recipe, reduced to parts when some but not all parts
// are given. The file replaces the file of a preset of the same name atomically. Where the file name had to
// differ from name, the file also keeps name under "presetName", so that saving the same name again
// replaces it. Throws RecipeJSONError when the recipe cannot be written, PresetError when the file cannot
// be (among them a name whose file name had to be changed and whose file holds a preset of another name).
void save(const QString& name, const EditRecipe& recipe, const std::optional<RecipeParts>& parts = std::nullopt);

// Removes the file of the user preset called name; a missing file or any other failure is ignored.
void deletePreset(const QString& name);

// The parts listed under "presetParts" in a preset file: none when the key is missing, null or not a list
// (a preset of all parts); unknown entries are skipped, so the set may be empty.
std::optional<RecipeParts> readParts(const QByteArray& bytes);

// The file name (in folder()) of the preset called name: "/" and ":" become "-", as do control characters
// and a leading dot; long names are shortened so the file name stays within the file system's limit. The
// name before ".json" is never empty and never starts with a dot.
QString fileName(const QString& name);

} // namespace lumivale::PresetStore
