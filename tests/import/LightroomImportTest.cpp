/*
 * Exercises the import of Lightroom edits into a library catalog through three entries: a
 * ready-made map of edits by path, a Lightroom catalog file written on the spot, and XMP found
 * beside or inside photos. Each test fills a fresh scratch catalog, runs an import, then checks
 * the stored photos, their recipes and the counters of the report. For catalog files the order is
 * fixed: write and finish the file, load it, match its roots to folders here, adjust those places
 * if needed, then import. Two rules run through the tests: what the library already holds wins,
 * and a repeated import recognises its own recipes.
 */
#include "catalog/CatalogTestSupport.h"
#include "fixtures/FixtureImages.h"
#include "fixtures/LightroomCatalogWriter.h"
#include "fixtures/SyntheticDng.h"
#include "import/LightroomImport.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;
using fixtures::LightroomCatalogWriter;

namespace {

// An omitted rating, flag or label stays an empty optional, which means Lightroom gave none; that
// differs from a rating of 0, which is a value. Arguments are positional, so edit({}, {}, -1)
// carries just a flag. Setting names and values go through fromLatin1, so keep them to plain
// ASCII.
LightroomEdit edit(std::initializer_list<std::pair<const char*, const char*>> settings, std::optional<int> rating = {},
                   std::optional<int> flag = {}, std::optional<QString> label = {}, QStringList keywords = {}) {
    LightroomEdit e;
    for (const auto& [name, value] : settings) e.settings.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    e.rating = rating;
    e.flag = flag;
    e.label = label;
    e.keywords = keywords;
    return e;
}

// Member order matters: catalog and photos are both built from scratch, so scratch must be
// declared first, and catalog is then destroyed before it. GoogleTest makes a new fixture for each
// test, so no rows or files carry over between tests.
struct ImportTest : ::testing::Test {
    Scratch scratch;
    Catalog catalog{scratch.catalogPath()};
    QString photos = standardizedPath(scratch.path("Photos"));

    // Reads the row afresh on each call, so a Photo fetched before an import doesn't show what the
    // import wrote. The path must be in the catalog exactly as given, since the result is
    // dereferenced without a check; to test for absence, call fetchByPath directly.
    Photo stored(const QString& path) {
        return *catalog.db().read([&](Database& db) { return PhotoRows::fetchByPath(db, path); });
    }
    QString jpeg(const QString& relative) {
        const QString path = photos + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        // EXPECT rather than ASSERT, because ASSERT macros return without a value and so can't be
        // used in a function that returns a path.
        EXPECT_TRUE(fixtures::writeJPEG(path, 8, 8));
        return path;
    }
};

} // namespace

TEST_F(ImportTest, MarksAndKeywordsFillOnlyWhatIsUnset) {
    // Each row gives the marks in the library, the Lightroom edit and the outcome. Ratings, flags
    // and labels are taken only where the library has 0 or nothing, so 2 against 5 stays 2.
    // Keywords are merged instead: "a,b" with b and c becomes "a, b, c". If nothing new arrives
    // the text isn't rewritten, so "a,b" with a keeps its missing space. Comparison heeds case and
    // ignores surrounding blanks and repeats: " x " with X, y, y, X becomes "x, X, y".
    struct Case {
        qint64 rating, flag;
        std::optional<QString> label;
        QString keywords;
        LightroomEdit edit;
        qint64 expectedRating, expectedFlag;
        std::optional<QString> expectedLabel;
        QString expectedKeywords;
    } cases[] = {
        {2, 0, {}, "", edit({}, 5), 2, 0, {}, ""},
        {0, 0, {}, "", edit({}, 5), 5, 0, {}, ""},
        {3, 0, {}, "", edit({}, 0), 3, 0, {}, ""},
        {0, 1, {}, "", edit({}, {}, -1), 0, 1, {}, ""},
        {0, 0, {}, "", edit({}, {}, -1), 0, -1, {}, ""},
        {0, 0, "green", "", edit({}, {}, {}, "red"), 0, 0, "green", ""},
        {0, 0, {}, "", edit({}, {}, {}, "red"), 0, 0, "red", ""},
        {0, 0, {}, "a,b", edit({}, {}, {}, {}, {"b", "c"}), 0, 0, {}, "a, b, c"},
        {0, 0, {}, "a,b", edit({}, {}, {}, {}, {"a"}), 0, 0, {}, "a,b"},
        {0, 0, {}, " x ", edit({}, {}, {}, {}, {"X", "y", "y", "X"}), 0, 0, {}, "x, X, y"},
    };
    QHash<QString, LightroomEdit> edits;
    QList<Photo> library;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Photo photo = makePhoto(QStringLiteral("/p/%1.jpg").arg(i));
        photo.rating = cases[i].rating;
        photo.flag = cases[i].flag;
        photo.colorLabel = cases[i].label;
        photo.keywords = cases[i].keywords;
        library.append(photo);
        edits.insert(photo.path, cases[i].edit);
    }
    // Appended last, since the check below compares the stored row with library.last(). No edit
    // names it, so the entire row must come back unchanged.
    library.append(makePhoto("/p/untouched.jpg"));
    insertPhotos(catalog, library);
    // An edit whose path has no row in the library is passed over: it creates no photo and isn't
    // counted, which is why the report below says 10 photos and not 11.
    edits.insert("/p/not-in-the-library.jpg", edit({}, 5));

    LightroomImportReport report;
    applyLightroomEdits(catalog, edits, report);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Photo photo = stored(QStringLiteral("/p/%1.jpg").arg(i));
        EXPECT_EQ(photo.rating, cases[i].expectedRating) << i;
        EXPECT_EQ(photo.flag, cases[i].expectedFlag) << i;
        EXPECT_EQ(photo.colorLabel, cases[i].expectedLabel) << i;
        EXPECT_EQ(photo.keywords, cases[i].expectedKeywords) << i;
    }
    EXPECT_EQ(stored("/p/untouched.jpg"), library.last());
    LightroomImportReport expected;
    // Photos counts the library rows an edit was found for, changed or not. Marks counts rows 1, 4
    // and 6, the three where a rating, flag or label was really filled in, and keywords counts
    // rows 7 and 9. Comparing the whole report also proves that the other counters stay at their
    // defaults.
    expected.photos = 10;
    expected.marks = 3;
    expected.keywords = 2;
    EXPECT_EQ(report, expected);
}

