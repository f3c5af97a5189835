/*
 * Implements the photo record's derived values, the copying in of analysis results, and its
 * equality and hash. Virtual copies share their source's file, so the file path is worked out from
 * the record's path by cutting at the marker. Equality and hash list the fields by hand and have
 * to agree for records to work as keys in hashed containers.
 */
#include "catalog/Photo.h"

#include "catalog/PhotoAnalysis.h"

#include <type_traits>

namespace lumivale {

QString basePath(const QString& photoPath) {
    // For example, "/p/a.jpg#copy-1A2B3C4D" gives "/p/a.jpg"; a path without the marker comes back
    // whole.
    const qsizetype marker = photoPath.indexOf(Photo::virtualCopyMarker);
    return marker < 0 ? photoPath : photoPath.left(marker);
}

QString Photo::filePath() const { return basePath(path); }

QStringList Photo::keywordList() const {
    // Spaces and tabs (and the other horizontal space separators) are trimmed; line breaks are kept.
    const auto isHorizontalSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    QStringList list;
    for (const QStringView piece : QStringView(keywords).split(u',', Qt::SkipEmptyParts)) {
        qsizetype begin = 0, end = piece.size();
        while (begin < end && isHorizontalSpace(piece[begin])) ++begin;
        while (end > begin && isHorizontalSpace(piece[end - 1])) --end;
        // The split drops pieces with no characters, but a piece of blanks is caught here, after
        // trimming: "sky, , old town" gives "sky" and "old town".
        if (end > begin) list.append(piece.mid(begin, end - begin).toString());
    }
    return list;
}

// Replaces earlier results entirely: a face quality or print missing from the new analysis clears
// the old one. The user's own keywords stay as they are.
void Photo::applyAnalysis(const PhotoAnalysis& analysis) {
    autoKeywords = analysis.labels.join(QStringLiteral(", "));
    sharpness = analysis.sharpness;
    faces = analysis.faces;
    faceQuality = analysis.faceQuality;
    eyesClosed = analysis.eyesClosed;
    featurePrint = analysis.print;
    analyzed = true;
}

bool Photo::operator==(const Photo& o) const {
    // A field added to the record must be added here too, or photos differing in it alone compare
    // equal.
    return id == o.id && path == o.path && folder == o.folder && fileName == o.fileName &&
           fileSize == o.fileSize && modifiedAt == o.modifiedAt && captureDate == o.captureDate &&
           camera == o.camera && lens == o.lens && pixelWidth == o.pixelWidth && pixelHeight == o.pixelHeight &&
           isRaw == o.isRaw && rating == o.rating && flag == o.flag && colorLabel == o.colorLabel &&
           addedAt == o.addedAt && keywords == o.keywords && autoKeywords == o.autoKeywords &&
           sharpness == o.sharpness && faces == o.faces && faceQuality == o.faceQuality &&
           eyesClosed == o.eyesClosed && featurePrint == o.featurePrint && analyzed == o.analyzed &&
           latitude == o.latitude && longitude == o.longitude && gpsChecked == o.gpsChecked;
}

namespace {

// One field into the running hash: a time by its instant, a missing value as -1, the rest as Qt combines them.
size_t hashField(size_t seed, const QDateTime& time) { return ::qHash(time.toMSecsSinceEpoch(), seed); }

template <typename T>
size_t hashField(size_t seed, const std::optional<T>& value) {
    using ::qHash;
    if (!value) return qHash(-1, seed);
    // A date goes to the overload for times, so equal instants written in different time zones
    // hash alike, just as they compare equal.
    if constexpr (std::is_same_v<T, QDateTime>) return hashField(seed, *value);
    else return qHash(*value, seed);
}

template <typename T>
size_t hashField(size_t seed, const T& value) {
    return QtPrivate::QHashCombine{}(seed, value);
}

// The fold runs left to right, each result seeding the next field, so the order of the fields
// affects the hash.
template <typename... Fields>
size_t hashFields(size_t seed, const Fields&... fields) {
    ((seed = hashField(seed, fields)), ...);
    return seed;
}

} // namespace

size_t qHash(const Photo& p, size_t seed) {
    // Each field hashed here must also be compared in operator==, otherwise equal photos could get
    // different hashes.
    return hashFields(seed, p.id, p.path, p.folder, p.fileName, p.fileSize, p.modifiedAt, p.captureDate, p.camera,
                      p.lens, p.pixelWidth, p.pixelHeight, p.isRaw, p.rating, p.flag, p.colorLabel, p.addedAt,
                      p.keywords, p.autoKeywords, p.sharpness, p.faces, p.faceQuality, p.eyesClosed, p.featurePrint,
                      p.analyzed, p.latitude, p.longitude, p.gpsChecked);
}

} // namespace lumivale
