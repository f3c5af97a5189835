/*
 * Checks how photo positions become places on a map, first as plain rules and then through a live
 * sheet. The rule tests pass hand-made coordinates to the static functions that build keys, group
 * photos and word the captions. The wiring tests write JPEGs with EXIF positions, open their
 * folder in a model and let the location lookup settle before they build a sheet. From there a
 * click on a pin must travel from the map through the sheet to the model, which then shows that
 * place's photos.
 */
#include "browser/MapSheet.h"
#include "browser/OfflineMapView.h"
#include "BrowserTestSupport.h"

#include <QApplication>
#include <QTest>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lumivale {
namespace {

using testing::BrowserTest;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// One position and the key it must give. An empty key means the position makes no place at all.
struct KeyCase {
    std::optional<double> latitude, longitude;
    std::optional<QString> key;
};

// The first three rows lie around a rounding edge: 48.85661 and 48.85690 both become 48.857, while
// 48.85649, just 0.00012 below the first, becomes 48.856. The limits themselves count as on the
// globe, so 90 and -180 get a key while 90.5 and -180.01 do not.
const KeyCase keyCases[] = {
    {48.85661, 2.35222, "48.857,2.352"},
    {48.85690, 2.35231, "48.857,2.352"},
    {48.85649, 2.35231, "48.856,2.352"},
    {10.0004, 5, "10.000,5.000"},
    {10.0006, 5, "10.001,5.000"},
    {-0.0004, 5, "-0.000,5.000"}, // rounds to zero and keeps its sign
    {-33.8688, 151.2093, "-33.869,151.209"},
    {90, -180, "90.000,-180.000"},
    {48.8566, std::nullopt, std::nullopt}, // a latitude alone is no place
    {std::nullopt, 2.35, std::nullopt},
    {nan, 2.35, std::nullopt},
    {48.8, infinity, std::nullopt},
    {90.5, 0, std::nullopt},
    {0, -180.01, std::nullopt},
};

// Runs the whole table, so that the same expectations hold under whatever locale the calling test
// has set.
void expectKeys() {
    for (const KeyCase& c : keyCases) {
        // The -999 stands for a missing coordinate in the failure trace alone; placeKey gets the
        // real optional.
        SCOPED_TRACE(QString("%1,%2").arg(c.latitude.value_or(-999)).arg(c.longitude.value_or(-999)).toStdString());
        EXPECT_EQ(MapSheet::placeKey(c.latitude, c.longitude), c.key);
    }
}

TEST(MapSheetPlaces, KeysRoundToThreeDecimalsAndSkipWhatIsOffTheGlobe) { expectKeys(); }

// Sets both the C locale and Qt's default locale to German, since number formatting can take its
// decimal mark from either one.
TEST(MapSheetPlaces, KeysUseAFullStopUnderAGermanLocale) {
    // A null locale argument queries without changing anything. The text is copied because a later
    // setlocale call may overwrite the buffer it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const QLocale previousDefault;
    // A failure ends the test here, before Qt's default has changed, so there is nothing to put
    // back.
    ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "the de_DE.UTF-8 locale is missing (locales-all)";
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.3f", 1.5);
    EXPECT_STREQ(printed, "1,500"); // the C library now writes a comma
    expectKeys();
    // Both settings belong to the whole process, so later tests would inherit them. The checks
    // above are EXPECTs, which let a failing test still get here.
    std::setlocale(LC_ALL, previous.c_str());
    QLocale::setDefault(previousDefault);
}

Photo located(const QString& id, std::optional<double> latitude, std::optional<double> longitude) {
    Photo photo;
    photo.id = id;
    photo.latitude = latitude;
    photo.longitude = longitude;
    return photo;
}

// Photos 1 and 2 share a key, photo 3 rounds to the one below, and photos 4 and 5 have no usable
// position and appear in no place.
TEST(MapSheetPlaces, GroupByKeyAtTheFirstPhotosExactPosition) {
    const QList<MapSheet::Place> places = MapSheet::places({
        located("1", 48.85661, 2.35222),
        located("2", 48.85690, 2.35231),
        located("3", 48.85649, 2.35231),
        located("4", 48.8, std::nullopt),
        located("5", nan, 2.0),
    });
    ASSERT_EQ(places.size(), 2);
    // Places come in key order, not photo order, so photo 3 leads although it is third in the
    // input.
    EXPECT_EQ(places[0].id, "48.856,2.352");
    EXPECT_EQ(places[0].photoIDs, QStringList({"3"}));
    EXPECT_EQ(places[1].id, "48.857,2.352");
    EXPECT_EQ(places[1].photoIDs, QStringList({"1", "2"}));
    // The pin stands where photo 1 was taken, neither at the rounded 48.857 nor at the mean of the
    // two photos.
    EXPECT_EQ(places[1].latitude, 48.85661);
    EXPECT_EQ(places[1].longitude, 2.35222);
}

// The minus sign has a lower character code than the digits, so Sydney comes first, and then "40"
// precedes "51".
TEST(MapSheetPlaces, OrderedByKeyText) {
    const QList<MapSheet::Place> places = MapSheet::places({
        located("london", 51.5074, -0.1278),
        located("new york", 40.7128, -74.0060),
        located("sydney", -33.8688, 151.2093),
    });
    QStringList keys;
    for (const MapSheet::Place& place : places) keys.append(place.id);
    EXPECT_EQ(keys, QStringList({"-33.869,151.209", "40.713,-74.006", "51.507,-0.128"}));
}

// The total decides between singular and plural, not the number located: 1 of 1 "photo has", but 1
// of 2 "photos have". With none located the text is empty.
TEST(MapSheetPlaces, Texts) {
    EXPECT_EQ(MapSheet::locatedText(37, 120), "37 of 120 photos have a location");
    EXPECT_EQ(MapSheet::locatedText(1, 1), "1 of 1 photo has a location");
    EXPECT_EQ(MapSheet::locatedText(1, 2), "1 of 2 photos have a location");
    EXPECT_EQ(MapSheet::locatedText(0, 120), "");
    EXPECT_EQ(MapSheet::pinHelp(1), "Show the photo taken here");
    EXPECT_EQ(MapSheet::pinHelp(4), "Show the 4 photos taken here");
}

class MapSheetWiring : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        start();
    }
    // Photos whose files carry these positions, their locations looked up.
    void openLocated(const QList<std::pair<QString, std::optional<std::pair<double, double>>>>& photos) {
        const QString folder = scratch.path("trip");
        QDir().mkpath(folder);
        int minute = 0;
        for (const auto& [name, position] : photos) {
            fixtures::ExifFields exif;
            // Each photo is dated one minute after the one before, so capture order matches the
            // order of the list. The minute is padded to two digits, as the EXIF date format
            // requires.
            exif.dateTimeOriginal = QString("2024:05:01 10:%1:00").arg(minute++, 2, 10, QChar('0'));
            if (position) {
                exif.latitude = position->first;
                exif.longitude = position->second;
            }
            ASSERT_TRUE(fixtures::writeJPEG(folder + "/" + name, 16, 12, exif));
        }
        open(folder);
        // The lookup has to finish before a test builds its sheet, or the sheet could miss
        // positions.
        model->lookUpLocations();
        ASSERT_TRUE(testing::settle(*model));
    }
};