// Five photos cover the ways an edit can meet a recipe: one already edited here, one with no
// setting that makes a recipe, one with neutral settings, and two that get a recipe while some of
// their features are reported as left out.
TEST_F(ImportTest, RecipesOnlyForPhotosWithoutOne) {
    const Photo kept = makePhoto("/p/kept.jpg");
    const Photo noKeys = makePhoto("/p/nokeys.jpg");
    const Photo neutral = makePhoto("/p/neutral.jpg");
    const Photo masked = makePhoto("/p/masked.jpg");
    const Photo fresh = makePhoto("/p/fresh.jpg");
    insertPhotos(catalog, {kept, noKeys, neutral, masked, fresh});
    EditRecipe mine;
    mine.tone.contrast = 12;
    catalog.saveRecipe(mine, kept.id);

    QHash<QString, LightroomEdit> edits;
    edits.insert(kept.path, edit({{"Exposure2012", "1"}, {"RetouchInfo", ""}}));
    // This setting alone yields no recipe, but the rating beside it must still arrive, so marks
    // don't depend on a recipe being made.
    edits.insert(noKeys.path, edit({{"HueAdjustmentRed", "20"}}, 4));
    // An exposure of 0 changes nothing, so no recipe is saved. The filled RetouchInfo is still
    // reported, and is the single "spot removal" in the counts below.
    edits.insert(neutral.path, edit({{"Exposure2012", "0"}, {"RetouchInfo", "list"}}));
    // The empty mask and spot lists must not be counted, while the crop with an angle of 3 is
    // reported as "rotated crop". Exposure is imported regardless: an unsupported feature doesn't
    // hold back the rest of the edit.
    edits.insert(masked.path, edit({{"Exposure2012", "0.5"}, {"PaintBasedCorrections", ""}, {"HasCrop", "true"},
                                    {"CropAngle", "3"}, {"RetouchAreas", ""}}));
    edits.insert(fresh.path,
                 edit({{"Exposure2012", "-1.25"}, {"PaintBasedCorrections", "x"}, {"Dehaze", "-15"}}));
    LightroomImportReport report;
    applyLightroomEdits(catalog, edits, report);

    EXPECT_EQ(catalog.loadRecipe(kept.id), mine);
    EXPECT_FALSE(catalog.loadRecipe(noKeys.id));
    EXPECT_EQ(stored(noKeys.path).rating, 4);
    EXPECT_FALSE(catalog.loadRecipe(neutral.id));
    EXPECT_EQ(catalog.loadRecipe(masked.id)->tone.exposure, 0.5);
    EXPECT_EQ(catalog.loadRecipe(fresh.id)->tone.exposure, -1.25);
    EXPECT_EQ(report.photos, 5);
    EXPECT_EQ(report.editsKept, 1);
    EXPECT_EQ(report.editsImported, 2);
    EXPECT_EQ(report.marks, 1);
    // Empty mask and spot lists use nothing; "list" and other text hold entries.
    EXPECT_EQ(report.unsupported,
              (QMap<QString, qint64>{{"masks", 1}, {"rotated crop", 1}, {"spot removal", 1}}));
    // Unheld is kept apart from unsupported: Dehaze of -15 is listed here by its negative value,
    // not as a missing feature, and the photo's exposure of -1.25 still comes through.
    EXPECT_EQ(report.unheld, (QMap<QString, qint64>{{"negative Dehaze", 1}}));

    // Again: the recipes the first run made are its own, not edits made here; the one made here is kept.
    LightroomImportReport again;
    applyLightroomEdits(catalog, edits, again);
    EXPECT_EQ(again.editsBroughtBefore, 2);
    EXPECT_EQ(again.editsKept, 1);
    EXPECT_EQ(again.editsImported, 0);
    // Saving a changed recipe turns an imported one into an edit made here. On the third run fresh
    // therefore moves from editsBroughtBefore to editsKept, giving 1 and 2 where the second run
    // had 2 and 1.
    EditRecipe changed = *catalog.loadRecipe(fresh.id);
    changed.tone.contrast = 30;
    catalog.saveRecipe(changed, fresh.id);
    LightroomImportReport third;
    applyLightroomEdits(catalog, edits, third);
    EXPECT_EQ(third.editsBroughtBefore, 1);
    EXPECT_EQ(third.editsKept, 2);
}

// Stops an import midway with a database error and checks two promises: what was committed
// consists of whole photos, and running the same import again finishes the work without taking the
// first run's recipes for the user's own.
TEST_F(ImportTest, AFailedImportKeepsWhatItWroteAndASecondRunCompletesIt) {
    QList<Photo> library;
    QHash<QString, LightroomEdit> edits;
    for (int i = 0; i < 600; ++i) {
        library.append(makePhoto(QStringLiteral("/p/%1.jpg").arg(i, 4, 10, QChar(u'0'))));
        edits.insert(library.last().path, edit({{"Exposure2012", "1"}}, 3, {}, {}, {"trip"}));
    }
    insertPhotos(catalog, library);
    const QString failing = library[400].id;
    // The trigger makes the rating update of one photo out of 600 fail. SQLite's ABORT undoes just
    // the failing statement and raises an error, so dropping the unfinished batch around it is
    // left to the importer's transaction.
    catalog.db().write([&](Database& db) {
        db.execute(QStringLiteral("CREATE TRIGGER full BEFORE UPDATE OF rating ON photo WHEN NEW.id = '%1' "
                                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END").arg(failing));
    });
    LightroomImportReport first;
    EXPECT_THROW(applyLightroomEdits(catalog, edits, first), DatabaseError);
    // The number isn't fixed, so the test doesn't depend on the batch size. It must lie strictly
    // between 0 and 600: 0 would mean that one failure threw away all the work, and 600 that the
    // trigger never fired.
    const qint64 rated = count(catalog, "SELECT COUNT(*) FROM photo WHERE rating = 3");
    EXPECT_GT(rated, 0);
    EXPECT_LT(rated, 600);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM recipe"), rated); // whole photos, never half of one

    // The trigger lives in the catalog file and would stop the second run at the same photo.
    catalog.db().write([](Database& db) { db.execute(QStringLiteral("DROP TRIGGER full")); });
    LightroomImportReport second;
    applyLightroomEdits(catalog, edits, second);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM photo WHERE rating = 3 AND keywords = 'trip'"), 600);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM recipe"), 600);
    // The two counters must add up to 600. If the first run had committed its recipes without a
    // record of their origin, they would show up under editsKept instead.
    EXPECT_EQ(second.editsImported, 600 - rated);
    EXPECT_EQ(second.editsBroughtBefore, rated); // the first run's own
    EXPECT_EQ(second.editsKept, 0);
}

