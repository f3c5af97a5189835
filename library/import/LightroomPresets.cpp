/*
 * Finds Lightroom preset files on disk, turns each into a recipe and can store the results as user
 * presets. Control runs from read through presetFiles to readPreset, which picks a parser by file
 * suffix; both parsers fill the same flat settings, from which LightroomXMP::recipe builds the
 * recipe. Settings that give no adjustment go to refusal, which words the note shown instead. read
 * settles clashes between the files themselves, while save takes such a list later and settles
 * clashes with the presets already stored.
 */
#include "import/LightroomPresets.h"

#include "catalog/PresetStore.h"
#include "import/LightroomLua.h"
#include "import/LightroomXMP.h"
#include "support/FileReading.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace lumivale::LightroomPresets {

namespace {

// The preset files under folder, depth first in name order; hidden entries and links to folders are not
// followed. Iterative, so a deep tree cannot exhaust the stack.
QStringList presetFiles(const QString& folder) {
    QStringList files;
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeLast());
        // QDir::Hidden is not among the filters, which is what leaves hidden entries out.
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
        QStringList subfolders;
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // A link to a folder also answers true to isDir. Following it could lead back up
                // the tree and keep this loop from ending.
                if (!entry.isSymLink()) subfolders.append(entry.filePath());
                continue;
            }
            const QString suffix = entry.suffix().toLower();
            if (suffix == QLatin1StringView("xmp") || suffix == QLatin1StringView("lrtemplate"))
                files.append(entry.filePath());
        }
        // Subfolders are visited in name order after the files of this one.
        std::reverse(subfolders.begin(), subfolders.end());
        // takeLast takes from the end, so for subfolders A and B the list ends in B, A: A and
        // everything below it is read before B.
        pending.append(subfolders);
    }
    return files;
}

// "Dehaze −15 can't be brought over".
QString unheldClause(const std::vector<LightroomXMP::Unheld>& unheld) {
    QStringList values;
    for (const LightroomXMP::Unheld& u : unheld) values.append(u.value);
    return values.join(QStringLiteral(", ")) + QStringLiteral(" can't be brought over");
}

// Why settings that give no adjustment came to nothing, as a clause.
QString refusal(const LightroomSettings& settings, const std::vector<LightroomXMP::Unheld>& unheld) {
    // The order of the tests below decides which reason is told, since the first that fits
    // returns. A preset with Auto Tone and a crop is reported for Auto Tone alone.
    bool autoTone = false;
    for (const char* name : {"AutoTone", "AutoExposure", "AutoContrast", "AutoBrightness", "AutoShadows"})
        autoTone = autoTone || LightroomXMP::isTrue(QLatin1StringView(name), settings);
    const bool autoWhite = settings.value(QStringLiteral("WhiteBalance")) == QLatin1StringView("Auto");
    if (autoTone || autoWhite)
        return QStringLiteral("it uses ") +
               (autoTone && autoWhite ? QStringLiteral("Auto Tone and Auto White Balance")
                : autoTone            ? QStringLiteral("Auto Tone")
                                      : QStringLiteral("Auto White Balance")) +
               QStringLiteral(", which Lumivale doesn't have");
    if (const QStringList features = LightroomXMP::unsupported(settings); !features.isEmpty()) {
        QString list = features.first();
        // Three features read "A, B and C": only the last one is joined with " and ".
        for (qsizetype i = 1; i < features.size(); ++i)
            list += (i + 1 == features.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + features[i];
        return QStringLiteral("it only has ") + list + QStringLiteral(", which can't be carried over");
    }
    if (!unheld.empty()) return unheldClause(unheld);
    // Only the key counts here, whatever its value; any key that begins with "Look" is enough.
    const bool profile = std::any_of(settings.keyBegin(), settings.keyEnd(), [](const QString& name) {
        return name == QLatin1StringView("CameraProfile") || name.startsWith(QLatin1StringView("Look"));
    });
    if (profile) return QStringLiteral("it only sets a camera profile, which Lumivale doesn't have");
    if (LightroomXMP::isTrue(QStringLiteral("HasCrop"), settings))
        return QStringLiteral("it only sets a crop, and presets here don't crop");
    if (LightroomXMP::number(QStringLiteral("Temperature"), settings))
        return QStringLiteral(
            "it only sets a white balance in kelvin, which needs a photo to be carried over");
    if (settings.value(QStringLiteral("LensProfileEnable")) == QLatin1StringView("1"))
        return QStringLiteral("it only turns on lens correction, which Lumivale does already");
    return QStringLiteral("it holds no develop setting Lumivale can use");
}

// A preset file's preset, or the note that says why it gives none (either may come with a note).
struct Read {
    std::optional<LightroomPreset> preset;
    std::optional<LightroomPresetNote> note;
};

// Both members stay empty for a template of another type without adjustments, and read passes over
// such a file without a note.
Read readPreset(const QString& path) {
    const QFileInfo info(path);
    // Only the last suffix is cut off: "Warm.v2.xmp" becomes "Warm.v2".
    const QString fileName = info.fileName().left(info.fileName().lastIndexOf(u'.'));
    const auto bytes = readRegularFile(path, maxFileSize);
    if (!bytes)
        return {std::nullopt,
                LightroomPresetNote{fileName, QStringLiteral("its file can't be read, or is too large")}};
    const QString text = QString::fromUtf8(*bytes);

    LightroomPreset preset;
    preset.name = fileName;
    LightroomSettings settings;
    // Cleared only by a type field other than "Develop"; an XMP file, or a template without that
    // field, counts as a develop preset.
    bool develop = true;
    if (info.suffix().toLower() == QLatin1StringView("xmp")) {
        settings = LightroomXMP::parse(text).settings;
        if (auto name = LightroomXMP::presetName(text)) preset.name = std::move(*name);
    } else {
        settings = LightroomLua::parse(text);
        if (auto name = LightroomLua::title(text)) preset.name = std::move(*name);
        // Lightroom keeps export, metadata and other templates beside its develop presets.
        if (const auto type = settings.constFind(QStringLiteral("type")); type != settings.cend())
            develop = type->compare(QLatin1StringView("Develop"), Qt::CaseInsensitive) == 0;
    }
    std::vector<LightroomXMP::Unheld> unheld;
    preset.recipe = LightroomXMP::recipe(settings, {}, &unheld).presetCopy();
    // Asked of the preset copy, so a file whose only edit is one the copy leaves out, such as a
    // crop, counts as having none and goes to refusal.
    if (!preset.recipe.hasAdjustments()) {
        // The type matters only at this point: a template of another type that does give
        // adjustments is still returned as a preset.
        if (!develop) return {}; // not a develop preset: nothing was refused
        return {std::nullopt, LightroomPresetNote{preset.name, refusal(settings, unheld)}};
    }
    std::optional<LightroomPresetNote> note;
    // The note copies the name, so it has to be made before preset is moved out in the return
    // below.
    if (!unheld.empty()) note = LightroomPresetNote{preset.name, unheldClause(unheld), false};
    return {std::move(preset), std::move(note)};
}

} // namespace

