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
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsLast);
        QStringList subfolders;
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                if (!entry.isSymLink()) subfolders.append(entry.filePath());
                continue;
            }
            const QString suffix = entry.suffix().toLower();
            if (suffix == QLatin1StringView("xmp") || suffix == QLatin1StringView("lrtemplate"))
                files.append(entry.filePath());
        }
        // Subfolders are visited in name order after the files of this one.
        std::reverse(subfolders.begin(), subfolders.end());
        pending.append(subfolders);
    }
    return files;
}

std::optional<LightroomPreset> readPreset(const QString& path) {
    const auto bytes = readRegularFile(path, maxFileSize);
    if (!bytes) return std::nullopt;
    const QString text = QString::fromUtf8(*bytes);
    const QFileInfo info(path);

    LightroomPreset preset;
    preset.name = info.fileName().left(info.fileName().lastIndexOf(u'.'));
    LightroomSettings settings;
    if (info.suffix().toLower() == QLatin1StringView("xmp")) {
        settings = LightroomXMP::parse(text).settings;
        if (auto name = LightroomXMP::presetName(text)) preset.name = std::move(*name);
    } else {
        settings = LightroomLua::parse(text);
        if (auto name = LightroomLua::title(text)) preset.name = std::move(*name);
    }
    preset.recipe = LightroomXMP::recipe(settings).presetCopy();
    if (!preset.recipe.hasAdjustments()) return std::nullopt;
    return preset;
}

} // namespace

QStringList folders() {
    const QString adobe =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Adobe/");
    return {adobe + QStringLiteral("CameraRaw/Settings"), adobe + QStringLiteral("CameraRaw/ImportedSettings"),
            adobe + QStringLiteral("Lightroom/Develop Presets")};
}

QList<LightroomPreset> read(const QStringList& folders) {
    QList<LightroomPreset> presets;
    QSet<QString> taken;
    for (const QString& folder : folders) {
        if (!QFileInfo(folder).isDir()) continue;
        for (const QString& path : presetFiles(folder)) {
            auto preset = readPreset(path);
            if (!preset || taken.contains(preset->name)) continue;
            taken.insert(preset->name);
            presets.append(std::move(*preset));
        }
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(presets.begin(), presets.end(), [&](const LightroomPreset& a, const LightroomPreset& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return presets;
}

int save(const QList<LightroomPreset>& presets) {
    QSet<QString> names;
    for (const Preset& existing : PresetStore::loadAll()) names.insert(existing.name);
    const QDir folder(PresetStore::folder());
    int saved = 0;
    for (const LightroomPreset& preset : presets) {
        if (preset.name.isEmpty() || names.contains(preset.name) ||
            QFileInfo::exists(folder.filePath(PresetStore::fileName(preset.name))))
            continue;
        try {
            PresetStore::save(preset.name, preset.recipe);
        } catch (const std::exception&) {
            continue;
        }
        names.insert(preset.name);
        ++saved;
    }
    return saved;
}

} // namespace lumivale::LightroomPresets
