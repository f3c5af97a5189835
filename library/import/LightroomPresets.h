#pragma once

#include "import/LightroomPresetNote.h"
#include "recipe/EditRecipe.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lumivale {

// A Lightroom or Camera Raw develop preset, as a recipe the app can apply.
struct LightroomPreset {
    QString name;
    EditRecipe recipe; // a preset copy: default geometry, no spots, snapshots or unknown keys
};

// The develop presets Lightroom Classic and Camera Raw keep on this computer. Synchronous, never throws:
// what cannot be read is passed over. Reads the disk: call it off the UI thread.
namespace LightroomPresets {

// Preset files larger than this are not read.
inline constexpr qint64 maxFileSize = 1'999'999;

// <user data folder>/Adobe/CameraRaw/Settings, .../CameraRaw/ImportedSettings and
// .../Lightroom/Develop Presets, in that order; whether they exist is not tested.
QStringList folders();

// Every ".xmp" and ".lrtemplate" file (any letter case) in the folders and their subfolders, hidden ones
// skipped, that gives a recipe with adjustments; named after its preset name or title, else its file name.
// The first preset of a name wins (folders in the given order, files in name order, depth first); the
// result is sorted by name, case-insensitively in the user's locale. When notes is given, it receives, in
// the same order, each preset file that gave no preset and why, and each preset that lost values the
// recipe cannot hold.
QList<LightroomPreset> read(const QStringList& folders, QList<LightroomPresetNote>* notes = nullptr);

// Saves each preset as a user preset of the app, unless an existing preset has its name or its file name
// (nothing is ever replaced); returns how many were saved, and counts in existing those passed over for
// their name. A preset that cannot be saved is skipped.
int save(const QList<LightroomPreset>& presets, int* existing = nullptr);

} // namespace LightroomPresets

} // namespace lumivale