// Runs one catalog file through the whole import: roots that are nested, gone, foreign or mounted
// elsewhere, files of other kinds, virtual copies, unreadable develop text, and collections that
// exist, are new or have nothing to offer.
TEST_F(ImportTest, CatalogImportOpensRootsAppliesEditsAndFillsCollections) {
    const QString a = jpeg("2024/a.jpg"), b = jpeg("2024/b.jpg"), c = jpeg("2024/sub/c.jpg");
    ASSERT_TRUE(writeFile(photos + "/2024/notes.txt"));
    ASSERT_TRUE(writeFile(photos + "/2024/clip.MOV"));
    ASSERT_TRUE(writeFile(photos + "/2024/layers.psd"));
    // A drive known to Lightroom as /Volumes/Card, mounted here under a mount folder.
    const QString mounts = standardizedPath(scratch.path("media"));
    const QString onCard = standardizedPath(mounts + "/Card/DCIM/d.jpg");
    QDir().mkpath(QFileInfo(onCard).path());
    ASSERT_TRUE(fixtures::writeJPEG(onCard, 8, 8));

    // A library collection of the same name already holds a.
    catalog.scanFolder(photos + "/2024");
    // The library starts with photos/2024 as a root. Importing the wider root photos must absorb
    // it, and the nested 2024/sub as well, so that photos is the one root left for that tree in
    // the check below.
    catalog.addRoot(photos + "/2024");
    const QString trip = catalog.createCollection("Trip");
    catalog.addToCollection({stored(a).id}, trip);

    const QString lrcat = scratch.path("Lightroom.lrcat");
    {
        // The inner block ends the writer's life before the same file is loaded. Ids returned by
        // the add calls link the rows, so a root comes before its folders, a folder before its
        // photos, and photos before develop settings and collection entries.
        LightroomCatalogWriter w(lrcat);
        const qint64 root = w.addRoot(photos + "/");
        const qint64 nested = w.addRoot(photos + "/2024/sub/");
        const qint64 gone = w.addRoot("/nowhere/Drive/");
        const qint64 windows = w.addRoot("C:/Pictures/");
        const qint64 card = w.addRoot("/Volumes/Card/");
        const qint64 year = w.addFolder(root, "2024/");
        const qint64 ia = w.addPhoto(year, "a.jpg", {4, 1, "Blue"});
        const qint64 ib = w.addPhoto(year, "b.jpg", {2});
        // An empty QVariant stands for a photo without a rating, so c brings just its flag of -1.
        // The empty folder name places it directly in the nested root.
        const qint64 ic = w.addPhoto(w.addFolder(nested, ""), "c.jpg", {QVariant(), -1});
        w.addPhoto(year, "notes.txt", {5});
        w.addPhoto(year, "clip.MOV", {4, 1, "Red"});
        w.addPhoto(year, "layers.psd", {4, 1, "Red"});
        // The text can't be parsed, yet a must still receive its rating and label; only its edit
        // is given up and counted as unreadable.
        w.addDevelopSettings(ia, "\x01 not a develop text");
        w.addPhoto(w.addFolder(gone, "x/"), "e.jpg", {5});
        w.addPhoto(w.addFolder(windows, ""), "w.jpg", {5});
        const qint64 id = w.addPhoto(w.addFolder(card, "DCIM/"), "d.jpg", {1});
        // The last value makes these virtual copies of a. Their rating 5 and label Red differ from
        // the master's 4 and Blue on purpose: if a copy were applied to the master's path, the
        // checks on a would fail.
        for (int i = 0; i < 3; ++i) w.addPhoto(year, "a.jpg", {5, 1, "Red", ia});
        w.addDevelopSettings(ib, fixtures::lightroomDevelopText({{"Exposure2012", "0.7"}}));
        const qint64 tripLR = w.addCollection("Trip");
        w.addToCollection(tripLR, ia);
        w.addToCollection(tripLR, ib);
        const qint64 fresh = w.addCollection("Card");
        w.addToCollection(fresh, id);
        w.addToCollection(fresh, ic);
        // The sole photo of this collection lies on the drive that is gone, so nothing could be
        // put in it. It must be neither created nor counted, which leaves two collections.
        w.addToCollection(w.addCollection("Elsewhere"), w.addPhoto(w.addFolder(gone, ""), "f.jpg"));
        ASSERT_TRUE(w.finish());
    }
    const LightroomCatalog lightroom = LightroomCatalog::load(lrcat);
    // The first search folder doesn't contain Card, so the search has to go on to the second.
    // There /Volumes/Card/ is matched by its name, giving mounts/Card.
    const LightroomImportReport report = importLightroom(
        catalog, lightroom, lightroomRootPlaces(lightroom, scratch.path("home"), {scratch.path("elsewhere"), mounts}));

    EXPECT_EQ(catalog.roots(), (QStringList{mounts + "/Card", photos}));
    EXPECT_EQ(report.virtualCopies, 3);
    EXPECT_EQ(count(catalog, "SELECT COUNT(*) FROM photo WHERE path LIKE '%#copy-%'"), 0);
    EXPECT_EQ(report.missingFiles, 3); // the gone drive's two and the Windows one; notes.txt exists
    EXPECT_EQ(report.photos, 4);       // a, b, c and the card's d; notes.txt is no photo
    // What the library doesn't open is named; a's develop text that couldn't be read is counted.
    EXPECT_EQ(report.videos, 1);
    EXPECT_EQ(report.psds, 1);
    EXPECT_EQ(report.otherFiles, 1);
    EXPECT_EQ(report.unreadableEdits, 1);
    EXPECT_EQ(report.editsImported, 1);
    // One for each of a, b, c and d. Although a brings a rating, a flag and a label, it counts
    // once, so the figure is photos marked and not values written.
    EXPECT_EQ(report.marks, 4);
    EXPECT_EQ(report.collections, 2);
    EXPECT_EQ(stored(a).rating, 4);
    EXPECT_EQ(stored(a).colorLabel, "blue");
    EXPECT_EQ(stored(c).flag, -1);
    EXPECT_EQ(stored(onCard).rating, 1);
    EXPECT_EQ(catalog.loadRecipe(stored(b).id)->tone.exposure, 0.7);

    const QList<PhotoCollection> collections = catalog.collections();
    ASSERT_EQ(collections.size(), 2);
    EXPECT_EQ(collections[0].name, "Card");
    EXPECT_EQ(collections[0].count, 2);
    // The existing Trip is reused by name and keeps its id. It held a, and the import offers a and
    // b, so it ends with two photos.
    EXPECT_EQ(collections[1].id, trip);
    EXPECT_EQ(collections[1].count, 2); // a stays once
}

