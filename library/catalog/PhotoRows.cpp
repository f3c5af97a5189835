// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/blocked_range.h>
#include <tbb/concurrent_queue.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "catalog/PhotoRows.h"
#include "catalog/TableParts.h"

#include "db/DatabaseError.h"
#include "db/DbDate.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <vector>

#include <sys/mman.h>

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

// Building a hundred thousand photo records is mostly text conversion, date parsing and allocation: the
// thread that steps the statement only copies each row's values out of SQLite into a compact chunk, and
// the records are built from full chunks on worker threads meanwhile.

// How each column's value is copied out.
enum class Kind : quint8 { integer, real, date, text, blob };

constexpr Kind kindOf(int column) {
    switch (column) {
    case modifiedAt:
    case captureDate:
    case addedAt: return Kind::date;
    case sharpness:
    case faceQuality:
    case latitude:
    case longitude: return Kind::real;
    case featurePrint: return Kind::blob;
    case id:
    case path:
    case folder:
    case fileName:
    case camera:
    case lens:
    case colorLabel:
    case keywords:
    case autoKeywords: return Kind::text;
    default: return Kind::integer;
    }
}

// One value as copied out: a number, or where its bytes lie in the chunk. A date holds either seconds
// (stored as a number) or its text, as its type says.
union Cell {
    qint64 integer;
    double real;
    struct {
        quint32 offset;
        quint32 size;
    } bytes;
};

struct RawRow {
    std::array<Cell, columnCount> cells;
    std::array<Row::Type, columnCount> types; // null for NULL
};

// The values of a run of consecutive rows and the bytes of their texts. Their memory is handed from built
// chunks to new ones: fresh memory costs a page fault per page on first use, which on a busy machine
// takes longer than filling it.
struct ChunkValues {
    QByteArray bytes;
    std::vector<RawRow> rows;
};

// A run of consecutive rows: their values until their records are built, and the first failure met while
// building them.
struct Chunk {
    qsizetype first = 0; // index of the chunk's first photo in the result
    qsizetype size = 0;
    std::unique_ptr<ChunkValues> values;
    std::exception_ptr error;
};

using SpareValues = tbb::concurrent_queue<std::unique_ptr<ChunkValues>>;

