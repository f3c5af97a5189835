#pragma once

#include "import/LightroomPresetNote.h"

#include <QList>
#include <QMap>
#include <QString>

namespace lumivale {

// What one Lightroom import brought over, counted.
struct LightroomImportReport {
    qint64 photos = 0;        // library photos that matched an edit
    qint64 missingFiles = 0;  // catalog items whose file is not on disk
    qint64 skippedFiles = 0;  // catalog items under roots the user skipped
    qint64 editsImported = 0; // photos given a recipe made from Lightroom settings
    qint64 editsKept = 0;     // photos with a Lightroom edit that kept the recipe made here
    qint64 editsBroughtBefore = 0; // photos whose recipe is the one the edit gives: brought over before
    qint64 unreadableEdits = 0;    // photos whose develop settings couldn't be read: no recipe made
    qint64 marks = 0;         // photos whose rating, flag or label was filled in
    qint64 keywords = 0;      // photos that received at least one new keyword
    qint64 collections = 0;   // catalog collections brought in (made or reused)
    qint64 presets = 0;       // presets imported
    qint64 presetsExisting = 0; // presets not imported because a preset of their name is here already
    qint64 virtualCopies = 0; // virtual copies in the catalog, none brought over
    qint64 smartCollections = 0; // smart collections in the catalog, none brought over
    // Catalog files found on disk that the library doesn't open, left out.
    qint64 videos = 0;
    qint64 psds = 0;
    qint64 otherFiles = 0;
    QMap<QString, qint64> unsupported; // feature name to photos whose recipe lacks it
    QMap<QString, qint64> unheld;      // setting with no place in a recipe ("negative Dehaze") to photos
    QList<LightroomPresetNote> presetNotes; // presets refused or brought over without some values, by name

    bool operator==(const LightroomImportReport&) const = default;
};

} // namespace lumivale