TEST_F(ImportTest, AsShotWhiteBalanceComesFromTheRawFile) {
    const QString raw = photos + "/shot.dng";
    QDir().mkpath(photos);
    fixtures::DngOptions options;
    options.width = 64;
    options.height = 48;
    options.asShotNeutral = {0.5, 1.0, 0.7};
    ASSERT_TRUE(fixtures::writeDNG(raw, options));
    const QString jpg = jpeg("shot.jpg");
    catalog.scanFolder(photos);

    const Photo rawPhoto = stored(raw);
    ASSERT_TRUE(rawPhoto.isRaw);
    const auto asShot = asShotWhiteBalance(rawPhoto);
    ASSERT_TRUE(asShot);
    EXPECT_GT(asShot->temperature, 1000);
    EXPECT_FALSE(asShotWhiteBalance(stored(jpg)));
    Photo copy = rawPhoto;
    // A virtual copy shares its master's file and differs by this suffix in the path. The suffix
    // has to be taken off before the file is opened, or no white balance would be found for
    // copies.
    copy.path += "#copy-12345678";
    EXPECT_EQ(asShotWhiteBalance(copy)->temperature, asShot->temperature);

    QHash<QString, LightroomEdit> edits;
    const LightroomEdit custom = edit({{"Temperature", "7000"}, {"Tint", "12"}, {"WhiteBalance", "Custom"}});
    edits.insert(raw, custom);
    edits.insert(jpg, custom); // no RAW: no as-shot white balance, left as shot
    LightroomImportReport report;
    applyLightroomEdits(catalog, edits, report);
    // The expected value comes from the same conversion, fed with the as-shot balance read above,
    // so this checks that the import passes the file's own balance on, not the arithmetic of the
    // conversion.
    const EditRecipe expected = LightroomXMP::recipe(custom.settings, [&] { return asShot; });
    EXPECT_EQ(catalog.loadRecipe(rawPhoto.id)->whiteBalance, expected.whiteBalance);
    // Without this the comparison above could pass with both sides left at the default.
    EXPECT_NE(expected.whiteBalance, WhiteBalance());
    EXPECT_FALSE(catalog.loadRecipe(stored(jpg).id)); // nothing but a white balance it cannot place
}

