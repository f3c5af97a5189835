// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/task_group.h>

#include "catalog/PhotoRows.h"

#include <array>
#include <deque>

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

// The text columns of a row, copied out of SQLite while stepping and turned into strings later, on
// worker threads: building a hundred thousand photo records is mostly text conversion.
enum TextColumn {
    tId, tPath, tFolder, tFileName, tCamera, tLens, tColorLabel, tKeywords, tAutoKeywords, textCount
};

constexpr std::array<Column, textCount> textColumns = {id,   path,       folder,   fileName,    camera,
                                                       lens, colorLabel, keywords, autoKeywords};

struct TextRef {
    qsizetype offset = 0;
    qsizetype size = -1; // -1: NULL
};

// A run of consecutive rows: their photos (in the result list) and the bytes of their texts.
struct Chunk {
    qsizetype first = 0; // index of the chunk's first photo in the result
    QByteArray bytes;
    std::vector<std::array<TextRef, textCount>> texts;
};

constexpr qsizetype rowsPerChunk = 2048;

// Many rows share their folder, camera, lens, keywords and label: a text equal to the previous row's is
// shared with it instead of being converted and stored again.
struct RepeatedText {
    QByteArrayView bytes;
    QString text;
    bool read = false;

    const QString& take(QByteArrayView now) {
        if (!read || now != bytes) {
            text = QString::fromUtf8(now);
            bytes = now;
            read = true;
        }
        return text;
    }
};

// Fills in the texts of the chunk's photos.
void convert(const Chunk& chunk, Photo* photos) {
    std::array<RepeatedText, textCount> repeated;
    using Refs = std::array<TextRef, textCount>;
    const auto view = [&](const TextRef& ref) { return QByteArrayView(chunk.bytes).sliced(ref.offset, ref.size); };
    const auto shared = [&](const Refs& refs, TextColumn c) -> const QString& {
        return repeated[c].take(view(refs[c]));
    };
    const auto optional = [&](const Refs& refs, TextColumn c) -> std::optional<QString> {
        if (refs[c].size < 0) return std::nullopt;
        return shared(refs, c);
    };
    for (size_t i = 0; i < chunk.texts.size(); ++i) {
        const auto& refs = chunk.texts[i];
        Photo& p = photos[chunk.first + qsizetype(i)];
        p.id = QString::fromUtf8(view(refs[tId]));
        p.path = QString::fromUtf8(view(refs[tPath]));
        p.folder = shared(refs, tFolder);
        p.fileName = QString::fromUtf8(view(refs[tFileName]));
        p.camera = optional(refs, tCamera);
        p.lens = optional(refs, tLens);
        p.colorLabel = optional(refs, tColorLabel);
        p.keywords = shared(refs, tKeywords);
        p.autoKeywords = shared(refs, tAutoKeywords);
    }
}

// Every column but the texts, which are copied into the chunk.
void readRow(const Row& row, const std::array<int, columnCount>& at, Chunk& chunk, Photo& p) {
    auto& refs = chunk.texts.emplace_back();
    for (int c = 0; c < textCount; ++c) {
        const Column column = textColumns[c];
        const bool optional = column == camera || column == lens || column == colorLabel;
        if (optional && row.isNull(at[column])) continue;
        const QByteArrayView bytes = row.requiredUtf8(at[column]);
        refs[c] = {chunk.bytes.size(), bytes.size()};
        chunk.bytes.append(bytes);
    }
    p.fileSize = row.integer(at[fileSize]);
    p.modifiedAt = row.date(at[modifiedAt]);
    p.captureDate = row.optionalDate(at[captureDate]);
    p.pixelWidth = row.integer(at[pixelWidth]);
    p.pixelHeight = row.integer(at[pixelHeight]);
    p.isRaw = row.boolean(at[isRaw]);
    p.rating = row.integer(at[rating]);
    p.flag = row.integer(at[flag]);
    p.addedAt = row.date(at[addedAt]);
    p.sharpness = row.real(at[sharpness]);
    p.faces = row.integer(at[faces]);
    p.faceQuality = row.optionalReal(at[faceQuality]);
    p.eyesClosed = row.boolean(at[eyesClosed]);
    p.featurePrint = row.optionalBlob(at[featurePrint]);
    p.analyzed = row.boolean(at[analyzed]);
    p.latitude = row.optionalReal(at[latitude]);
    p.longitude = row.optionalReal(at[longitude]);
    p.gpsChecked = row.boolean(at[gpsChecked]);
}

} // namespace

QList<Photo> fetch(Database& db, const QString& sql, std::initializer_list<SqlValue> arguments,
                   qsizetype expectedRows) {
    QList<Photo> photos;
    photos.reserve(expectedRows);
    std::optional<std::array<int, columnCount>> at; // column positions, looked up once per query
    std::deque<Chunk> chunks;                       // kept until every conversion is done
    tbb::task_group conversions;
    // Full chunks are converted on worker threads while SQLite steps on; the list must not move meanwhile.
    const auto dispatch = [&] {
        const Chunk& chunk = chunks.back();
        conversions.run([&chunk, data = photos.data()] { convert(chunk, data); });
    };
    try {
        db.forEachRow(sql, arguments, [&](const Row& row) {
            if (!at) {
                at.emplace();
                for (int c = 0; c < columnCount; ++c) (*at)[c] = row.requireColumn(columnNames[c]);
            }
            if (chunks.empty() || qsizetype(chunks.back().texts.size()) == rowsPerChunk) {
                if (!chunks.empty()) dispatch();
                Chunk& chunk = chunks.emplace_back();
                chunk.first = photos.size();
                chunk.texts.reserve(size_t(rowsPerChunk));
                // Never null, even when every text is empty: an empty text reads as "", as from SQLite.
                chunk.bytes.reserve(rowsPerChunk * 128);
            }
            if (photos.size() == photos.capacity()) {
                conversions.wait();
                photos.reserve(std::max<qsizetype>(photos.size() * 2, rowsPerChunk));
            }
            readRow(row, *at, chunks.back(), photos.emplaceBack());
        });
    } catch (...) {
        conversions.wait();
        throw;
    }
    if (!chunks.empty()) convert(chunks.back(), photos.data()); // the last, partly filled chunk, right here
    conversions.wait();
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
