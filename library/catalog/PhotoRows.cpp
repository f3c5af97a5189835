#include "catalog/PhotoRows.h"

#include <array>

namespace lumivale::PhotoRows {

namespace {

enum Column {
    id, path, folder, fileName, fileSize, modifiedAt, captureDate, camera, lens, pixelWidth, pixelHeight,
    isRaw, rating, flag, colorLabel, addedAt, keywords, autoKeywords, sharpness, faces, faceQuality,
    eyesClosed, featurePrint, analyzed, latitude, longitude, gpsChecked, columnCount
};

constexpr std::array<QStringView, columnCount> columnNames = {
    u"id", u"path", u"folder", u"fileName", u"fileSize", u"modifiedAt", u"captureDate", u"camera", u"lens",
    u"pixelWidth", u"pixelHeight", u"isRaw", u"rating", u"flag", u"colorLabel", u"addedAt", u"keywords",
    u"autoKeywords", u"sharpness", u"faces", u"faceQuality", u"eyesClosed", u"featurePrint", u"analyzed",
    u"latitude", u"longitude", u"gpsChecked"};

const QString insertSql = QStringLiteral(
    "INSERT INTO photo (id, path, folder, fileName, fileSize, modifiedAt, captureDate, camera, lens, "
    "pixelWidth, pixelHeight, isRaw, rating, flag, colorLabel, addedAt, keywords, autoKeywords, sharpness, "
    "faces, faceQuality, eyesClosed, featurePrint, analyzed, latitude, longitude, gpsChecked) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

const QString updateSql = QStringLiteral(
    "UPDATE photo SET path = ?, folder = ?, fileName = ?, fileSize = ?, modifiedAt = ?, captureDate = ?, "
    "camera = ?, lens = ?, pixelWidth = ?, pixelHeight = ?, isRaw = ?, rating = ?, flag = ?, colorLabel = ?, "
    "addedAt = ?, keywords = ?, autoKeywords = ?, sharpness = ?, faces = ?, faceQuality = ?, eyesClosed = ?, "
    "featurePrint = ?, analyzed = ?, latitude = ?, longitude = ?, gpsChecked = ? WHERE id = ?");

// Every column but the id, in column order.
std::array<SqlValue, columnCount - 1> valuesAfterId(const Photo& p) {
    return {p.path,         p.folder,     p.fileName,    p.fileSize,      p.modifiedAt, p.captureDate,
            p.camera,       p.lens,       p.pixelWidth,  p.pixelHeight,   p.isRaw,      p.rating,
            p.flag,         p.colorLabel, p.addedAt,     p.keywords,      p.autoKeywords, p.sharpness,
            p.faces,        p.faceQuality, p.eyesClosed, p.featurePrint,  p.analyzed,   p.latitude,
            p.longitude,    p.gpsChecked};
}

// Many rows share their folder, camera, lens, keywords and label: a text equal to the previous row's is
// shared with it instead of being converted and stored again.
struct RepeatedText {
    QByteArray bytes;
    QString text;

    const QString& read(const Row& row, int column) {
        const QByteArrayView now = row.utf8(column);
        if (now != QByteArrayView(bytes) || text.isNull()) {
            text = row.text(column);
            bytes = now.toByteArray();
        }
        return text;
    }
    std::optional<QString> readOptional(const Row& row, int column) {
        if (row.isNull(column)) return std::nullopt;
        return read(row, column);
    }
};

struct RepeatedTexts {
    RepeatedText folder, camera, lens, colorLabel, keywords, autoKeywords;
};

Photo read(const Row& row, const std::array<int, columnCount>& at, RepeatedTexts& repeated) {
    Photo p;
    p.id = row.text(at[id]);
    p.path = row.text(at[path]);
    p.folder = repeated.folder.read(row, at[folder]);
    p.fileName = row.text(at[fileName]);
    p.fileSize = row.integer(at[fileSize]);
    p.modifiedAt = row.date(at[modifiedAt]);
    p.captureDate = row.optionalDate(at[captureDate]);
    p.camera = repeated.camera.readOptional(row, at[camera]);
    p.lens = repeated.lens.readOptional(row, at[lens]);
    p.pixelWidth = row.integer(at[pixelWidth]);
    p.pixelHeight = row.integer(at[pixelHeight]);
    p.isRaw = row.boolean(at[isRaw]);
    p.rating = row.integer(at[rating]);
    p.flag = row.integer(at[flag]);
    p.colorLabel = repeated.colorLabel.readOptional(row, at[colorLabel]);
    p.addedAt = row.date(at[addedAt]);
    p.keywords = repeated.keywords.read(row, at[keywords]);
    p.autoKeywords = repeated.autoKeywords.read(row, at[autoKeywords]);
    p.sharpness = row.real(at[sharpness]);
    p.faces = row.integer(at[faces]);
    p.faceQuality = row.optionalReal(at[faceQuality]);
    p.eyesClosed = row.boolean(at[eyesClosed]);
    p.featurePrint = row.optionalBlob(at[featurePrint]);
    p.analyzed = row.boolean(at[analyzed]);
    p.latitude = row.optionalReal(at[latitude]);
    p.longitude = row.optionalReal(at[longitude]);
    p.gpsChecked = row.boolean(at[gpsChecked]);
    return p;
}

} // namespace

QList<Photo> fetch(Database& db, const QString& sql, std::initializer_list<SqlValue> arguments,
                   qsizetype expectedRows) {
    QList<Photo> photos;
    photos.reserve(expectedRows);
    std::optional<std::array<int, columnCount>> at; // column positions, looked up once per query
    RepeatedTexts repeated;
    db.forEachRow(sql, arguments, [&](const Row& row) {
        if (!at) {
            at.emplace();
            for (int c = 0; c < columnCount; ++c) (*at)[c] = row.requireColumn(columnNames[c]);
        }
        photos.emplaceBack(read(row, *at, repeated));
    });
    return photos;
}

std::optional<Photo> fetchByPath(Database& db, const QString& photoPath) {
    QList<Photo> photos = fetch(db, QStringLiteral("SELECT * FROM photo WHERE path = ?"), {photoPath});
    if (photos.isEmpty()) return std::nullopt;
    return std::move(photos.first());
}

void insert(Database& db, const Photo& photo) {
    const auto rest = valuesAfterId(photo);
    std::array<SqlValue, columnCount> values;
    values[0] = photo.id;
    std::copy(rest.begin(), rest.end(), values.begin() + 1);
    db.execute(insertSql, Database::Arguments(values));
}

void update(Database& db, const Photo& photo) {
    const auto rest = valuesAfterId(photo);
    std::array<SqlValue, columnCount> values;
    std::copy(rest.begin(), rest.end(), values.begin());
    values[columnCount - 1] = photo.id;
    db.execute(updateSql, Database::Arguments(values));
}

} // namespace lumivale::PhotoRows