// Narrows the same import first to a folder, then to a collection, then to nothing. The folder run
// must leave the photo in other alone, and the last run finds all four recipes already brought.
TEST_F(ImportTest, SavedEditsForAFolderACollectionOrEverything) {
    const QString a = jpeg("day/a.jpg");
    const QString b = jpeg("day/b.JPG");
    const QString other = jpeg("other/c.jpg");
    ASSERT_TRUE(writeFile(photos + "/day/a.xmp",
                          R"(<x:xmpmeta><rdf:Description crs:Exposure2012="+0.50" xmp:Label="Purple">
                             <dc:subject><rdf:Bag><rdf:li>Alps</rdf:li></rdf:Bag></dc:subject>
                             </rdf:Description></x:xmpmeta>)"));
    // b carries its packet inside the file.
    QFile embed(b);
    ASSERT_TRUE(embed.open(QIODevice::Append));
    embed.write(R"(<x:xmpmeta xmp:Rating="3" crs:Contrast2012="+20"></x:xmpmeta>)");
    embed.close();
    // A bare run of attributes without any enclosing element; the settings are still expected to
    // be read from it.
    ASSERT_TRUE(writeFile(photos + "/other/c.xmp", R"(crs:Exposure2012="1" xmp:Rating="5")"));
    catalog.scanFolder(photos);
    // The copy starts with a default recipe, which doesn't count as an edit made here: the folder
    // import may replace it with the 0.5 from a.xmp. The copy also gets the keyword, so keywords
    // comes to 2.
    const Photo copy = catalog.makeVirtualCopy(stored(a), EditRecipe());

    const LightroomImportReport report = importXMPSidecars(catalog, photos + "/day");
    EXPECT_EQ(report.photos, 3); // a, its virtual copy, b
    EXPECT_EQ(report.editsImported, 3);
    EXPECT_EQ(report.keywords, 2);
    EXPECT_EQ(catalog.loadRecipe(copy.id)->tone.exposure, 0.5);
    EXPECT_EQ(stored(a).keywords, "Alps");
    EXPECT_EQ(stored(a).colorLabel, "purple");
    EXPECT_EQ(stored(b).rating, 3);
    EXPECT_EQ(catalog.loadRecipe(stored(b).id)->tone.contrast, 20);
    EXPECT_FALSE(catalog.loadRecipe(stored(other).id));

    const QString chosen = catalog.createCollection("Chosen");
    catalog.addToCollection({stored(other).id}, chosen);
    const LightroomImportReport inCollection = importXMPSidecars(catalog, std::nullopt, chosen);
    EXPECT_EQ(inCollection.photos, 1);
    EXPECT_EQ(catalog.loadRecipe(stored(other).id)->tone.exposure, 1);

    const LightroomImportReport everything = importXMPSidecars(catalog, std::nullopt);
    EXPECT_EQ(everything.photos, 4);
    EXPECT_EQ(everything.editsBroughtBefore, 4); // the readings above made them all
    EXPECT_EQ(everything.editsKept, 0);
    EXPECT_EQ(everything.editsImported, 0);
}

namespace {

// A catalog whose roots were written on a Mac: /Users/bob/Pictures/2013/ and /Users/bob/Pictures/2014/,
// and one on a drive that is not here, each with photos.
struct MacCatalogTest : ImportTest {
    QString home = standardizedPath(scratch.path("home"));
    QString lrcat = scratch.path("Mac.lrcat");

    // The roots are added in the order 2013, 2014, old drive, and the tests index their places by
    // it as 0, 1 and 2. They hold 2, 1 and 2 photos. Ratings differ by root (3, 4 and 5), so a
    // photo matched under the wrong root would show.
    void SetUp() override {
        LightroomCatalogWriter w(lrcat);
        const qint64 y2013 = w.addFolder(w.addRoot("/Users/bob/Pictures/2013/"), "");
        const qint64 y2014 = w.addFolder(w.addRoot("/Users/bob/Pictures/2014/"), "Summer/");
        const qint64 old = w.addFolder(w.addRoot("/Volumes/Old Drive/Archive/"), "");
        const QString develop = fixtures::lightroomDevelopText({{"Exposure2012", "0.5"}});
        const qint64 a = w.addPhoto(y2013, "a.jpg", {3});
        w.addDevelopSettings(a, develop);
        w.addDevelopSettings(w.addPhoto(y2013, "b.jpg", {3}), develop);
        const qint64 c = w.addPhoto(y2014, "c.jpg", {4});
        w.addDevelopSettings(c, develop);
        w.addPhoto(old, "d.jpg", {5});
        w.addPhoto(old, "e.jpg", {5});
        const qint64 trip = w.addCollection("Trip");
        w.addToCollection(trip, a);
        w.addToCollection(trip, c);
        ASSERT_TRUE(w.finish());
    }
    void place(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        // A failed ASSERT here returns from this helper only; the test that called it carries on.
        ASSERT_TRUE(fixtures::writeJPEG(path, 8, 8));
    }
    // 2013's photos where a Mac home maps here, and the old drive's in a folder it was moved to (returned);
    // 2014's nowhere.
    QString placeAllBut2014() {
        place(home + "/Pictures/2013/a.jpg");
        place(home + "/Pictures/2013/b.jpg");
        const QString moved = standardizedPath(scratch.path("Elsewhere/Archive 2"));
        place(moved + "/d.jpg");
        place(moved + "/e.jpg");
        return moved;
    }
};

} // namespace

// The part after /Users/bob is looked up under the home given here, so /Users/bob/Pictures/2013
// becomes home/Pictures/2013. Places come back in the catalog's root order, with here left empty
// for a root that isn't found.
TEST_F(MacCatalogTest, RootsUnderAMacHomeAreFoundUnderTheHomeHere) {
    place(home + "/Pictures/2013/a.jpg");
    place(home + "/Pictures/2013/b.jpg");
    place(home + "/Pictures/2014/Summer/c.jpg");
    const LightroomCatalog lightroom = LightroomCatalog::load(lrcat);
    const auto places = lightroomRootPlaces(lightroom, home, {scratch.path("media")});
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].lightroomPath, "/Users/bob/Pictures/2013");
    EXPECT_EQ(places[0].here, home + "/Pictures/2013");
    EXPECT_EQ(places[1].here, home + "/Pictures/2014");
    EXPECT_FALSE(places[2].here); // the old drive is not mounted

    const LightroomImportReport report = importLightroom(catalog, lightroom, places);
    EXPECT_EQ(catalog.roots(), (QStringList{home + "/Pictures/2013", home + "/Pictures/2014"}));
    EXPECT_EQ(report.photos, 3);
    EXPECT_EQ(report.editsImported, 3);
    EXPECT_EQ(report.missingFiles, 2); // the old drive's
    EXPECT_EQ(report.collections, 1);
    EXPECT_EQ(stored(home + "/Pictures/2014/Summer/c.jpg").rating, 4);
    EXPECT_EQ(catalog.loadRecipe(stored(home + "/Pictures/2013/a.jpg").id)->tone.exposure, 0.5);
}

TEST_F(MacCatalogTest, AChosenFolderStandsForARootAndSkippedRootsCountAsMissing) {
    const QString moved = placeAllBut2014();
    const LightroomCatalog lightroom = LightroomCatalog::load(lrcat);
    auto places = lightroomRootPlaces(lightroom, home, {});
    EXPECT_FALSE(places[1].here); // 2014 is nowhere: skipped
    // Setting here by hand is how a choice of folder is passed on. The folder is called "Archive
    // 2" while the root was "Archive": only the path below the root has to match.
    places[2].here = moved;       // the old drive's folder, chosen

    const LightroomImportReport report = importLightroom(catalog, lightroom, places);
    QStringList roots = catalog.roots();
    // Sorted so that the check doesn't depend on the order in which roots are opened; "Elsewhere"
    // comes before "home" because capitals sort first.
    roots.sort();
    EXPECT_EQ(roots, (QStringList{moved, home + "/Pictures/2013"}));
    EXPECT_EQ(report.photos, 4);
    EXPECT_EQ(report.missingFiles, 1); // c.jpg under the skipped root
    EXPECT_EQ(report.marks, 4);
    EXPECT_EQ(stored(moved + "/e.jpg").rating, 5);
}

TEST_F(MacCatalogTest, SkippedRootsAreCountedApartAndAChosenFolderIsChecked) {
    const QString moved = placeAllBut2014();
    const LightroomCatalog lightroom = LightroomCatalog::load(lrcat);
    auto places = lightroomRootPlaces(lightroom, home, {});
    EXPECT_EQ(lightroomRootPhotoCounts(lightroom, places), (std::vector<qint64>{2, 1, 2}));
    // Counts how many of one root's photos exist in a candidate folder, before anything is
    // imported. For root 2 both d and e lie in moved; for root 1 the answer is 0, as there is no
    // Summer/c.jpg there.
    EXPECT_EQ(lightroomPhotosFoundIn(lightroom, places, 2, moved), 2);
    EXPECT_EQ(lightroomPhotosFoundIn(lightroom, places, 2, parentFolder(moved)), 0); // the parent, by mistake
    EXPECT_EQ(lightroomPhotosFoundIn(lightroom, places, 1, moved), 0);

    // The flag decides where c.jpg is counted. In the test above the same root merely had no
    // folder and its photo was missing; marked as skipped, it goes to skippedFiles and
    // missingFiles stays 0.
    places[1].skipped = true;
    places[2].here = moved;
    const LightroomImportReport report = importLightroom(catalog, lightroom, places);
    EXPECT_EQ(report.photos, 4);
    EXPECT_EQ(report.skippedFiles, 1); // c.jpg
    EXPECT_EQ(report.missingFiles, 0);
}

