#include "CatalogTestSupport.h"
#include "catalog/PhotoOrder.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Enough rows to be built in several chunks on several threads, with the last chunk partly filled.
constexpr int manyRows = 5000;

// A photo row read field by field with Row's checked readers, in row order: what every fetch must equal.
Photo readOneByOne(const Row& row) {
    const auto at = [&](const char* name) { return row.requireColumn(QString::fromLatin1(name)); };
    Photo p;
    p.id = row.text(at("id"));
    p.path = row.text(at("path"));
    p.folder = row.text(at("folder"));
    p.fileName = row.text(at("fileName"));
    p.fileSize = row.integer(at("fileSize"));
    p.modifiedAt = row.date(at("modifiedAt"));
    p.captureDate = row.optionalDate(at("captureDate"));
    p.camera = row.optionalText(at("camera"));
    p.lens = row.optionalText(at("lens"));
    p.pixelWidth = row.integer(at("pixelWidth"));
    p.pixelHeight = row.integer(at("pixelHeight"));
    p.isRaw = row.boolean(at("isRaw"));
    p.rating = row.integer(at("rating"));
    p.flag = row.integer(at("flag"));
    p.colorLabel = row.optionalText(at("colorLabel"));
    p.addedAt = row.date(at("addedAt"));
    p.keywords = row.text(at("keywords"));
    p.autoKeywords = row.text(at("autoKeywords"));
    p.sharpness = row.real(at("sharpness"));
    p.faces = row.integer(at("faces"));
    p.faceQuality = row.optionalReal(at("faceQuality"));
    p.eyesClosed = row.boolean(at("eyesClosed"));
    p.featurePrint = row.optionalBlob(at("featurePrint"));
    p.analyzed = row.boolean(at("analyzed"));
    p.latitude = row.optionalReal(at("latitude"));
    p.longitude = row.optionalReal(at("longitude"));
    p.gpsChecked = row.boolean(at("gpsChecked"));
    return p;
}

// A library whose rows hold what other tools and older versions leave behind: dates in the shorter
// forms and as numbers, missing optional values, empty and non-ASCII texts, numbers stored as text, and
// texts that repeat from row to row or change on every row.
struct OddLibrary : ::testing::Test {
    Scratch scratch;
    Catalog catalog{scratch.catalogPath()};

    void SetUp() override {
        QList<Photo> photos;
        for (int i = 0; i < manyRows; ++i) {
            Photo p = makePhoto(QString::fromUtf8("/lib/%1/\u5199\u771f %2.jpg").arg(i / 900).arg(i),
                                utc(2022, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60));
            if (i % 3 == 0) p.captureDate.reset();
            if (i % 4) p.camera = i % 8 == 1 ? QString() : QStringLiteral("Cam %1").arg(i / 1500);
            if (i % 6 == 0) p.lens = QString::fromUtf8("Obj\u00e9ctif \U0001F4F7 %1").arg(i);
            if (i % 5 == 0) p.colorLabel = QStringLiteral("green");
            p.keywords = i % 2 ? QString() : QStringLiteral("a, b");
            if (i % 7 == 0) p.featurePrint = i % 14 ? QByteArray(8, char(i)) : QByteArray();
            if (i % 9 == 0) p.faceQuality = i / 1000.0;
            photos.append(p);
        }
        insertPhotos(catalog, photos);
        catalog.db().write([](Database& db) {
            db.execute("UPDATE photo SET modifiedAt = substr(modifiedAt, 1, 16) WHERE rowid % 10 = 1");
            db.execute("UPDATE photo SET modifiedAt = replace(modifiedAt, ' ', 'T') || 'Z' WHERE rowid % 10 = 2");
            db.execute("UPDATE photo SET captureDate = 1700000000 + rowid WHERE rowid % 10 = 3");
            db.execute("UPDATE photo SET addedAt = 1700000000.25 WHERE rowid % 10 = 4");
            db.execute("UPDATE photo SET addedAt = '2024-02-29' WHERE rowid % 10 = 5");
            db.execute("UPDATE photo SET addedAt = '2024-02-29 10:11:12.123456789' WHERE rowid % 10 = 6");
            db.execute("UPDATE photo SET rating = '4', sharpness = '0.5' WHERE rowid % 11 = 0");
        });
    }

    QList<Photo> oneByOne(const QString& sql) {
        QList<Photo> photos;
        catalog.db().read([&](Database& db) {
            db.forEachRow(sql, {}, [&](const Row& row) { photos.append(readOneByOne(row)); });
        });
        return photos;
    }
    QList<Photo> fetched(const QString& sql) {
        return catalog.db().read([&](Database& db) { return PhotoRows::fetch(db, sql); });
    }
};

} // namespace

TEST_F(OddLibrary, RecordsBuiltInParallelEqualThoseReadOneByOne) {
    const QString all = QStringLiteral("SELECT * FROM photo ORDER BY rowid");
    const QList<Photo> expected = oneByOne(all);
    ASSERT_EQ(expected.size(), manyRows);
    // Read in the table's order, in reverse, and with the columns in another order.
    EXPECT_EQ(fetched(all), expected);
    QList<Photo> reversed = expected;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(fetched("SELECT * FROM photo ORDER BY rowid DESC"), reversed);
    EXPECT_EQ(fetched("SELECT gpsChecked, longitude, latitude, analyzed, featurePrint, eyesClosed, faceQuality, "
                      "faces, sharpness, autoKeywords, keywords, addedAt, colorLabel, flag, rating, isRaw, "
                      "pixelHeight, pixelWidth, lens, camera, captureDate, modifiedAt, fileSize, fileName, folder, "
                      "path, id FROM photo ORDER BY rowid"),
              expected);

    // The whole load gives the same records, in date then name order.
    QList<Photo> sorted = expected;
    PhotoOrder::sortByDateAndName(sorted);
    EXPECT_EQ(catalog.loadPhotos().photos, sorted);
}

