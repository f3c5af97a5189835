/*
 * Works out the names exports will get and keeps the naming section in step with the stored
 * pattern. That pattern feeds both the choice shown and the live example; customNaming_ only
 * overrides how the choice is shown. prepareNaming migrates the pattern, then has capture days
 * read on the pool. liveExample uses whatever days have arrived, so its text can change at a later
 * stateChanged.
 */
#include "sheets/ExportSheet.h"

#include "export/ExportNameFacts.h"
#include "export/ExportNaming.h"
#include "model/Settings.h"
#include "support/BaseName.h"

#include <QFileInfo>

namespace lumivale {

namespace {

QString folderOf(const Photo& photo) { return QFileInfo(photo.url()).path(); }

} // namespace

QString ExportSheet::cleanedSubfolder(const QString& name) {
    QString cleaned = trimmedSpacesAndTabs(name);
    // Slashes go first, so the text stays one folder level: "2024/June" becomes "2024-June".
    cleaned.replace(u'/', u'-');
    // "." or ".." would put the files among the originals or above them.
    cleaned = cleanBaseName(cleaned);
    return cleaned.isEmpty() ? QStringLiteral("Edited") : cleaned;
}

QString ExportSheet::targetFolder(const Photo& photo) const {
    return folderOf(photo) + u'/' + cleanedSubfolder(subfolder());
}

QTimeZone ExportSheet::zone() const {
    return services_.timeZone ? services_.timeZone() : QTimeZone::systemTimeZone();
}

QString ExportSheet::namingChoice() const {
    // The flag is needed because a custom pattern can equal a preset's text; without it the choice
    // would leave custom and showsPatternField would hide the field.
    if (customNaming_) return customChoice;
    const QString pattern = namePattern();
    for (const auto& [label, presetPattern] : ExportNaming::presets())
        if (presetPattern == pattern) return presetPattern;
    return customChoice;
}

void ExportSheet::setNamingChoice(const QString& choice) {
    const bool custom = choice == customChoice;
    // A choice other than custom is itself the pattern to store; picking custom leaves the stored
    // pattern as the text to edit from.
    if (!custom) setNamePattern(choice);
    if (customNaming_ != custom) {
        customNaming_ = custom;
        Q_EMIT stateChanged();
    }
}

QString ExportSheet::liveExample() const {
    if (photos_.isEmpty()) return {};
    const QString extension = QStringLiteral(".") + ExportFormats::fileExtension(format());
    const QString pattern = namePattern();
    const int count = int(photos_.size());
    const QTimeZone timeZone = zone();
    const auto nameOf = [&](const Photo& photo, int sequence) {
        ExportNameFacts facts = ExportNameFacts::fromPhoto(photo, false);
        const auto day = exampleDays_.constFind(photo.id);
        facts.captureDay = day == exampleDays_.constEnd() ? std::nullopt : std::optional<QString>(*day);
        return ExportNaming::expand(pattern, facts, sequence, count, timeZone);
    };
    const bool beside = destination() == Destination::beside;
    const QString first = nameOf(photos_[0], 1);
    QString text = first + extension;
    if (count >= 2) {
        QString second = nameOf(photos_[1], 2);
        // Equal names clash only inside one folder. Beside the originals, photos from /a and /b
        // get separate subfolders and may share a name; with one chosen folder the second is
        // numbered. Case is ignored in both comparisons.
        const bool apart = beside && targetFolder(photos_[0]).toLower() != targetFolder(photos_[1]).toLower();
        if (!apart && second.compare(first, Qt::CaseInsensitive) == 0) second = ExportNaming::numbered(second, 2);
        text += QStringLiteral(", ") + second + extension;
        if (count >= 3) text += QStringLiteral("\u2026");
    }
    if (beside)
        text = QFileInfo(folderOf(photos_[0])).fileName() + u'/' + cleanedSubfolder(subfolder()) + u'/' + text;
    return text;
}

void ExportSheet::prepareNaming() {
    const std::optional<QString> stored =
        services_.settings->contains(Keys::namePattern) ? std::optional<QString>(namePattern()) : std::nullopt;
    const ExportNaming::Migration migration = ExportNaming::migratedPattern(stored, rename(), suffix(), !single());
    if (!stored || migration.pattern != *stored) setNamePattern(migration.pattern);
    if (migration.clearRename) setRename(QString());

    // A photo on a slow or dead mount must not hold the window: its day arrives when it arrives.
    QStringList ids, files;
    for (const Photo& photo : photos_.mid(0, 2)) {
        ids.append(photo.id);
        files.append(photo.url());
    }
    if (files.isEmpty()) return;
    inBackground(
        [files] {
            std::vector<std::optional<QString>> days;
            for (const QString& file : files) days.push_back(ExportNameFacts::readEXIF(file));
            return days;
        },
        [ids](ExportSheet& sheet, std::vector<std::optional<QString>> days) {
            bool changed = false;
            // ids and files were filled in the same order, so days[i] belongs to ids[i]. A file
            // with no day adds no entry, and liveExample then expands its name without one.
            for (std::size_t i = 0; i < days.size(); ++i)
                if (days[i]) {
                    sheet.exampleDays_[ids[qsizetype(i)]] = *days[i];
                    changed = true;
                }
            if (changed) Q_EMIT sheet.stateChanged();
        });
}

} // namespace lumivale