TEST_F(MacCatalogTest, TheParentOfARootChosenDespiteTheWarningStillMatches) {
    // The old drive's folder "Archive" was copied into Elsewhere, and Elsewhere was chosen for it.
    const QString parent = standardizedPath(scratch.path("Elsewhere"));
    place(parent + "/Archive/d.jpg");
    place(parent + "/Archive/e.jpg");
    place(parent + "/other.jpg");
    const LightroomCatalog lightroom = LightroomCatalog::load(lrcat);
    auto places = lightroomRootPlaces(lightroom, home, {});
    // Receives the photos found one level down, in a subfolder named after the root. A result of 0
    // with inside at 2 tells a parent chosen by mistake from a folder that has nothing to do with
    // the root.
    qint64 inside = 0;
    EXPECT_EQ(lightroomPhotosFoundIn(lightroom, places, 2, parent, &inside), 0);
    EXPECT_EQ(inside, 2);

    places[2].here = parent;
    const LightroomImportReport report = importLightroom(catalog, lightroom, places);
    EXPECT_EQ(report.missingFiles, 3); // 2013's and 2014's, not placed here; none of the old drive's
    EXPECT_EQ(stored(parent + "/Archive/d.jpg").rating, 5);
    EXPECT_EQ(stored(parent + "/Archive/e.jpg").rating, 5);
    EXPECT_EQ(stored(parent + "/other.jpg").rating, 0); // scanned in, no catalog photo
}

TEST_F(ImportTest, ARootThatTakesTheWholeDiskGivesOnlyTheCatalogsOwnPhotos) {
    const QString home = standardizedPath(scratch.path("home"));
    const QString mounts = standardizedPath(scratch.path("media"));
    // A folder is too wide if it is a system folder, the home folder or something above it, or the
    // folder that holds the mounts. One step further in, as with home/Pictures or mounts/Card, it
    // may be opened. A system path stays wide at depth: /var/lib/x is refused too.
    const struct {
        QString folder;
        bool wide;
    } folders[] = {
        {"/", true},          {"/etc/", true},         {"/usr/share", true},      {"/tmp", true},
        {home, true},         {parentFolder(home), true}, {mounts, true},         {mounts + "/Card", false},
        {home + "/Pictures", false}, {photos, false},  {"/var/lib/x", true},      {"C:/Photos", false},
    };
    for (const auto& f : folders) EXPECT_EQ(isTooWideToOpen(f.folder, home, {mounts}), f.wide) << f.folder.toStdString();

    // A catalog whose root is the file system's root and one whose root is the home folder itself.
    QDir().mkpath(home + "/Pictures");
    // One stray file sits beside each catalog photo. Opening either root by scanning would pull
    // the strays in, and the library would hold more than the two photos expected at the end.
    const QString inHome = home + "/Pictures/h.jpg", stray = home + "/Pictures/not-in-lightroom.jpg";
    for (const QString& path : {inHome, stray}) ASSERT_TRUE(fixtures::writeJPEG(path, 8, 8));
    const QString mine = jpeg("disk/a.jpg");
    jpeg("disk/not-in-lightroom.jpg");
    const QString lrcat = scratch.path("Wide.lrcat");
    {
        LightroomCatalogWriter w(lrcat);
        // With "/" as the root, the folder path has to be relative to it, so mid(1) drops the
        // leading slash of photos.
        w.addPhoto(w.addFolder(w.addRoot("/"), photos.mid(1) + "/disk/"), "a.jpg", {4});
        w.addPhoto(w.addFolder(w.addRoot(home + "/"), "Pictures/"), "h.jpg", {3});
        ASSERT_TRUE(w.finish());
    }
    const LightroomCatalog lightroom = LightroomCatalog::load(lrcat);
    const auto places = lightroomRootPlaces(lightroom, home, {mounts});
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].here, QString("/"));
    // Files only means that the catalog's own photos are added one by one, without a scan and
    // without making the folder a library root. Ratings still arrive as usual.
    EXPECT_TRUE(places[0].filesOnly);
    EXPECT_TRUE(places[1].filesOnly);
    const LightroomImportReport report = importLightroom(catalog, lightroom, places);
    EXPECT_EQ(report.photos, 2);
    EXPECT_EQ(report.missingFiles, 0);
    EXPECT_TRUE(catalog.roots().isEmpty()); // neither becomes a library root
    EXPECT_EQ(catalog.loadPhotos().photos.size(), 2);
    EXPECT_EQ(stored(mine).rating, 4);
    EXPECT_EQ(stored(inHome).rating, 3);
}

