/*
 * Checks that GPS positions are read from the files after a scan and stored in the catalog.
 * gpsChecked records that a photo was looked up, whether or not a place was found, so it need not
 * be read again. A look-up overtaken by another scope is dropped and leaves its photos unchecked,
 * which lets the next opening of that folder repeat it.
 */
#include "ModelTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

using PlacesTest = ModelTest;

TEST_F(PlacesTest, TheLookUpChecksEveryPhotoOnce) {
    const QString shoot = scratch.path("shoot");
    QDir().mkpath(shoot);
    fixtures::ExifFields south;
    south.dateTimeOriginal = "2024:05:01 10:00:00";
    // EXIF stores degrees unsigned with a separate hemisphere letter, so two negative values show
    // that the sign survives writing and reading.
    south.latitude = -33.8568;
    south.longitude = -70.6483;
    fixtures::ExifFields zero = south;
    zero.dateTimeOriginal = "2024:05:01 10:01:00";
    // A position of exactly 0, 0 counts as no position: the photo ends up checked but without a
    // latitude.
    zero.latitude = 0.0;
    zero.longitude = 0.0;
    fixtures::ExifFields none;
    none.dateTimeOriginal = "2024:05:01 10:02:00";
    ASSERT_TRUE(fixtures::writeJPEG(shoot + "/south.jpg", 16, 12, south));
    ASSERT_TRUE(fixtures::writeJPEG(shoot + "/zero.jpg", 16, 12, zero));
    ASSERT_TRUE(fixtures::writeJPEG(shoot + "/none.jpg", 16, 12, none));
    AppModel& m = start();
    open(shoot);
    const Photo& s = photo("south.jpg");
    ASSERT_TRUE(s.latitude && s.longitude);
    EXPECT_NEAR(*s.latitude, -33.8568, 1e-4);
    EXPECT_NEAR(*s.longitude, -70.6483, 1e-4);
    for (const Photo& p : m.photos()) EXPECT_TRUE(p.gpsChecked) << p.fileName.toStdString();
    EXPECT_FALSE(photo("zero.jpg").latitude);
    EXPECT_FALSE(photo("none.jpg").latitude);

    // Stored: a second load finds nothing to read, and a copy carries its source's place.
    m.setSelection({id("south.jpg")});
    m.makeVirtualCopy();
    m.loadScope(LibraryScope::all());
    ASSERT_TRUE(settle(m));
    // Three files plus the virtual copy.
    EXPECT_EQ(m.photos().size(), 4);
    for (const Photo& p : m.photos()) {
        EXPECT_TRUE(p.gpsChecked);
        if (p.fileName == "south.jpg") {
            EXPECT_TRUE(p.latitude);
        }
    }
}

TEST_F(PlacesTest, AScopeChangeMidwayDropsTheResult) {
    fixtures::ExifFields gps;
    gps.latitude = 48.85;
    gps.longitude = 2.35;
    QStringList many;
    for (int i = 0; i < 30; ++i) many.append(QString("g%1.jpg").arg(i, 2, 10, QChar('0')));
    const QString first = makeFolder("first", many, gps);
    const QString second = makeFolder("second", {"b.jpg"});
    AppModel& m = start();
    m.openFolder(first);
    // Wait for the scan only, then switch before the look-up is back.
    ASSERT_TRUE(lumivale::testing::waitUntil([&] { return !m.isScanning(); }));
    m.openFolder(second);
    ASSERT_TRUE(settle(m));
    const qint64 checked = catalog().db().read([&](Database& db) {
        // The -1 keeps a query without a result from passing as the expected 0.
        return db.fetchOneInteger("SELECT count(*) FROM photo WHERE gpsChecked = 1 AND folder = ?", {first}).value_or(-1);
    });
    EXPECT_EQ(checked, 0);
    // Opening the first folder again looks them up.
    open(first);
    for (const Photo& p : m.photos()) EXPECT_TRUE(p.gpsChecked && p.latitude);
}
