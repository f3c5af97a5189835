#include "catalog/PresetStore.h"

#include "catalog/PresetError.h"
#include "recipe/JSONReader.h"
#include "support/AppPaths.h"
#include "support/AtomicFile.h"
#include "support/FileReading.h"
#include "support/TextPrefix.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <algorithm>
#include <mutex>

namespace lumivale::PresetStore {

namespace {

const QString extension = QStringLiteral(".json");
const QString partsKey = QStringLiteral("presetParts");
// The name a preset was saved under, kept in its file when the file name had to differ from it, so that
// saving the same preset again replaces it while another name of the same file is refused.
const QString nameKey = QStringLiteral("presetName");

// File systems allow 255 bytes per name; the atomic write adds a temporary suffix to the name.
constexpr qsizetype maxStemBytes = 200;

std::mutex folderLock; // guards folderOverride: set by the UI thread, read by folder()
std::optional<QString> folderOverride;

const QString& defaultFolder() {
    static const QString path = [] {
        QString folder = AppPaths::appFolder() + QStringLiteral("/Presets");
        QDir().mkpath(folder);
        return folder;
    }();
    return path;
}

Mask localMask(const QString& kind, const QString& name, const std::function<void(Mask&)>& adjust) {
    Mask mask(kind);
    mask.name = name;
    adjust(mask);
    return mask;
}

Preset builtIn(const QString& name, const std::function<void(EditRecipe&)>& change) {
    Preset preset;
    preset.name = name;
    preset.builtIn = true;
    change(preset.recipe);
    return preset;
}

QList<Preset> makeBuiltIns() {
    QList<Preset> presets;
    presets << builtIn(QStringLiteral("Punchy"), [](EditRecipe& r) {
        r.tone.contrast = 25;
        r.tone.highlights = -20;
        r.tone.shadows = 15;
        r.color.vibrance = 25;
        r.effects.clarity = 20;
    });
    presets << builtIn(QStringLiteral("Soft matte"), [](EditRecipe& r) {
        r.tone.contrast = -15;
        r.tone.highlights = -25;
        r.tone.shadows = 25;
        r.curves.rgb = {{0, 0.07}, {0.3, 0.3}, {1, 0.96}};
        r.color.saturation = -12;
    });
    presets << builtIn(QStringLiteral("Warm evening"), [](EditRecipe& r) {
        r.whiteBalance.temperature = 18;
        r.whiteBalance.tint = 4;
        r.tone.highlights = -30;
        r.tone.shadows = 20;
        r.color.vibrance = 15;
        r.effects.vignette = -20;
    });
    presets << builtIn(QStringLiteral("Black and white"), [](EditRecipe& r) {
        r.tone.contrast = 30;
        r.tone.blacks = -15;
        r.color.saturation = -100;
        r.effects.clarity = 20;
    });
    presets << builtIn(QStringLiteral("Portrait: soft skin, bright eyes"), [](EditRecipe& r) {
        r.tone.highlights = -10;
        r.tone.shadows = 8;
        r.masks.push_back(localMask(QStringLiteral("skin"), QStringLiteral("Soften skin"), [](Mask& m) {
            m.clarity = -15;
            m.texture = -40;
        }));
        r.masks.push_back(localMask(QStringLiteral("eyes"), QStringLiteral("Brighten eyes"), [](Mask& m) {
            m.exposure = 0.3;
            m.clarity = 15;
        }));
        r.masks.push_back(localMask(QStringLiteral("teeth"), QStringLiteral("Whiten teeth"), [](Mask& m) {
            m.exposure = 0.2;
            m.saturation = -45;
        }));
    });
    presets << builtIn(QStringLiteral("Landscape: deep sky"), [](EditRecipe& r) {
        r.tone.contrast = 10;
        r.tone.shadows = 18;
        r.color.vibrance = 18;
        r.masks.push_back(localMask(QStringLiteral("sky"), QStringLiteral("Deeper sky"), [](Mask& m) {
            m.exposure = -0.45;
            m.saturation = 16;
            m.dehaze = 18;
        }));
    });
    presets << builtIn(QStringLiteral("Subject pop"), [](EditRecipe& r) {
        r.masks.push_back(localMask(QStringLiteral("subject"), QStringLiteral("Lift the subject"), [](Mask& m) {
            m.exposure = 0.3;
            m.clarity = 12;
        }));
        r.masks.push_back(localMask(QStringLiteral("background"), QStringLiteral("Quiet the background"),
                                    [](Mask& m) {
                                        m.exposure = -0.4;
                                        m.saturation = -10;
                                    }));
    });
    return presets;
}

std::optional<Preset> readPreset(const QString& path, const QString& name) {
    const auto bytes = readRegularFile(path, maxFileSize);
    if (!bytes) return std::nullopt;
    EditRecipe stored;
    try {
        stored = EditRecipe::fromJSON(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Preset preset;
    preset.name = name;
    preset.parts = readParts(*bytes);
    if (!preset.parts) {
        preset.recipe = stored.presetCopy();
    } else if (preset.parts->empty()) {
        return std::nullopt;
    } else {
        preset.recipe = EditRecipe().copyParts(*preset.parts, stored.presetCopy());
    }
    return preset;
}

// Whole code points of text whose UTF-8 form fits in maxBytes: for a first character too long for any file
// name (a letter with hundreds of combining marks), so the name is never cut to nothing.
QString codePointsWithin(const QString& text, qsizetype maxBytes) {
    qsizetype end = 0;
    qsizetype bytes = 0;
    while (end < text.size()) {
        const qsizetype units =
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
        bytes += QStringView(text).sliced(end, units).toUtf8().size();
        if (bytes > maxBytes) break;
        end += units;
    }
    return text.left(end);
}

// The name a preset file says it was saved under, or none.
std::optional<QString> storedName(const QString& path) {
    const auto bytes = readRegularFile(path, maxFileSize);
    if (!bytes) return std::nullopt;
    const QJsonDocument document = JSONReader::parse(*bytes);
    const QJsonValue name = document.object().value(nameKey);
    if (!name.isString() || JSONReader::isUnreadable(name)) return std::nullopt;
    return name.toString();
}

} // namespace

QString folder() {
    {
        const std::lock_guard lock(folderLock);
        if (folderOverride) return *folderOverride;
    }
    return defaultFolder();
}

void setFolder(const QString& path) {
    const std::lock_guard lock(folderLock);
    folderOverride = path;
}

const QList<Preset>& builtIns() {
    static const QList<Preset> presets = makeBuiltIns();
    return presets;
}

QList<Preset> loadAll() {
    const QDir dir(folder());
    // Hidden files count too; only the exact lower-case extension does.
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<Preset> user;
    for (const QString& entry : entries) {
        if (!entry.endsWith(extension, Qt::CaseSensitive)) continue;
        const QString name = entry.chopped(extension.size());
        if (name.isEmpty()) continue;
        if (auto preset = readPreset(dir.filePath(entry), name)) user.append(std::move(*preset));
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(user.begin(), user.end(),
                     [&](const Preset& a, const Preset& b) { return collator.compare(a.name, b.name) < 0; });
    return builtIns() + user;
}

std::optional<RecipeParts> readParts(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = JSONReader::parse(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue list = document.object().value(partsKey);
    if (!list.isArray()) return std::nullopt;
    RecipeParts parts;
    for (const QJsonValue& element : list.toArray()) {
        if (!element.isString()) continue;
        if (const auto part = RecipePart::fromRawValue(element.toString())) parts.insert(*part);
    }
    return parts;
}

QString fileName(const QString& name) {
    QString stem;
    stem.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            stem += c;
            stem += name[++i];
        } else if (c == u'/' || c == u':' || c.category() == QChar::Other_Control || c.isSurrogate()) {
            stem += u'-'; // also NUL, line breaks and unpaired surrogates, which no file name should hold
        } else {
            stem += c;
        }
    }
    // A leading dot would hide the file, and "." or ".." would name a folder.
    if (stem.startsWith(u'.')) stem[0] = u'-';
    if (stem.isEmpty()) stem = QStringLiteral("-");
    QString cut = prefixWithin(stem, maxStemBytes);
    if (cut.isEmpty()) cut = codePointsWithin(stem, maxStemBytes);
    return cut + extension;
}

void save(const QString& name, const EditRecipe& recipe, const std::optional<RecipeParts>& parts) {
    if (name.isEmpty()) throw PresetError(QStringLiteral("a preset needs a name."));
    EditRecipe copy = recipe.presetCopy();
    if (parts && *parts != RecipePart::allParts()) {
        copy = EditRecipe().copyParts(*parts, copy);
        JSONValue::Array list;
        for (RecipePart part : RecipePart::allCases())
            if (parts->count(part)) list.emplace_back(part.rawValue());
        copy.unknown[partsKey] = JSONValue(std::move(list));
    }
    const QString file = fileName(name);
    const QString path = QDir(folder()).filePath(file);
    const QString stem = file.chopped(extension.size());
    if (stem != name) {
        // A name that had to be changed to make its file name must not silently replace another preset that
        // owns that file (for example "Sun/Rain" and "Sun-Rain"); the same name saved again does replace it.
        if (QFileInfo::exists(path) && storedName(path) != name)
            throw PresetError(
                QStringLiteral("its name is saved as “%1”, and a preset of that name already exists.").arg(stem));
        copy.unknown[nameKey] = JSONValue(name);
    }
    const QByteArray bytes = copy.jsonData();
    QString error;
    if (!writeFileAtomically(path, bytes, &error)) throw PresetError(error);
}

void deletePreset(const QString& name) {
    if (name.isEmpty()) return; // no preset has an empty name
    const QDir dir(folder());
    // A listed name is the file name itself, even where the file was made by another program with a name
    // fileName would have changed; such a name never holds "/", so it stays in the folder.
    const QString literal = name + extension;
    if (!name.contains(u'/') && !name.contains(QChar(0)) &&
        QFileInfo(dir.filePath(literal)).isFile()) {
        QFile::remove(dir.filePath(literal));
        return;
    }
    QFile::remove(dir.filePath(fileName(name)));
}

} // namespace lumivale::PresetStore