// Both photos carry a full develop text, so having one isn't proof of an edit. Only a value that
// departs from the untouched state, here an exposure of 0.65, may lead to a recipe.
TEST_F(ImportTest, PhotosLightroomNeverDevelopedGetNoRecipe) {
    const struct Case {
        const char* file;
        QString develop;
        bool edited;
    } cases[] = {
        {"untouched.jpg", fixtures::lightroom5DevelopText(), false},
        {"exposed.jpg", fixtures::lightroom5DevelopText({{"Exposure2012", "0.65"}}), true},
    };
    const QString lrcat = scratch.path("Lightroom 5.lrcat");
    {
        LightroomCatalogWriter w(lrcat);
        const qint64 folder = w.addFolder(w.addRoot(photos + "/"), "");
        for (const Case& c : cases) {
            jpeg(c.file);
            w.addDevelopSettings(w.addPhoto(folder, c.file), c.develop);
        }
        ASSERT_TRUE(w.finish());
    }
    const LightroomCatalog lightroom = LightroomCatalog::load(lrcat);
    const LightroomImportReport report = importLightroom(catalog, lightroom);
    for (const Case& c : cases) {
        const auto recipe = catalog.loadRecipe(stored(photos + "/" + c.file).id);
        EXPECT_EQ(recipe.has_value(), c.edited) << c.file;
        if (recipe) {
            EXPECT_EQ(recipe->tone.exposure, 0.65);
        }
    }
    EXPECT_EQ(report.photos, 2);
    EXPECT_EQ(report.editsImported, 1);
    EXPECT_EQ(report.editsKept, 0);
    EXPECT_TRUE(report.unsupported.isEmpty());

    // Importing again: the untouched photo is still free for what Lightroom does to it later.
    const LightroomImportReport again = importLightroom(catalog, lightroom);
    EXPECT_EQ(again.editsImported, 0);
    // Only the exposed photo counts as brought before. The untouched one left no trace of the
    // first run, so it would still accept an edit made in Lightroom later.
    EXPECT_EQ(again.editsBroughtBefore, 1);
    EXPECT_EQ(again.editsKept, 0);
}

// An accented letter can be stored as one character (form C) or as a letter plus a combining mark
// (form D). The two look alike but differ as strings, so folders, subfolders and files must be
// matched across forms, and the library must keep the names found on disk.
TEST_F(ImportTest, NamesMatchInEitherUnicodeForm) {
    const QString folder = QString::fromUtf8("No\u00ebl"),
                  sub = QString::fromUtf8("\u00c9t\u00e9 soir\u00e9e"),
                  file = QString::fromUtf8("Caf\u00e9.jpg");
    const auto form = [](const QString& text, bool decomposed) {
        return text.normalized(decomposed ? QString::NormalizationForm_D : QString::NormalizationForm_C);
    };
    // The first four rows pair each catalog form with each disk form, and the next two repeat the
    // mixed pairs with a chosen folder. In the last two an empty subfolder bears the exact name
    // the catalog uses, so a search that settles for the first exact match would miss the photo in
    // its twin.
    const struct Case {
        bool catalogNFD, diskNFD, chosen; // chosen: the root is not found and a folder is chosen for it
        bool twin = false; // the subfolder is also on disk, empty, in the catalog's form
    } cases[] = {
        {false, false, false}, {false, true, false}, {true, false, false},
        {true, true, false},   {false, true, true},  {true, false, true},
        {false, true, false, true}, {true, false, false, true},
    };
    const QString lrcat = scratch.path("Accents.lrcat");
    std::vector<QString> onDisk;
    {
        LightroomCatalogWriter w(lrcat);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            const QString base = photos + "/" + QString::number(i) + "/";
            // Each case has its own numbered folder, so one can't find another's file. The path is
            // kept as written to disk because the later lookup needs that very form.
            onDisk.push_back(
                jpeg(QString::number(i) + "/" + form(folder + "/" + sub + "/" + file, c.diskNFD)));
            if (c.twin) QDir().mkpath(base + form(folder, c.diskNFD) + "/" + form(sub, c.catalogNFD));
            const QString root = c.chosen ? "/Volumes/Gone/" + form(folder, c.catalogNFD) + "/"
                                          : base + form(folder, c.catalogNFD) + "/";
            // One root is added per case, in order, which is why places[i] belongs to cases[i]
            // further down.
            const qint64 photo = w.addPhoto(w.addFolder(w.addRoot(root), form(sub, c.catalogNFD) + "/"),
                                            form(file, c.catalogNFD));
            w.addDevelopSettings(photo, fixtures::lightroomDevelopText({{"Exposure2012", "0.5"}}));
            // Trip is added again for every case, yet the library must end up with a single
            // collection of that name holding all eight photos.
            w.addToCollection(w.addCollection("Trip"), photo);
        }
        ASSERT_TRUE(w.finish());
    }
    const LightroomCatalog lightroom = LightroomCatalog::load(lrcat);
    auto places = lightroomRootPlaces(lightroom, scratch.path("home"), {});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString diskRoot = photos + "/" + QString::number(i) + "/" + form(folder, cases[i].diskNFD);
        if (cases[i].chosen) {
            EXPECT_FALSE(places[i].here) << i;
            places[i].here = diskRoot;
        } else {
            EXPECT_EQ(places[i].here, diskRoot) << i; // as it is named on disk
        }
    }
    const LightroomImportReport report = importLightroom(catalog, lightroom, places);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Photo photo = stored(onDisk[i]);
        EXPECT_EQ(catalog.loadRecipe(photo.id)->tone.exposure, 0.5) << i;
    }
    EXPECT_EQ(report.photos, qint64(std::size(cases)));
    EXPECT_EQ(report.editsImported, qint64(std::size(cases)));
    EXPECT_EQ(report.missingFiles, 0);
    EXPECT_EQ(report.collections, 1);
    const auto trip = catalog.collections();
    ASSERT_EQ(trip.size(), 1);
    EXPECT_EQ(catalog.loadPhotos(std::nullopt, trip[0].id).photos.size(), qsizetype(std::size(cases)));
}

// Paths that climb with ".." are refused by their stored text, before any tidying. The file they
// would lead to really exists, so nothing but that refusal keeps it out of the library.
TEST_F(ImportTest, ARootWithDotsIsRefusedAsTheCatalogStoresIt) {
    const QString target = jpeg("etc/passwd.jpg");
    QDir().mkpath(photos + "/good");
    const QString lrcat = scratch.path("Dots.lrcat");
    {
        LightroomCatalogWriter w(lrcat);
        // Tidied, both would name photos/etc.
        w.addPhoto(w.addFolder(w.addRoot(photos + "/Users/x/../../etc/"), ""), "passwd.jpg", {5});
        // Here the dots are in the folder and not in the root. The root photos/good is therefore
        // opened as usual, and just the photo counts as missing, as does the one under the refused
        // root: 2 in all.
        w.addPhoto(w.addFolder(w.addRoot(photos + "/good/"), "../etc/"), "passwd.jpg", {5});
        ASSERT_TRUE(w.finish());
    }
    const LightroomCatalog lightroom = LightroomCatalog::load(lrcat);
    const auto places = lightroomRootPlaces(lightroom, scratch.path("home"), {});
    ASSERT_EQ(places.size(), 2u);
    EXPECT_FALSE(places[0].here);
    const LightroomImportReport report = importLightroom(catalog, lightroom, places);
    EXPECT_EQ(catalog.roots(), QStringList{photos + "/good"});
    EXPECT_FALSE(catalog.db().read([&](Database& db) { return PhotoRows::fetchByPath(db, target); }));
    EXPECT_EQ(report.photos, 0);
    EXPECT_EQ(report.missingFiles, 2);
}

