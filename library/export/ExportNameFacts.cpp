/*
 * Gathers what a file-name pattern can use about one photo. fromPhoto copies the catalogue's
 * values and, when asked, goes through readEXIF, which takes the capture tag out of nested variant
 * maps and passes its text to dayFromEXIFDate. A check that fails along that path gives no day
 * rather than an error.
 */
#include "export/ExportNameFacts.h"

#include "catalog/Photo.h"
#include "imageio/ImageProperties.h"

namespace lumivale {

namespace {

// A decimal integer with an optional sign and nothing else.
std::optional<int> decimal(QStringView text) {
    // One sign is allowed: "+7" gives 7, but "+-7" fails because a digit must follow the first
    // sign.
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        const auto rest = decimal(text.mid(1));
        if (!rest || text.size() < 2 || !text[1].isDigit()) return std::nullopt;
        return text.startsWith(u'-') ? -*rest : *rest;
    }
    if (text.isEmpty()) return std::nullopt;
    int value = 0;
    // The day parser passes at most four characters, so value stays far below an int's limit.
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

QString fileStem(const QString& path) {
    const QString last = path.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // A leading dot belongs to the name: ".photo" stays whole, while "a.b.jpg" gives "a.b".
    return dot > 0 ? last.left(dot) : last;
}

} // namespace

ExportNameFacts ExportNameFacts::fromPhoto(const Photo& photo, bool readCaptureDay) {
    const QString file = basePath(photo.path);
    ExportNameFacts facts;
    facts.name = fileStem(file);
    facts.captureDate = photo.captureDate;
    if (photo.modifiedAt.isValid()) facts.fileDate = photo.modifiedAt;
    facts.rating = int(std::clamp<qint64>(photo.rating, -1000, 1000));
    facts.camera = photo.camera;
    if (readCaptureDay) facts.captureDay = readEXIF(file);
    return facts;
}

std::optional<QString> ExportNameFacts::readEXIF(const QString& path) {
    const QVariant exif = readImageProperties(path).value(QStringLiteral("{Exif}"));
    if (exif.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariant date = exif.toMap().value(QStringLiteral("DateTimeOriginal"));
    if (date.typeId() != QMetaType::QString) return std::nullopt;
    return dayFromEXIFDate(date.toString());
}

std::optional<QString> ExportNameFacts::dayFromEXIFDate(const QString& text) {
    if (text.size() < 10) return std::nullopt;
    // Empty pieces are kept so that a doubled colon changes the count or a length and is refused.
    // "2023:7:14 1" fails too, as its month has one digit.
    const QStringList pieces = text.left(10).split(u':', Qt::KeepEmptyParts);
    if (pieces.size() != 3 || pieces[0].size() != 4 || pieces[1].size() != 2 || pieces[2].size() != 2)
        return std::nullopt;
    const auto year = decimal(pieces[0]), month = decimal(pieces[1]), day = decimal(pieces[2]);
    if (!year || !month || !day) return std::nullopt;
    if (*year < 1900 || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
    return QString::asprintf("%04d-%02d-%02d", *year, *month, *day);
}

} // namespace lumivale
