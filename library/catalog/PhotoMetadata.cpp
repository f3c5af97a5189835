/*
 * Picks size, capture date, camera and lens out of an image's properties. Each value is looked up
 * separately, so one that is missing or malformed leaves the others intact. Dates go through a
 * strict fixed-width parser whose small readers share a position and move it forward as they
 * succeed.
 */
#include "catalog/PhotoMetadata.h"

#include "catalog/ImagePropertyValues.h"
#include "imageio/ImageProperties.h"

namespace lumivale {

using namespace ImagePropertyValues;

namespace {

// Spaces and tabs (any horizontal space separator) off both ends; an all-space text becomes empty.
QString trimmedOfSpaces(const QString& text) {
    const auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Takes exactly the given number of ASCII digits, so signs and blanks fail. The position moves
// only on success, though value may already be partly overwritten by then.
bool readNumber(QStringView text, qsizetype& pos, int digits, int& value) {
    if (pos + digits > text.size()) return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const char16_t c = text[pos + i].unicode();
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    pos += digits;
    return true;
}

bool readSeparator(QStringView text, qsizetype& pos, char16_t separator) {
    if (pos >= text.size() || text[pos] != separator) return false;
    ++pos;
    return true;
}

// "yyyy:MM:dd HH:mm:ss" as a time of the computer's own time zone (EXIF dates carry no zone).
std::optional<QDateTime> parseExifDate(QStringView text) {
    qsizetype pos = 0;
    int year, month, day, hour, minute, second;
    // The chain stops at the first failure, so past it all six numbers are set. The final test
    // refuses trailing text, such as the fraction in "2024:05:01 10:20:30.5".
    if (!readNumber(text, pos, 4, year) || !readSeparator(text, pos, u':') || !readNumber(text, pos, 2, month) ||
        !readSeparator(text, pos, u':') || !readNumber(text, pos, 2, day) || !readSeparator(text, pos, u' ') ||
        !readNumber(text, pos, 2, hour) || !readSeparator(text, pos, u':') || !readNumber(text, pos, 2, minute) ||
        !readSeparator(text, pos, u':') || !readNumber(text, pos, 2, second) || pos != text.size())
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Digits can fit the pattern and still name no real date: "0000:00:00 00:00:00" and 30
    // February end here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;
    // Kept in UTC: 14:00 on a computer two hours ahead of UTC becomes 12:00.
    return local.toUTC();
}

} // namespace

PhotoMetadata PhotoMetadata::read(const QString& path) { return fromProperties(readImageProperties(path)); }

PhotoMetadata PhotoMetadata::fromProperties(const QVariantMap& properties) {
    PhotoMetadata metadata;

    metadata.width = integerValue(properties, QStringLiteral("PixelWidth")).value_or(0);
    metadata.height = integerValue(properties, QStringLiteral("PixelHeight")).value_or(0);
    // Orientations 5 to 8 include a quarter turn, so a 4000 by 3000 image with orientation 6 is
    // recorded as 3000 by 4000. Without an orientation the stored size stands.
    if (const auto orientation = integerValue(properties, QStringLiteral("Orientation")); orientation && *orientation >= 5)
        std::swap(metadata.width, metadata.height);

    const auto exif = dictionary(properties, QStringLiteral("{Exif}"));
    const auto tiff = dictionary(properties, QStringLiteral("{TIFF}"));
    if (exif) {
        // A date text that does not parse leaves the capture date empty, the same as a missing
        // one.
        if (const auto text = textValue(*exif, QStringLiteral("DateTimeOriginal")))
            metadata.captureDate = parseExifDate(*text);
        // A lens name made up of blanks becomes an empty text, which is still distinct from no
        // lens at all.
        if (const auto lens = textValue(*exif, QStringLiteral("LensModel"))) metadata.lens = trimmedOfSpaces(*lens);
    }
    if (tiff) {
        if (const auto model = textValue(*tiff, QStringLiteral("Model"))) metadata.camera = trimmedOfSpaces(*model);
    }
    return metadata;
}

} // namespace lumivale
