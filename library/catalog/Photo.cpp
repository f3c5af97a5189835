#include "catalog/Photo.h"

#include "analysis/PhotoAnalysis.h"

namespace lumivale {

QString basePath(const QString& photoPath) {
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
        if (end > begin) list.append(piece.mid(begin, end - begin).toString());
    }
    return list;
}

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

template <typename T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
    using ::qHash;
    return value ? qHash(*value, seed) : qHash(-1, seed);
}

size_t hashTime(const QDateTime& time, size_t seed) { return ::qHash(time.toMSecsSinceEpoch(), seed); }

} // namespace

size_t qHash(const Photo& p, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, p.id);
    seed = combine(seed, p.path);
    seed = combine(seed, p.folder);
    seed = combine(seed, p.fileName);
    seed = combine(seed, p.fileSize);
    seed = hashTime(p.modifiedAt, seed);
    seed = p.captureDate ? hashTime(*p.captureDate, seed) : ::qHash(-1, seed);
    seed = hashOptional(p.camera, seed);
    seed = hashOptional(p.lens, seed);
    seed = combine(seed, p.pixelWidth);
    seed = combine(seed, p.pixelHeight);
    seed = combine(seed, p.isRaw);
    seed = combine(seed, p.rating);
    seed = combine(seed, p.flag);
    seed = hashOptional(p.colorLabel, seed);
    seed = hashTime(p.addedAt, seed);
    seed = combine(seed, p.keywords);
    seed = combine(seed, p.autoKeywords);
    seed = combine(seed, p.sharpness);
    seed = combine(seed, p.faces);
    seed = hashOptional(p.faceQuality, seed);
    seed = combine(seed, p.eyesClosed);
    seed = hashOptional(p.featurePrint, seed);
    seed = combine(seed, p.analyzed);
    seed = hashOptional(p.latitude, seed);
    seed = hashOptional(p.longitude, seed);
    seed = combine(seed, p.gpsChecked);
    return seed;
}

} // namespace lumivale