TEST_F(OddLibrary, EmptyResultsGiveNoRecords) {
    EXPECT_TRUE(fetched("SELECT * FROM photo WHERE path = 'nowhere'").isEmpty());
}

// A faulty row fails the whole read with the fault that reading the rows in order meets first, wherever
// the rows are built.
TEST_F(OddLibrary, TheFirstFaultyRowInOrderNamesTheFailure) {
    catalog.db().write([](Database& db) {
        // The copy keeps the columns but drops their constraints, so faulty values can be stored.
        db.execute("CREATE TABLE loose AS SELECT * FROM photo ORDER BY rowid");
    });
    struct Case {
        const char* fault;
        const char* message;
    };
    const Case cases[] = {
        {"UPDATE loose SET fileName = NULL WHERE rowid = 4900", "unexpected NULL in column fileName"},
        {"UPDATE loose SET modifiedAt = 'soon' WHERE rowid = 3000", "column modifiedAt does not hold a date"},
        {"UPDATE loose SET addedAt = 1e300 WHERE rowid = 2100", "column addedAt does not hold a date"},
        {"UPDATE loose SET rating = NULL WHERE rowid = 10", "unexpected NULL in column rating"},
        {"UPDATE loose SET id = NULL WHERE rowid = 1", "unexpected NULL in column id"},
    };
    // Each fault is added to the earlier ones and lies before them, so it is the one reported.
    for (const Case& c : cases) {
        catalog.db().write([&](Database& db) { db.execute(QString::fromLatin1(c.fault)); });
        try {
            fetched("SELECT * FROM loose ORDER BY rowid");
            ADD_FAILURE() << "no failure after " << c.fault;
        } catch (const DatabaseError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromLatin1(c.message)) << c.fault;
        }
    }
}

// The whole table read in runs of rowids on several connections at once gives what one statement gives:
// with gaps in the rowids, runs left empty, and rowids at both ends of their range.
TEST_F(OddLibrary, ReadingTheTableInPartsEqualsOneStatement) {
    catalog.db().write([](Database& db) {
        db.execute("DELETE FROM photo WHERE rowid BETWEEN 300 AND 1900 OR rowid % 7 = 0");
        db.execute("UPDATE photo SET rowid = -9223372036854775807 - 1 WHERE rowid = 1");
        db.execute("UPDATE photo SET rowid = 9223372036854775807 WHERE rowid = 4999");
        db.execute("UPDATE photo SET rowid = 4611686018427387904 WHERE rowid = 4998");
    });
    const QList<Photo> expected = oneByOne("SELECT * FROM photo");
    ASSERT_GT(expected.size(), 2500);
    catalog.db().read([&](Database& db) {
        const auto readers = db.openSnapshotReaders(3);
        ASSERT_EQ(readers.size(), 3u);
        EXPECT_EQ(PhotoRows::fetchAll(db, readers), expected);
    });
    catalog.db().read([&](Database& db) { EXPECT_EQ(PhotoRows::fetchAll(db, {}), expected); });
    catalog.db().write([](Database& db) { db.execute("DELETE FROM photo"); });
    catalog.db().read([&](Database& db) { EXPECT_TRUE(PhotoRows::fetchAll(db, db.openSnapshotReaders(2)).isEmpty()); });
}

// A read in parts fails with the fault that one statement meets first, wherever the faults lie.
TEST_F(OddLibrary, ReadingTheTableInPartsReportsTheFirstFaultyRow) {
    struct Case {
        const char* faults;
        const char* message;
    };
    const Case cases[] = {
        {"UPDATE photo SET modifiedAt = CASE rowid WHEN 4900 THEN 'soon' ELSE modifiedAt END, "
         "addedAt = CASE rowid WHEN 40 THEN 'never' ELSE addedAt END",
         "column addedAt does not hold a date"},
        {"UPDATE photo SET modifiedAt = CASE rowid WHEN 30 THEN 'soon' ELSE modifiedAt END, "
         "addedAt = CASE rowid WHEN 2600 THEN 'never' ELSE addedAt END",
         "column modifiedAt does not hold a date"},
    };
    for (const Case& c : cases) {
        catalog.db().write([&](Database& db) { db.execute(QString::fromLatin1(c.faults)); });
        for (const int readers : {0, 3}) {
            try {
                catalog.db().read([&](Database& db) { PhotoRows::fetchAll(db, db.openSnapshotReaders(readers)); });
                ADD_FAILURE() << "no failure after " << c.faults;
            } catch (const DatabaseError& error) {
                EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromLatin1(c.message)) << c.faults;
            }
        }
        // Mended again for the next case.
        catalog.db().write([](Database& db) {
            db.execute("UPDATE photo SET modifiedAt = '2022-01-01 00:00:00' WHERE modifiedAt = 'soon'");
            db.execute("UPDATE photo SET addedAt = '2022-01-01 00:00:00' WHERE addedAt = 'never'");
        });
    }
}
