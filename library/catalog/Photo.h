#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumivale {

struct PhotoAnalysis;

// The library's record of one photo file or one virtual copy of it: exactly one row of the catalog table
// "photo", whose columns carry these names in this order. A plain value; changing it changes nothing in
// the catalog until a catalog operation writes it.
struct Photo {
    QString id;       // upper-case UUID, never changed
    QString path;     // standardised file path; for a virtual copy followed by "#copy-" and 8 id characters
    QString folder;   // standardised folder of the file
    QString fileName; // last component of the file's path
    qint64 fileSize = 0;
    QDateTime modifiedAt; // content modification time when last scanned
    std::optional<QDateTime> captureDate;
    std::optional<QString> camera;
    std::optional<QString> lens;
    qint64 pixelWidth = 0; // as shown upright (orientation applied); 0 when unknown
    qint64 pixelHeight = 0;
    bool isRaw = false;
    qint64 rating = 0; // 0 to 5 stars
    qint64 flag = 0;   // 1 picked, -1 rejected, 0 neither
    std::optional<QString> colorLabel; // one of colorLabelNames()
    QDateTime addedAt;
    QString keywords;     // user keywords separated by commas
    QString autoKeywords; // analysis labels joined with ", "
    double sharpness = 0;
    qint64 faces = 0;
    std::optional<double> faceQuality;
    bool eyesClosed = false;
    std::optional<QByteArray> featurePrint;
    bool analyzed = false;
    std::optional<double> latitude;
    std::optional<double> longitude;
    bool gpsChecked = false;

    static inline const QString virtualCopyMarker = QStringLiteral("#copy-");
    static inline const QString tableName = QStringLiteral("photo");

    bool isVirtualCopy() const { return path.contains(virtualCopyMarker); }
    // The path of the file on disk: path up to the first "#copy-".
    QString filePath() const;
    // The file to open, read, render or move; a virtual copy reaches its source file.
    QString url() const { return filePath(); }
    // The date photos are ordered by: the capture date, else the modification time.
    QDateTime date() const { return captureDate.value_or(modifiedAt); }
    // The user keywords one by one: split at ",", trimmed of spaces and tabs, empty pieces dropped.
    QStringList keywordList() const;
    // Copies the analysis results in and marks the photo analysed.
    void applyAnalysis(const PhotoAnalysis& analysis);

    bool operator==(const Photo& other) const;
};

// The base path of a photo path: the text before the first "#copy-", or the whole path.
QString basePath(const QString& photoPath);

size_t qHash(const Photo& photo, size_t seed = 0);

} // namespace lumivale