TEST_F(MapSheetWiring, APinClickShowsItsPhotosInTheLibrary) {
    const std::pair<double, double> paris{48.85661, 2.35222}, rome{41.9028, 12.4964};
    openLocated({{"1.jpg", paris}, {"2.jpg", rome}, {"3.jpg", paris}, {"4.jpg", std::nullopt}, {"5.jpg", paris}});
    model->setShowMap(true);
    MapSheet sheet(*model);
    sheet.show();
    // The map needs its real size before pin rectangles and click positions mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_EQ(sheet.shownPlaces().size(), 2);
    // Rome's key starts with 41.903 and Paris's with 48.857, so Paris is the second place, and its
    // pin has the same index.
    const MapSheet::Place parisPlace = sheet.shownPlaces()[1];
    ASSERT_EQ(parisPlace.photoIDs.size(), 3);

    OfflineMapView* map = sheet.map();
    ASSERT_EQ(map->pins().size(), 2);
    EXPECT_EQ(map->pins()[1].count, 3);
    EXPECT_EQ(map->pins()[1].help, "Show the 3 photos taken here");
    const QRectF face = map->pinRect(map->pins()[1]);
    ASSERT_TRUE(QRectF(map->rect()).contains(face)); // the first view frames every pin
    ASSERT_TRUE(QRectF(map->rect()).contains(map->pinRect(map->pins()[0])));
    QTest::mouseClick(map, Qt::LeftButton, {}, face.center().toPoint());

    // One click closes the dialog as accepted, narrows the visible photos to the three from Paris,
    // selects the first of them and leaves the model in library mode.
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(names(model->visiblePhotos()), QStringList({"1.jpg", "3.jpg", "5.jpg"}));
    EXPECT_EQ(model->selectedID(), id("1.jpg"));
    EXPECT_EQ(model->mode(), AppModel::Mode::library);
}

TEST_F(MapSheetWiring, ADragMovesTheMapWithoutOpeningAPlace) {
    openLocated({{"1.jpg", std::pair{48.85661, 2.35222}}});
    MapSheet sheet(*model);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    OfflineMapView* map = sheet.map();
    // The press lands on the pin itself, where a plain click would open the place, so it is the
    // movement that makes the difference.
    const QPoint start = map->pinRect(map->pins()[0]).center().toPoint();
    const OfflineMapView::View before = map->view();
    QTest::mousePress(map, Qt::LeftButton, {}, start);
    // A move event names no button as its cause and lists the left one as held down, which is how
    // Qt marks a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 10)), map->mapToGlobal(QPointF(start + QPoint(40, 10))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(map, &move);
    QTest::mouseRelease(map, Qt::LeftButton, {}, start + QPoint(40, 10));
    EXPECT_NE(map->view(), before);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(model->visiblePhotos().size(), 1);
}

// The sheet is never shown here: its empty state must already be set once it is constructed.
TEST_F(MapSheetWiring, NoPositionShowsTheEmptyState) {
    openLocated({{"1.jpg", std::nullopt}, {"2.jpg", std::nullopt}});
    MapSheet sheet(*model);
    EXPECT_TRUE(sheet.showsEmptyState());
    EXPECT_TRUE(sheet.shownPlaces().isEmpty());
}

} // namespace
} // namespace lumivale