QStringList folders() {
    const QString adobe =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Adobe/");
    return {adobe + QStringLiteral("CameraRaw/Settings"), adobe + QStringLiteral("CameraRaw/ImportedSettings"),
            adobe + QStringLiteral("Lightroom/Develop Presets")};
}

QList<LightroomPreset> read(const QStringList& folders, QList<LightroomPresetNote>* notes) {
    QList<LightroomPreset> presets;
    QList<LightroomPresetNote> noted;
    // Names are compared exactly here, although the sort ignores case: "Warm" and "warm" are both
    // kept.
    QSet<QString> taken;
    for (const QString& folder : folders) {
        // Folders that do not exist are normal, because folders() lists its paths untested.
        if (!QFileInfo(folder).isDir()) continue;
        for (const QString& path : presetFiles(folder)) {
            Read read = readPreset(path);
            if (read.preset && taken.contains(read.preset->name)) {
                // This replaces the note the file may have brought itself; refused keeps its
                // default, true.
                noted.append({read.preset->name, QStringLiteral("another preset of this name came first")});
                continue;
            }
            if (read.note) noted.append(std::move(*read.note));
            if (!read.preset) continue;
            // Must come before the move below, which takes the name away with the preset.
            taken.insert(read.preset->name);
            presets.append(std::move(*read.preset));
        }
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto byName = [&](const auto& a, const auto& b) { return collator.compare(a.name, b.name) < 0; };
    // Stable, so names that compare equal, such as "Warm" and "warm", stay in reading order.
    std::stable_sort(presets.begin(), presets.end(), byName);
    if (notes) {
        // The caller's list is replaced, not added to.
        std::stable_sort(noted.begin(), noted.end(), byName);
        *notes = std::move(noted);
    }
    return presets;
}

int save(const QList<LightroomPreset>& presets, int* existing) {
    QSet<QString> names;
    // Inside this loop existing is a stored preset and hides the counter parameter of the same
    // name.
    for (const Preset& existing : PresetStore::loadAll()) names.insert(existing.name);
    const QDir folder(PresetStore::folder());
    int saved = 0;
    for (const LightroomPreset& preset : presets) {
        if (preset.name.isEmpty()) continue;
        // The file test also stops a name that is not in the set but whose file is already there.
        if (names.contains(preset.name) ||
            QFileInfo::exists(folder.filePath(PresetStore::fileName(preset.name)))) {
            // The counter is added to and never reset, so the caller sets its starting value.
            if (existing) ++*existing;
            continue;
        }
        try {
            PresetStore::save(preset.name, preset.recipe);
        } catch (const std::exception&) {
            // One failed save does not end the loop. The preset is counted neither as saved nor as
            // existing, and its name stays free for a later one.
            continue;
        }
        // A second preset of this name in the same list is then passed over and counted as
        // existing.
        names.insert(preset.name);
        ++saved;
    }
    return saved;
}

} // namespace lumivale::LightroomPresets