TEST_F(ImportTest, UntouchedPhotosOfACatalogUseNoUnsupportedFeature) {
    jpeg("a.jpg");
    jpeg("b.jpg");
    const QString lrcat = scratch.path("Untouched.lrcat");
    {
        LightroomCatalogWriter w(lrcat);
        const qint64 folder = w.addFolder(w.addRoot(photos + "/"), "");
        // Every photo of a real catalog carries these, empty.
        const QString untouched = fixtures::lightroomDevelopText(
            {{"Exposure2012", "0"}, {"RetouchInfo", "{ }"}, {"RetouchAreas", "{}"}, {"GradientBasedCorrections", "{ }"},
             {"PaintBasedCorrections", "{\n}"}, {"CircularGradientBasedCorrections", "{ }"},
             {"MaskGroupBasedCorrections", "{ }"}});
        w.addDevelopSettings(w.addPhoto(folder, "a.jpg"), untouched);
        w.addDevelopSettings(w.addPhoto(folder, "b.jpg"), untouched);
        ASSERT_TRUE(w.finish());
    }
    const LightroomImportReport report = importLightroom(catalog, LightroomCatalog::load(lrcat));
    EXPECT_EQ(report.photos, 2);
    // GoogleTest evaluates the streamed message only on failure. That matters, since firstKey must
    // not be called on an empty map.
    EXPECT_TRUE(report.unsupported.isEmpty()) << report.unsupported.firstKey().toStdString();
}

// With AlreadyApplied set to True the pixels already contain the edits, so a recipe would apply
// them twice. Marks and keywords describe the photo and are taken in both cases.
TEST_F(ImportTest, AnExportedFileGivesItsMarksAndKeywordsButNoRecipe) {
    const QString exported = jpeg("Export/a.jpg"), edited = jpeg("Export/b.jpg");
    catalog.scanFolder(photos + "/Export");
    const QByteArray settings = R"(crs:Exposure2012="+1.00" crs:HasCrop="True" crs:CropLeft="0.1" crs:CropTop="0.1"
        crs:CropRight="0.9" crs:CropBottom="0.9" crs:RetouchInfo="x" xmp:Rating="4")";
    const auto sidecar = [&](const QString& photo, const QByteArray& more) {
        // Swaps the last four characters, ".jpg", for ".xmp", so it suits only names with a
        // three-letter extension.
        return writeFile(photo.left(photo.size() - 4) + ".xmp",
                         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                         "<rdf:Description xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" "
                         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" " +
                             settings + more +
                             "><dc:subject><rdf:Bag><rdf:li>Alps</rdf:li></rdf:Bag></dc:subject></rdf:Description>"
                             "</rdf:RDF></x:xmpmeta>");
    };
    ASSERT_TRUE(sidecar(exported, " crs:AlreadyApplied=\"True\""));
    ASSERT_TRUE(sidecar(edited, " crs:AlreadyApplied=\"False\""));

    const LightroomImportReport report = importXMPSidecars(catalog, photos + "/Export");
    EXPECT_EQ(stored(exported).rating, 4);
    EXPECT_EQ(stored(exported).keywords, "Alps");
    EXPECT_FALSE(catalog.loadRecipe(stored(exported).id));
    EXPECT_TRUE(catalog.loadRecipe(stored(edited).id));
    EXPECT_EQ(report.photos, 2);
    EXPECT_EQ(report.marks, 2);
    EXPECT_EQ(report.keywords, 2);
    EXPECT_EQ(report.editsImported, 1); // only the file whose edits are not in its pixels
    EXPECT_EQ(report.editsKept, 0);
    // Both sidecars have RetouchInfo, but the exported file's settings are left aside as a whole,
    // so just the other one is counted.
    EXPECT_EQ(report.unsupported, (QMap<QString, qint64>{{"spot removal", 1}}));
}

TEST_F(ImportTest, ACustomWhiteBalanceOfARawThatWillNotOpenIsReported) {
    const QString broken = photos + "/broken.dng";
    QDir().mkpath(photos);
    // The length is given because the header has a zero byte inside; without it the text would end
    // after three characters. The file starts like a TIFF-based RAW but has nothing usable after
    // that.
    ASSERT_TRUE(writeFile(broken, QByteArray("II*\0", 4) + QByteArray(100, 'x'))); // a truncated RAW
    Photo raw = makePhoto(broken);
    raw.isRaw = true;
    Photo asShot = makePhoto(photos + "/also-broken.dng");
    asShot.isRaw = true;
    // The rows are inserted directly with isRaw set by hand, so the test doesn't depend on a scan
    // accepting such a file. The second photo has no file at all.
    insertPhotos(catalog, {raw, asShot});
    QHash<QString, LightroomEdit> edits;
    edits.insert(raw.path, edit({{"Exposure2012", "0.3"}, {"WhiteBalance", "Custom"}, {"Temperature", "4300"}}));
    edits.insert(asShot.path, edit({{"Exposure2012", "0.3"}, {"WhiteBalance", "As Shot"}, {"Temperature", "4300"}}));
    LightroomImportReport report;
    applyLightroomEdits(catalog, edits, report);
    EXPECT_EQ(report.editsImported, 2);
    // Only the custom balance needs the file's as-shot values, so only that one is reported. The
    // As Shot photo also lists a temperature of 4300, which isn't a loss. Both still get their
    // exposure, hence two imported edits.
    EXPECT_EQ(report.unsupported, (QMap<QString, qint64>{{"custom white balance", 1}}));
    EXPECT_EQ(catalog.loadRecipe(raw.id)->whiteBalance.temperature, 0);
}