// Fresh memory faults in one page at a time, and on a busy or virtual machine each fault costs more than
// filling the page: the huge pages inside a large block are asked for before it is first touched (a hint;
// without them the memory works the same).
void offerHugePages(void* memory, size_t bytes) {
    constexpr uintptr_t hugePage = uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<uintptr_t>(memory) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(hugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

constexpr qsizetype rowsPerChunk = 2048;
// A chunk is closed early when its bytes grow past this, so offsets always fit 32 bits (a value is
// at most a gigabyte in SQLite).
constexpr qsizetype chunkBytesLimit = 64 << 20;

void copyBytes(ChunkValues& chunk, Cell& cell, QByteArrayView bytes) {
    cell.bytes = {quint32(chunk.bytes.size()), quint32(bytes.size())};
    chunk.bytes.append(bytes);
}

// Reads each value the way Row's checked readers would, with as few calls into SQLite as can be; checks
// and conversions wait for the worker.
void copyRow(const Row& row, const std::array<int, columnCount>& at, ChunkValues& chunk) {
    RawRow& raw = chunk.rows.emplace_back();
    for (int c = 0; c < columnCount; ++c) {
        const int column = at[c];
        const Row::Type type = row.type(column);
        raw.types[c] = type;
        if (type == Row::Type::null) continue;
        Cell& cell = raw.cells[c];
        switch (kindOf(c)) {
        case Kind::integer: cell.integer = row.uncheckedInteger(column); break;
        case Kind::real: cell.real = row.uncheckedReal(column); break;
        case Kind::date:
            if (type == Row::Type::integer || type == Row::Type::real) {
                cell.real = row.uncheckedReal(column);
                break;
            }
            copyBytes(chunk, cell, row.utf8(column));
            break;
        case Kind::text: copyBytes(chunk, cell, row.utf8(column)); break;
        case Kind::blob: copyBytes(chunk, cell, row.uncheckedBlob(column)); break;
        }
    }
}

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

// The values of one copied row, checked as Row checks them.
class RawValues {
public:
    RawValues(const ChunkValues& chunk, const RawRow& raw) : chunk_(chunk), raw_(raw) {}

    bool isNull(Column c) const { return raw_.types[c] == Row::Type::null; }
    qint64 integer(Column c) const { return require(c).integer; }
    bool boolean(Column c) const { return integer(c) != 0; }
    double real(Column c) const { return require(c).real; }
    std::optional<double> optionalReal(Column c) const {
        if (isNull(c)) return std::nullopt;
        return raw_.cells[c].real;
    }
    QByteArrayView bytes(Column c) const {
        const auto& place = require(c).bytes;
        return QByteArrayView(chunk_.bytes).sliced(place.offset, place.size);
    }
    QString text(Column c) const { return QString::fromUtf8(bytes(c)); }
    std::optional<QByteArray> optionalBlob(Column c) const {
        if (isNull(c)) return std::nullopt;
        return bytes(c).toByteArray();
    }
    QDateTime date(Column c) const {
        const Row::Type type = raw_.types[c];
        const std::optional<QDateTime> parsed = type == Row::Type::integer || type == Row::Type::real
                                                    ? DbDate::fromSeconds(require(c).real)
                                                    : DbDate::parse(bytes(c));
        if (!parsed) throw DatabaseError(QStringLiteral("column %1 does not hold a date").arg(columnNames[c]));
        return *parsed;
    }
    std::optional<QDateTime> optionalDate(Column c) const {
        if (isNull(c)) return std::nullopt;
        return date(c);
    }

private:
    const Cell& require(Column c) const {
        if (isNull(c)) throw DatabaseError(QStringLiteral("unexpected NULL in column %1").arg(columnNames[c]));
        return raw_.cells[c];
    }

    const ChunkValues& chunk_;
    const RawRow& raw_;
};

// Builds the records of the copied rows into photos onwards; throws the first failure.
void buildRecords(const ChunkValues& values, Photo* photos) {
    std::array<RepeatedText, columnCount> repeated;
    for (size_t i = 0; i < values.rows.size(); ++i) {
        const RawValues row(values, values.rows[i]);
        const auto shared = [&](Column c) -> const QString& { return repeated[c].take(row.bytes(c)); };
        const auto optionalShared = [&](Column c) -> std::optional<QString> {
            if (row.isNull(c)) return std::nullopt;
            return shared(c);
        };
        Photo& p = photos[i];
        p.id = row.text(id);
        p.path = row.text(path);
        p.folder = shared(folder);
        p.fileName = row.text(fileName);
        p.fileSize = row.integer(fileSize);
        p.modifiedAt = row.date(modifiedAt);
        p.captureDate = row.optionalDate(captureDate);
        p.camera = optionalShared(camera);
        p.lens = optionalShared(lens);
        p.pixelWidth = row.integer(pixelWidth);
        p.pixelHeight = row.integer(pixelHeight);
        p.isRaw = row.boolean(isRaw);
        p.rating = row.integer(rating);
        p.flag = row.integer(flag);
        p.colorLabel = optionalShared(colorLabel);
        p.addedAt = row.date(addedAt);
        p.keywords = shared(keywords);
        p.autoKeywords = shared(autoKeywords);
        p.sharpness = row.real(sharpness);
        p.faces = row.integer(faces);
        p.faceQuality = row.optionalReal(faceQuality);
        p.eyesClosed = row.boolean(eyesClosed);
        p.featurePrint = row.optionalBlob(featurePrint);
        p.analyzed = row.boolean(analyzed);
        p.latitude = row.optionalReal(latitude);
        p.longitude = row.optionalReal(longitude);
        p.gpsChecked = row.boolean(gpsChecked);
    }
}

// Builds the records of the chunk's rows in place, keeps the first failure in the chunk, and hands its
// memory on.
void build(Chunk& chunk, Photo* photos, SpareValues& spare) {
    try {
        buildRecords(*chunk.values, photos + chunk.first);
    } catch (...) {
        chunk.error = std::current_exception();
    }
    chunk.values->rows.clear();
    chunk.values->bytes.resize(0); // keeps its memory
    spare.push(std::move(chunk.values));
}

// Fills the empty list with `count` empty records. Their memory is touched by every worker at once first,
// as page faults are the slow part of making them.
void makeEmptyRecords(QList<Photo>& photos, qsizetype count) {
    photos.reserve(count);
    char* memory = reinterpret_cast<char*>(photos.data());
    offerHugePages(memory, size_t(count) * sizeof(Photo));
    tbb::parallel_for(tbb::blocked_range<size_t>(0, size_t(count) * sizeof(Photo), 1 << 20),
                      [&](const tbb::blocked_range<size_t>& range) {
                          std::memset(memory + range.begin(), 0, range.size());
                      });
    photos.resize(count);
}

std::array<int, columnCount> columnPositions(const Row& row) {
    std::array<int, columnCount> at;
    for (int c = 0; c < columnCount; ++c)
        at[c] = row.requireColumn(columnNames[c]);
    return at;
}

// A run of the photo table, read on one connection while others read the other runs.
struct Part {
    TableParts::Part rowids;
    qsizetype rows = 0;
    qsizetype offset = 0; // of its first record in the result
    // The first failure met reading its rows, then the first met building its records: as one statement
    // reads on past a record that cannot be built, a read failure anywhere comes first.
    std::exception_ptr readError;
    std::exception_ptr buildError;
};

// Rows copied out before their records are built, by the same thread: few enough to stay in cache.
constexpr size_t rowsPerBatch = 256;

const QString boundsSql =
    QStringLiteral("SELECT (SELECT min(rowid) FROM photo), (SELECT max(rowid) FROM photo)");
const QString partCountSql = QStringLiteral("SELECT count(*) FROM photo WHERE rowid BETWEEN ? AND ?");
const QString partRowsSql = QStringLiteral("SELECT * FROM photo WHERE rowid BETWEEN ? AND ?");

DatabaseError changedWhileRead() {
    return DatabaseError(QStringLiteral("the photo table changed while it was read"));
}

// Steps the part's rows and builds their records in place, a batch at a time.
void readPart(Database& connection, Part& part, Photo* photos) {
    ChunkValues values;
    values.rows.reserve(rowsPerBatch);
    values.bytes.reserve(rowsPerBatch * 256); // never null: an empty text reads as ""
    qsizetype built = 0;
    const auto buildBatch = [&] {
        if (!part.buildError) try {
                buildRecords(values, photos + part.offset + built);
            } catch (...) {
                part.buildError = std::current_exception();
            }
        built += qsizetype(values.rows.size());
        values.rows.clear();
        values.bytes.resize(0); // keeps its memory
    };
    std::optional<std::array<int, columnCount>> at;
    try {
        connection.forEachRow(partRowsSql, {part.rowids.first, part.rowids.last}, [&](const Row& row) {
            if (!at) at = columnPositions(row);
            // Never past the part's place; the shared read state rules out more rows than counted.
            if (built + qsizetype(values.rows.size()) == part.rows) throw changedWhileRead();
            copyRow(row, *at, values);
            if (values.rows.size() == rowsPerBatch || values.bytes.size() > chunkBytesLimit) buildBatch();
        });
        buildBatch();
        if (built != part.rows) throw changedWhileRead();
    } catch (...) {
        part.readError = std::current_exception();
    }
}

} // namespace

QList<Photo> fetchAll(Database& db, std::span<const std::unique_ptr<Database>> readers) {
    if (readers.empty()) {
        const qint64 rows = db.fetchOneInteger(QStringLiteral("SELECT COUNT(*) FROM photo")).value_or(0);
        return fetch(db, QStringLiteral("SELECT * FROM photo"), {}, rows);
    }
    std::optional<qint64> first, last;
    db.forEachRow(boundsSql, {}, [&](const Row& row) {
        first = row.optionalInteger(0);
        last = row.optionalInteger(1);
    });
    if (!first || !last) return {};
    std::vector<Database*> connections{&db};
    for (const auto& reader : readers)
        connections.push_back(reader.get());
    std::vector<Part> parts;
    for (const TableParts::Part& rowids : TableParts::covering(*first, *last, connections.size()))
        parts.push_back({.rowids = rowids});

    // Counting first gives each part its place in the result, so records are built straight into it.
    TableParts::forEach(connections, parts.size(), [&](Database& connection, size_t i) {
        Part& part = parts[i];
        try {
            part.rows =
                connection.fetchOneInteger(partCountSql, {part.rowids.first, part.rowids.last}).value_or(0);
        } catch (...) {
            part.readError = std::current_exception();
        }
    });
    qsizetype total = 0;
    for (Part& part : parts) {
        if (part.readError) std::rethrow_exception(part.readError);
        part.offset = total;
        total += part.rows;
    }
    QList<Photo> photos;
    makeEmptyRecords(photos, total);
    TableParts::forEach(connections, parts.size(), [&, data = photos.data()](Database& connection, size_t i) {
        readPart(connection, parts[i], data);
    });
    for (const Part& part : parts)
        if (part.readError) std::rethrow_exception(part.readError);
    for (const Part& part : parts)
        if (part.buildError) std::rethrow_exception(part.buildError);
    return photos;
}

QList<Photo> fetch(Database& db, const QString& sql, std::initializer_list<SqlValue> arguments,
                   qsizetype expectedRows) {
    QList<Photo> photos;
    // Making a hundred thousand empty records takes as long as stepping through many chunks: the expected
    // ones are made on workers meanwhile, and the stepping thread never touches the list.
    tbb::task_group making;
    std::atomic<bool> made = false;
    if (expectedRows > 0)
        making.run([&] {
            makeEmptyRecords(photos, expectedRows);
            made = true;
        });
    std::optional<std::array<int, columnCount>> at; // column positions, looked up once per query
    std::deque<Chunk> chunks;                       // kept until every record is built
    SpareValues spare;
    size_t dispatched = 0; // chunks handed to a worker, in order
    qsizetype rows = 0;
    tbb::task_group builds;
    // Full chunks whose records exist are built on worker threads while SQLite steps on; the list neither
    // grows nor moves meanwhile.
    const auto dispatch = [&](size_t end) {
        if (!made) return;
        for (; dispatched < end; ++dispatched) {
            Chunk& chunk = chunks[dispatched];
            if (chunk.first + chunk.size > photos.size()) return;
            builds.run([&chunk, &spare, data = photos.data()] { build(chunk, data, spare); });
        }
    };
    try {
        db.forEachRow(sql, arguments, [&](const Row& row) {
            if (!at) at = columnPositions(row);
            if (chunks.empty() || chunks.back().size == rowsPerChunk ||
                chunks.back().values->bytes.size() > chunkBytesLimit) {
                dispatch(chunks.size());
                Chunk& chunk = chunks.emplace_back();
                chunk.first = rows;
                if (!spare.try_pop(chunk.values)) {
                    chunk.values = std::make_unique<ChunkValues>();
                    chunk.values->rows.reserve(size_t(rowsPerChunk));
                    // Never null, even when every text is empty: an empty text reads as "", as from SQLite.
                    chunk.values->bytes.reserve(rowsPerChunk * 256);
                }
            }
            copyRow(row, *at, *chunks.back().values);
            ++chunks.back().size;
            ++rows;
        });
        making.wait();
        if (photos.size() != rows) {
            builds.wait();
            photos.resize(rows);
            made = true;
        }
    } catch (...) {
        making.wait();
        builds.wait();
        throw;
    }
    if (!chunks.empty()) {
        dispatch(chunks.size() - 1);
        build(chunks.back(), photos.data(), spare); // the last, partly filled chunk, right here
    }
    builds.wait();
    // The failure of the earliest row, as reading the rows in order would meet it.
    for (const Chunk& chunk : chunks)
        if (chunk.error) std::rethrow_exception(chunk.error);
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
