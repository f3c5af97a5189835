/*
 * Runs whole album shares against a fake cloud and checks what they leave behind, both when they
 * finish and when they fail or are stopped. JPEGs made in code go through AlbumSharer::share, and
 * the tests then read the manifest, the stored files, the album rows, the request log and the work
 * folder. Faults set on the cloud and the hooks in Services steer a share into a chosen failure;
 * logs, waits and the stop flag carry over between rounds, so loops clear those they rely on.
 * Tests without the fixture cover file names, album ids and the zip archive alone.
 */
#include "SharingFixture.h"

#include "fixtures/FixtureImages.h"
#include "sharing/AlbumSharer.h"
#include "sharing/HttpClient.h"
#include "sharing/ServerValues.h"
#include "sharing/ShareError.h"
#include "sharing/TransferError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>
#include <zip.h>

#include <thread>

namespace lumivale::test {
namespace {

// Signed in, with JPEGs made in code and a work folder of the test's own.
class Publishing : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        signIn();
        // Shares work in a folder that holds nothing else, so workIsEmpty() can tell whether one
        // cleaned up after itself.
        services.temporaryFolder = work.path();
    }

    // Gives n items, using names first and photoN.jpg for the rest. Each width differs by 8 pixels
    // (photo 0 is 160 wide, photo 4 is 192), so the manifest's sizes show which photo is which. A
    // file already there isn't written again: loops reuse their photos, and one cut short by a
    // test stays cut short.
    std::vector<AlbumSharer::Item> photos(int n, const QStringList& names = {}) {
        std::vector<AlbumSharer::Item> items;
        for (int i = 0; i < n; ++i) {
            const QString name = i < names.size() ? names[i] : QStringLiteral("photo%1.jpg").arg(i);
            const QString path = files.filePath(name);
            if (!QFileInfo::exists(path)) {
                EXPECT_TRUE(fixtures::writeJPEG(path, 160 + 8 * i, 120));
            }
            Photo photo;
            photo.id = QStringLiteral("P%1").arg(i);
            photo.path = path;
            items.push_back({photo, EditRecipe()});
        }
        return items;
    }

    // The default title holds a slash and a space on purpose, so its archive must be named
    // Summer-Winter-2024.zip. The stop flag is handed over as it stands: a test that has set it
    // must clear it before it shares again. Reports add up over several calls.
    SharedAlbum publish(const std::vector<AlbumSharer::Item>& items, const ShareOptions& options = {QStringLiteral("Summer/Winter 2024"), QStringLiteral("Ana"), false}) {
        return AlbumSharer::share(items, options, [this](const ShareProgress& p) { reports.push_back(p); }, &stop, services);
    }

    // Bytes that can't be parsed give an empty object, so a check that a key is missing means
    // something only beside one that finds another key.
    QJsonObject manifest(const QString& albumID) {
        return QJsonDocument::fromJson(cloud->blob(QStringLiteral("albums/") + albumID + QStringLiteral("/manifest.json"))).object();
    }

    // Counts by the start of the target, so a route is found with or without a query, whatever the
    // method.
    int countRequests(const QString& target) {
        int n = 0;
        for (const auto& r : cloud->requests()) n += r.target.startsWith(target);
        return n;
    }

    // Hidden entries count too; without that flag a leftover file with a leading dot would go
    // unseen.
    bool workIsEmpty() { return QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty(); }

    // The source photos lie apart from the work folder, which would otherwise not be empty at the
    // end of a share.
    QTemporaryDir files;
    QTemporaryDir work;
    AlbumSharer::Services services;
    std::vector<ShareProgress> reports;
    // Atomic because one test sets it from a second thread while share() is running.
    std::atomic<bool> stop{false};
};

struct ZipEntry {
    QString name;
    int method = -1;
    qint64 size = 0;
};

// libzip is given a path here, so the bytes go through a temporary file, closed first so that they
// are all written. Bytes that aren't an archive give an empty list, which the callers notice by
// its size.
std::vector<ZipEntry> zipEntries(const QByteArray& bytes) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.zip")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(file.fileName()).constData(), ZIP_RDONLY, &error);
    std::vector<ZipEntry> entries;
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        // The name belongs to the open archive, so it is copied before zip_close. The size is that
        // of the file itself, not of its stored form.
        entries.push_back({QString::fromUtf8(st.name), int(st.comp_method), qint64(st.size)});
    }
    zip_close(archive);
    return entries;
}

TEST(AlbumNames, SlugsAreUniqueWithoutRegardToCase) {
    auto item = [](const char* path) { return AlbumSharer::Item{Photo{QString(), QString::fromUtf8(path)}, EditRecipe()}; };
    // Names are compared without case: img_1 meets IMG_1 and becomes img_1-2. The last item is
    // really called img_1-2, finds that name taken and becomes img_1-2-2. A virtual copy loses its
    // #copy part and is numbered like any other clash. An empty name becomes "photo", and letters
    // outside ASCII become dashes.
    const std::vector<AlbumSharer::Item> items = {item("/a/IMG_1.CR3"), item("/b/img_1.jpg"), item("/c/X.jpg"),
                                                  item("/c/X.jpg#copy-1A2B3C4D"), item("/d/Beach day 01.NEF"),
                                                  item("/e/.jpg"), item("/f/Été.jpg"), item("/g/img_1-2.jpg")};
    EXPECT_EQ(AlbumSharer::photoNames(items),
              (QStringList{"IMG_1.jpg", "img_1-2.jpg", "X.jpg", "X-2.jpg", "Beach-day-01.jpg", "photo.jpg", "-t-.jpg", "img_1-2-2.jpg"}));
    EXPECT_EQ(AlbumSharer::safeFileName(QStringLiteral("Summer/Winter 2024")), QStringLiteral("Summer-Winter-2024"));
    // The emoji is two UTF-16 units but must give one dash, so characters are replaced whole.
    EXPECT_EQ(AlbumSharer::safeFileName(QStringLiteral("a😀b")), QStringLiteral("a-b"));
}

// Stores refuse a path segment of "..", and a name starting with a dot is hidden: slugs hold neither, and
// names stay well below 255 bytes with their number.
TEST(AlbumNames, SlugsHoldNoTwoDotsNorALeadingDotAndNamesAreCapped) {
    // A dot stays only if it is neither first nor last and doesn't follow another dot in the
    // original text. In "Summer... 2024" the first dot stays, the next two become dashes and so
    // does the space, which gives "Summer.---2024".
    const struct {
        const char* text;
        const char* slug;
    } slugs[] = {
        {"Sunset..Beach", "Sunset.-Beach"}, {"Summer... 2024", "Summer.---2024"}, {".hidden", "-hidden"},
        {"..", "--"},                       {".", "-"},                           {"a.", "a-"},
        {"v1.2.3", "v1.2.3"},               {"a..", "a.-"},                       {"._.", "-_-"},
    };
    for (const auto& c : slugs) EXPECT_EQ(AlbumSharer::safeFileName(QString::fromUtf8(c.text)), QString::fromUtf8(c.slug)) << c.text;

    auto item = [](const QString& path) { return AlbumSharer::Item{Photo{QString(), path}, EditRecipe()}; };
    // 301 characters before the extension. They are cut to 196, and .jpg makes 200. A clash number
    // must fit into the same length, so "-2" takes the place of the last two characters: 194 + 2 +
    // 4 is 200 again. The third long name differs in folder and extension only, so it clashes too
    // and gets "-3".
    const QString longName = QString(150, QLatin1Char('a')) + QStringLiteral(".") + QString(150, QLatin1Char('b'));
    const QStringList names = AlbumSharer::photoNames({item(QStringLiteral("/a/A..B.jpg")), item(QStringLiteral("/a/.hidden.jpg")),
                                                       item(QStringLiteral("/a/x..jpg")), item(QStringLiteral("/a/") + longName + QStringLiteral(".NEF")),
                                                       item(QStringLiteral("/a/") + longName + QStringLiteral(".NEF#copy-1")),
                                                       item(QStringLiteral("/b/") + longName + QStringLiteral(".jpg"))});
    const QString cut = QString(150, QLatin1Char('a')) + QStringLiteral(".") + QString(45, QLatin1Char('b'));
    EXPECT_EQ(names, (QStringList{QStringLiteral("A.-B.jpg"), QStringLiteral("-hidden.jpg"), QStringLiteral("x-.jpg"), cut + QStringLiteral(".jpg"),
                                  cut.chopped(2) + QStringLiteral("-2.jpg"), cut.chopped(2) + QStringLiteral("-3.jpg")}));
    for (const QString& name : names) EXPECT_LE(name.toUtf8().size(), AlbumSharer::maxNameLength) << name.toStdString();

    // Archive names follow the same rules as photo names, with "Photos" for an empty title and 196
    // characters left before .zip. The title of 195 letters and ".x" is cut right after its dot;
    // that dot is now last and would meet the one of .zip, so it becomes a dash.
    const struct {
        QString title;
        QString name;
    } archives[] = {
        {QStringLiteral("Summer... 2024"), QStringLiteral("Summer.---2024.zip")},
        {QString(), QStringLiteral("Photos.zip")},
        {QString(500, QLatin1Char('t')), QString(196, QLatin1Char('t')) + QStringLiteral(".zip")},
        // Cut just after a dot: the name still holds no "..".
        {QString(195, QLatin1Char('t')) + QStringLiteral(".x"), QString(195, QLatin1Char('t')) + QStringLiteral("-.zip")},
        {QStringLiteral(".trip"), QStringLiteral("-trip.zip")},
    };
    for (const auto& c : archives) EXPECT_EQ(AlbumSharer::archiveName(c.title), c.name) << c.title.left(20).toStdString();
}

TEST(AlbumIDs, AreTwentyTwoURLSafeCharacters) {
    // Ids differ from call to call, so one sample could miss a forbidden character by luck. Plus,
    // slash and equals are the base64 signs that have a meaning of their own in an address.
    for (int i = 0; i < 50; ++i) {
        const QString id = AlbumSharer::newAlbumID();
        EXPECT_EQ(id.size(), 22);
        EXPECT_FALSE(id.contains(QLatin1Char('+')) || id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('=')));
    }
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    // A file that isn't an image and a file that isn't there both give no size, without an
    // exception.
    EXPECT_FALSE(AlbumSharer::imagePixelSize(text.fileName()));
    EXPECT_FALSE(AlbumSharer::imagePixelSize(dir.filePath(QStringLiteral("missing.jpg"))));
}

TEST(AlbumArchive, StoresFilesUnderRelativeNamesLeavingOutDotNames) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("zip/sub"));
    // The file is closed as the lambda returns, so its bytes are on disk before the archive is
    // made.
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(QStringLiteral("zip/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(QStringLiteral("a.jpg"), QByteArray(5000, 'a'));
    write(QStringLiteral(".DS_Store"), "x");
    write(QStringLiteral("sub/b.jpg"), "bb");
    const QString out = dir.filePath(QStringLiteral("album.zip"));
    ASSERT_TRUE(AlbumSharer::makeZip(dir.filePath(QStringLiteral("zip")), out));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList names;
    for (const ZipEntry& e : zipEntries(file.readAll())) {
        names << e.name;
        // Folders have entries of their own, ending in a slash, and their method isn't checked.
        // Files are stored without compression, which would gain next to nothing on JPEGs.
        if (!e.name.endsWith(QLatin1Char('/'))) {
            EXPECT_EQ(e.method, ZIP_CM_STORE) << e.name.toStdString();
        }
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.jpg", "sub/", "sub/b.jpg"}));
    // A second archive never replaces the first, and a missing folder gives nothing.
    EXPECT_FALSE(AlbumSharer::makeZip(dir.filePath(QStringLiteral("zip")), out));
    EXPECT_FALSE(AlbumSharer::makeZip(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("b.zip"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b.zip"))));
}

TEST_F(Publishing, FivePhotosBecomeALiveAlbumWithManifestAndArchive) {
    const SharedAlbum album = publish(photos(5));
    const QString folder = QStringLiteral("albums/") + album.id;

    // Eight reports in a fixed order: the start, one for each of the five photos, the archive and
    // the finish. The count stays at 5 for the last two, as they upload no photo.
    std::vector<ShareProgress> expected = {{0, 5, QStringLiteral("Preparing the first photos")}};
    for (int i = 1; i <= 5; ++i) expected.push_back({i, 5, QStringLiteral("%1 of 5 uploaded").arg(i)});
    expected.push_back({5, 5, QStringLiteral("Making the download-all file")});
    expected.push_back({5, 5, QStringLiteral("Finishing")});
    EXPECT_EQ(reports, expected);

    const QJsonObject m = manifest(album.id);
    EXPECT_EQ(m.value(QStringLiteral("version")).toInt(), 1);
    EXPECT_EQ(m.value(QStringLiteral("id")).toString(), album.id);
    EXPECT_EQ(m.value(QStringLiteral("title")).toString(), QStringLiteral("Summer/Winter 2024"));
    EXPECT_EQ(m.value(QStringLiteral("by")).toString(), QStringLiteral("Ana"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(m.value(QStringLiteral("created")).toString()).hasMatch());
    const QJsonArray list = m.value(QStringLiteral("photos")).toArray();
    ASSERT_EQ(list.size(), 5);
    qint64 renditionBytes = 0, archiveBytes = 0;
    for (int i = 0; i < 5; ++i) {
        const QJsonObject p = list[i].toObject();
        const QString name = QStringLiteral("photo%1.jpg").arg(i);
        EXPECT_EQ(p.value(QStringLiteral("name")).toString(), name);
        // These are the sizes the JPEGs were made with: photos this small aren't scaled up for the
        // web copy.
        EXPECT_EQ(p.value(QStringLiteral("w")).toInt(), 160 + 8 * i);
        EXPECT_EQ(p.value(QStringLiteral("h")).toInt(), 120);
        EXPECT_EQ(p.value(QStringLiteral("web")).toString(), cloud->baseURL() + QLatin1Char('/') + folder + QStringLiteral("/w/") + name);
        EXPECT_EQ(p.value(QStringLiteral("thumb")).toString(), cloud->baseURL() + QLatin1Char('/') + folder + QStringLiteral("/t/") + name);
        EXPECT_FALSE(p.contains(QStringLiteral("full")));
        EXPECT_EQ(cloud->blobContentType(folder + QStringLiteral("/w/") + name), QStringLiteral("image/jpeg"));
        const qint64 web = cloud->blob(folder + QStringLiteral("/w/") + name).size();
        renditionBytes += web + cloud->blob(folder + QStringLiteral("/t/") + name).size();
        // The row's bytes count the web and thumb files plus what the archive holds. Without
        // full-size copies that is the web files again, so their size counts twice; the zip's own
        // overhead doesn't count.
        archiveBytes += web;
    }
    const QString zipPath = folder + QStringLiteral("/Summer-Winter-2024.zip");
    EXPECT_EQ(m.value(QStringLiteral("zip")).toString(), cloud->baseURL() + QLatin1Char('/') + zipPath);
    EXPECT_TRUE(m.value(QStringLiteral("zipSize")).toString().endsWith(QLatin1String(" KB")));
    const auto entries = zipEntries(cloud->blob(zipPath));
    ASSERT_EQ(entries.size(), 5u);
    for (const ZipEntry& e : entries) EXPECT_EQ(e.method, ZIP_CM_STORE);
    EXPECT_EQ(cloud->blobContentType(zipPath), QStringLiteral("application/zip"));
    EXPECT_EQ(cloud->blobContentType(folder + QStringLiteral("/manifest.json")), QStringLiteral("application/json"));

    const auto rows = cloud->albums();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, QStringLiteral("live"));
    EXPECT_EQ(rows[0].photoCount, 5);
    EXPECT_EQ(rows[0].bytes, renditionBytes + archiveBytes);
    // The cover is the web copy of the first photo in the manifest, the same address in the row
    // and in the returned album.
    EXPECT_EQ(rows[0].coverURL, list[0].toObject().value(QStringLiteral("web")).toString());
    EXPECT_EQ(rows[0].byName, QStringLiteral("Ana"));
    EXPECT_EQ(album.count, 5);
    EXPECT_EQ(album.folder, QString());
    EXPECT_EQ(album.coverURL, rows[0].coverURL);
    EXPECT_TRUE(workIsEmpty());
}

// Odd names and long titles publish whole: every photo in the album and in its download-all file, whose
// link answers.
TEST_F(Publishing, OddNamesAndLongTitlesPublishWithTheirArchive) {
    // 244 characters with the extension, which a usual file system still takes, but longer than a
    // published name may be.
    const QString longName = QString(240, QLatin1Char('n')) + QStringLiteral(".jpg");
    const struct {
        QStringList files;
        bool virtualCopy; // the first file again as a virtual copy
        QString title;
        QStringList names;
        QString archive;
    } cases[] = {
        {{QStringLiteral("A..B.jpg"), QStringLiteral("C.jpg")}, false, QStringLiteral("Summer... 2024"),
         {QStringLiteral("A.-B.jpg"), QStringLiteral("C.jpg")}, QStringLiteral("Summer.---2024.zip")},
        {{QStringLiteral("D.jpg"), QStringLiteral("E.jpg")}, false, QString(500, QLatin1Char('t')),
         {QStringLiteral("D.jpg"), QStringLiteral("E.jpg")}, QString(196, QLatin1Char('t')) + QStringLiteral(".zip")},
        {{longName}, true, QStringLiteral("Long"),
         {QString(196, QLatin1Char('n')) + QStringLiteral(".jpg"), QString(194, QLatin1Char('n')) + QStringLiteral("-2.jpg")},
         QStringLiteral("Long.zip")},
        {{QStringLiteral(".hidden.jpg"), QStringLiteral("F.jpg")}, false, QStringLiteral(".trip"),
         {QStringLiteral("-hidden.jpg"), QStringLiteral("F.jpg")}, QStringLiteral("-trip.zip")},
    };
    for (const auto& c : cases) {
        std::vector<AlbumSharer::Item> items = photos(int(c.files.size()), c.files);
        if (c.virtualCopy) {
            items.push_back(items[0]);
            // No file has this path: the part after # only marks a virtual copy, and the picture
            // is read from the first file. Both items must still be published, under two names.
            items.back().photo.path += QStringLiteral("#copy-1A2B3C4D");
        }
        const SharedAlbum album = publish(items, {c.title, QString(), false});
        const std::string shown = c.title.left(20).toStdString();
        EXPECT_EQ(album.count, c.names.size()) << shown;
        const QJsonObject m = manifest(album.id);
        QStringList published;
        for (const QJsonValue& p : m.value(QStringLiteral("photos")).toArray()) published << p.toObject().value(QStringLiteral("name")).toString();
        EXPECT_EQ(published, c.names) << shown;

        const QString zip = m.value(QStringLiteral("zip")).toString();
        EXPECT_EQ(zip, cloud->baseURL() + QStringLiteral("/albums/") + album.id + QLatin1Char('/') + c.archive) << shown;
        // The link is fetched as a visitor would fetch it, so a title that made a bad address
        // would show here even if the file was stored.
        HttpRequest get;
        get.url = zip;
        const HttpResponse answer = HttpClient::send(get);
        EXPECT_EQ(answer.status, 200) << shown;
        QStringList archived;
        for (const ZipEntry& e : zipEntries(answer.body)) archived << e.name;
        EXPECT_EQ(archived.size(), c.names.size()) << shown;
        // Both lists are sorted, so only the set of archived names matters and not their order.
        archived.sort();
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(archived, expected) << shown;
    }
    EXPECT_TRUE(workIsEmpty());
}

// A photo whose main file cannot be put into the archive folder is named to the caller; the others are
// still in the download-all file.
TEST_F(Publishing, APhotoTheArchiveLacksIsReported) {
    // The size hook serves as a moment to step in, as it is called for photo 0's thumb before the
    // main file is moved. A folder with something in it can't be replaced by a file, so that move
    // fails. The hook still returns true sizes, so the rest of the share runs as usual.
    services.fileSize = [](const QString& path) {
        // Before photo 0's main file moves: something already holds its place in the archive folder.
        if (path.endsWith(QLatin1String("/0-thumb.jpg"))) QDir(QFileInfo(path).dir()).mkpath(QStringLiteral("zip/photo0.jpg/in-the-way"));
        return QFileInfo(path).size();
    };
    QStringList reported;
    services.notArchived = [&](const QString& name) { reported << name; };
    const SharedAlbum album = publish(photos(3));
    EXPECT_EQ(reported, QStringList{QStringLiteral("photo0.jpg")});
    // The photo itself is online all the same; only the archive lacks it.
    EXPECT_EQ(album.count, 3);
    QStringList archived;
    // The folder put in the way is part of the archive folder and can end up in the zip, so
    // entries that start with its name are skipped.
    for (const ZipEntry& e : zipEntries(cloud->blob(QStringLiteral("albums/") + album.id + QStringLiteral("/Summer-Winter-2024.zip"))))
        if (!e.name.startsWith(QLatin1String("photo0.jpg"))) archived << e.name;
    archived.sort();
    EXPECT_EQ(archived, (QStringList{QStringLiteral("photo1.jpg"), QStringLiteral("photo2.jpg")}));
    EXPECT_TRUE(workIsEmpty());
}

TEST_F(Publishing, OnePhotoHasNoArchiveAndFullSizeAddsFullCopies) {
    const SharedAlbum album = publish(photos(1), {QString(), QString(), true});
    EXPECT_EQ(reports.front(), (ShareProgress{0, 1, QStringLiteral("Preparing the photo")}));
    const QJsonObject m = manifest(album.id);
    EXPECT_FALSE(m.contains(QStringLiteral("zip")) || m.contains(QStringLiteral("zipSize")) || m.contains(QStringLiteral("by")));
    EXPECT_EQ(m.value(QStringLiteral("title")).toString(), QString());
    EXPECT_TRUE(m.value(QStringLiteral("photos")).toArray()[0].toObject().contains(QStringLiteral("full")));
    // A token request would name the archive's path in its body, so this shows that none was even
    // asked for.
    for (const auto& r : cloud->requests()) EXPECT_FALSE(r.body.contains(".zip")) << r.target.toStdString();

    reports.clear();
    const SharedAlbum two = publish(photos(2), {QString(), QString(), true});
    const QString folder = QStringLiteral("albums/") + two.id;
    // The archive holds the full-size copies.
    const auto entries = zipEntries(cloud->blob(folder + QStringLiteral("/Photos.zip")));
    ASSERT_EQ(entries.size(), 2u);
    // With full size on, the archive's files are as large as those under /f/, not those under /w/.
    // The empty title gives the name Photos.zip.
    EXPECT_EQ(entries[0].size, cloud->blob(folder + QStringLiteral("/f/") + entries[0].name).size());
}

TEST_F(Publishing, PhotosThatCannotBeRenderedAreLeftOut) {
    auto items = photos(3);
    // Ten bytes are too few for a JPEG to be read, while the file still exists.
    QFile::resize(items[0].photo.path, 10);
    const SharedAlbum album = publish(items);
    EXPECT_EQ(album.count, 2);
    // Index 3 is the report after the start and two photos. It says 3 of 3 though only two were
    // uploaded: progress counts photos dealt with, so it still reaches its total.
    EXPECT_EQ(reports[3], (ShareProgress{3, 3, QStringLiteral("3 of 3 uploaded")}));
    const QJsonArray list = manifest(album.id).value(QStringLiteral("photos")).toArray();
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("photo1.jpg"));
    // With photo 0 gone, the cover moves on to the first photo that was published.
    EXPECT_EQ(*album.coverURL, list[0].toObject().value(QStringLiteral("web")).toString());

    // Nothing left: the album is taken down again.
    for (auto& item : items) QFile::resize(item.photo.path, 10);
    cloud->clearRequests();
    EXPECT_EQ(failure([&] { publish(items); }), QStringLiteral("None of the photos could be prepared."));
    EXPECT_EQ(countRequests(QStringLiteral("/api/delete-album")), 1);
    EXPECT_TRUE(workIsEmpty());
}

TEST_F(Publishing, EveryFailureAfterTheRowRollsBack) {
    // sentence is what the user gets to read. rowMade says whether the album's row was in before
    // the failure, and so whether one delete request must follow or none.
    struct Case {
        const char* route;
        FakeCloud::Fault fault;
        const char* sentence;
        bool rowMade;
    };
    // The last two numbers of a fault are how many requests fail and how many pass before that.
    // The PUT case with 3 and 4 lets the web and thumb files of both photos through, then fails
    // the next upload on each of its three tries. A tokens answer that is empty or not an object
    // counts as no grant, though its status is 200.
    const Case cases[] = {
        {"POST /rest/v1/lv_albums", {500, R"({"message":"insert refused"})", 0, false, 1, 0}, "insert refused", false},
        {"POST /api/upload-tokens", {500, R"({"error":"No tokens today"})", 0, false, 1, 0}, "No tokens today", true},
        {"POST /api/upload-tokens", {200, R"({"tokens":{}})", 0, false, 1, 0},
         "The upload didn't go through. The server didn't grant upload permission.", true},
        {"POST /api/upload-tokens", {200, R"({"tokens":["x"]})", 0, false, 1, 2},
         "The upload didn't go through. The server didn't grant upload permission.", true},
        {"POST /api/upload-tokens", {200, R"({"tokens":{}})", 0, false, 1, 2},
         "The upload didn't go through. The server didn't grant upload permission.", true},
        // A token that would break the upload's header is no grant.
        {"POST /api/upload-tokens", {200, R"({"tokens":{"p":"t\r\nX-Injected: yes"}})", 0, false, 1, 0},
         "The upload didn't go through. The server didn't grant upload permission.", true},
        {"PUT /albums", {403, "{}", 0, false, 1, 0}, "The upload didn't go through. The upload permission was refused.", true},
        {"PUT /albums", {500, "{}", 0, false, 3, 4}, "The upload didn't go through. The server answered 500.", true},
        {"PATCH /rest/v1/lv_albums", {500, R"({"message":"patch refused"})", 0, false, 1, 0}, "patch refused", true},
    };
    for (const Case& c : cases) {
        // Faults and requests of the round before would spoil the counts below, which are for one
        // case each.
        cloud->clearFaults();
        cloud->clearRequests();
        cloud->fail(QString::fromUtf8(c.route), c.fault);
        reports.clear();
        EXPECT_EQ(failure([&] { publish(photos(2)); }), QString::fromUtf8(c.sentence)) << c.route;
        EXPECT_EQ(countRequests(QStringLiteral("/api/delete-album")), c.rowMade ? 1 : 0) << c.route;
        EXPECT_TRUE(cloud->albums().empty()) << c.route;
        EXPECT_TRUE(workIsEmpty()) << c.route;
    }
    // The finishing PATCH and every try of the rollback fail: the PATCH's sentence, the row never shows,
    // and the album waits in the left-online list until a listing deletes it.
    cloud->clearFaults();
    cloud->fail(QStringLiteral("PATCH /rest/v1/lv_albums"), {500, R"({"message":"patch refused"})", 0, false, 1, 0});
    // Three failures use up the three tries of the delete, so the row remains, though it isn't
    // live.
    cloud->fail(QStringLiteral("POST /api/delete-album"), {500, R"({"error":"gone fishing"})", 0, false, 3, 0});
    EXPECT_EQ(failure([&] { publish(photos(2)); }), QStringLiteral("patch refused"));
    ASSERT_EQ(cloud->albums().size(), 1u);
    EXPECT_NE(cloud->albums()[0].status, QStringLiteral("live"));
    EXPECT_EQ(AlbumSharer::albumsLeftOnline().size(), 1u);
    // The listing also tries again to delete what was left online. The fault is spent by now, so
    // the delete goes through and both the row and the note of it are gone.
    EXPECT_TRUE(AlbumSharer::listAlbums().empty());
    EXPECT_TRUE(cloud->albums().empty());
    EXPECT_TRUE(AlbumSharer::albumsLeftOnline().empty());
}

TEST_F(Publishing, ARollbackThatCannotDeleteSaysSoAndKeepsTheAlbumListed) {
    struct Case {
        const char* name;
        // The rollback makes three tries, with waits of 1 and 2 between them. One failure costs
        // the first wait, two cost both, and a third ends it without another wait.
        int deleteFailures;  // answered 500 before the site takes the delete
        bool abandon;        // the app is quitting and its time is up
        bool leftOnline;
        const char* reason;
        std::vector<double> waits;
    };
    const Case cases[] = {
        {"one failure is retried", 1, false, false, "", {1}},
        {"two failures are retried", 2, false, false, "", {1, 2}},
        {"three failures leave it online", 3, false, true, "gone fishing", {1, 2}},
        {"a quit past its time leaves it online", 0, true, true, "Lumivale was quitting.", {}},
    };
    for (const Case& c : cases) {
        cloud->clearFaults();
        waits.clear();
        // The stop of the previous round is still set; left so, the next share would be cancelled
        // before it made a row to roll back.
        stop = false;
        std::atomic<bool> abandon{c.abandon};
        // Points at this round's own flag and is set anew before each share. With the flag up, the
        // rollback makes no try and no wait, and gives quitting as its reason.
        services.abandon = &abandon;
        QString said;
        services.notRemoved = [&said](const QString&, const QString& reason) { said = reason; };
        if (c.deleteFailures > 0)
            cloud->fail(QStringLiteral("POST /api/delete-album"), {500, R"({"error":"gone fishing"})", 0, false, c.deleteFailures, 0});
        // Stops once the first photo is up, when there are a row and files online to take down.
        const auto progress = [&](const ShareProgress& p) {
            if (p.done == 1) stop = true;
        };
        // The caller gets the cancellation in every case; that the album couldn't be removed is
        // told only through notRemoved.
        EXPECT_THROW(AlbumSharer::share(photos(2), {QStringLiteral("Left"), {}, false}, progress, &stop, services), TransferCancelled) << c.name;
        EXPECT_EQ(said, QString::fromUtf8(c.reason)) << c.name;
        EXPECT_EQ(waits, c.waits) << c.name;
        const std::vector<SharedAlbum> left = AlbumSharer::albumsLeftOnline();
        ASSERT_EQ(left.size(), c.leftOnline ? 1u : 0u) << c.name;
        EXPECT_EQ(cloud->albums().size(), c.leftOnline ? 1u : 0u) << c.name;
        EXPECT_TRUE(workIsEmpty()) << c.name;
        if (!c.leftOnline) continue;
        EXPECT_EQ(left[0].title, "Left");
        // What stays online is the account's own to see and remove; another account sees nothing of it.
        signIn(QStringLiteral("other@example.com"));
        EXPECT_TRUE(AlbumSharer::albumsLeftOnline().empty());
        signIn();
        // The rollback has used up the failures set for this round, so this delete succeeds. It
        // has to take the row, the stored files and the entry in the left-online list.
        AlbumSharer::removeLeftOnline(left[0]);
        EXPECT_TRUE(AlbumSharer::albumsLeftOnline().empty()) << c.name;
        EXPECT_TRUE(cloud->albums().empty()) << c.name;
        EXPECT_TRUE(cloud->blobPaths().isEmpty()) << c.name;
    }
}

// The store's answer names the file's public address; it becomes the cover and goes into the manifest,
// so only an address of the store itself is taken.
TEST_F(Publishing, AnUploadAnsweredWithAForeignAddressFailsTheShare) {
    const QString base = cloud->baseURL();
    // Each address is wrong in one way or more: a scheme that isn't the store's, a host that only
    // begins like it, a user name in front, another port, no host at all, or a space left
    // unencoded. The port with the ternary only has to differ from the cloud's own.
    const QString hostile[] = {
        QStringLiteral("javascript:alert(1)//x.jpg"),
        QStringLiteral("http://evil.example/albums/x.jpg"),
        QStringLiteral("https://evil.example/albums/x.jpg"),
        QStringLiteral("https://127.0.0.1.evil.example/x.jpg"),
        QStringLiteral("data:image/jpeg;base64,AAAA"),
        QStringLiteral("file:///etc/passwd"),
        QStringLiteral("http://user:pw@127.0.0.1:%1/albums/x.jpg").arg(cloud->port()),
        QStringLiteral("http://127.0.0.1:%1/albums/x.jpg").arg(cloud->port() == 1 ? 2 : 1),
        QStringLiteral("https://127.0.0.1:%1/albums/x.jpg").arg(cloud->port()),
        QStringLiteral("/albums/x.jpg"),
        base + QStringLiteral("/albums/x y.jpg"),
    };
    FakeCloud::Switches switches;
    for (const QString& url : hostile) {
        switches.uploadURL = url;
        cloud->setSwitches(switches);
        cloud->clearRequests();
        waits.clear();
        EXPECT_EQ(failure([&] { publish(photos(1)); }),
                  QStringLiteral("The upload didn't go through. The server answered with an address that isn't its own."))
            << url.toStdString();
        EXPECT_TRUE(waits.empty()) << url.toStdString(); // asking again would bring the same answer
        EXPECT_EQ(countRequests(QStringLiteral("/api/delete-album")), 1) << url.toStdString();
        EXPECT_TRUE(cloud->albums().empty()) << url.toStdString();
    }
    // The host is what counts: a path other than the one uploaded to is taken, and the address
    // becomes the cover just as the store gave it.
    switches.uploadURL = base + QStringLiteral("/albums/elsewhere/x.jpg");
    cloud->setSwitches(switches);
    EXPECT_EQ(publish(photos(1)).coverURL, switches.uploadURL);

    // A store with an address of its own serves files from hosts under it, over https only.
    ShareConfig::useValues({QStringLiteral("https://b.example"), QStringLiteral("https://site.example"),
                            QStringLiteral("https://blob.example"), QStringLiteral("k"), 0});
    // Hosts are compared without case, and 443 counts as no port since it is the default of https.
    // A host under the store's must be split from it by a dot: evilblob.example ends in the same
    // letters but is a different host.
    for (const auto& [url, taken] : std::vector<std::pair<QString, bool>>{
             {QStringLiteral("https://blob.example/albums/a.jpg"), true},
             {QStringLiteral("https://BLOB.example:443/albums/a.jpg"), true},
             {QStringLiteral("https://store1.public.blob.example/albums/a.jpg"), true},
             {QStringLiteral("http://store1.public.blob.example/albums/a.jpg"), false},
             {QStringLiteral("http://blob.example/albums/a.jpg"), false},
             {QStringLiteral("https://blob.example:8443/albums/a.jpg"), false},
             {QStringLiteral("https://store1.public.blob.example:8443/a.jpg"), false},
             {QStringLiteral("https://evilblob.example/a.jpg"), false},
             {QStringLiteral("https://blob.example.evil/a.jpg"), false},
             {QStringLiteral("https://a@blob.example/a.jpg"), false},
             {QStringLiteral("JavaScript://blob.example/%0Aalert(1)"), false},
             {QString(), false}})
        EXPECT_EQ(ServerValues::isStoreAddress(url), taken) << url.toStdString();
}

TEST_F(Publishing, TheArchiveLimitIsFourHundredMebibytesOfPhotos) {
    // Two photos of half the limit add up to exactly the limit and are archived; one byte more for
    // each puts the sum 2 over it, and the album goes out without an archive.
    for (const qint64 each : {AlbumSharer::archiveLimit / 2, AlbumSharer::archiveLimit / 2 + 1}) {
        services.fileSize = [each](const QString& path) {
            // Only files in the archive folder are given the made-up size, so uploads still report
            // their true one.
            return path.contains(QLatin1String("/zip/")) ? each : QFileInfo(path).size();
        };
        const SharedAlbum album = publish(photos(2));
        const bool archived = manifest(album.id).contains(QStringLiteral("zip"));
        EXPECT_EQ(archived, each == AlbumSharer::archiveLimit / 2) << each;
        if (archived) {
            // 400 MiB is 419,430,400 bytes, shown in decimal megabytes as 419.4 MB.
            EXPECT_EQ(manifest(album.id).value(QStringLiteral("zipSize")).toString(), QStringLiteral("419.4 MB"));
        }
        const qint64 bytes = cloud->albums().back().bytes;
        // The photos in the archive are the only large numbers here, so the row's bytes reach the
        // limit just when there is an archive.
        EXPECT_EQ(bytes >= AlbumSharer::archiveLimit, archived);
    }
}

TEST_F(Publishing, UploadsRetryTwiceWithWaitsAndEncodeTheirPath) {
    const auto items = photos(1);
    const QString id = publish(items).id;
    // The path holds a double slash and a space. The token is asked for under this exact text,
    // while the request goes out with one slash and %20.
    const QString path = QStringLiteral("albums/") + id + QStringLiteral("//t/a b.jpg");
    auto token = [&] {
        return AlbumSharer::requestUploadTokens(id, {{path, QStringLiteral("image/jpeg")}}).value(path);
    };
    const QString file = items[0].photo.path;

    cloud->fail(QStringLiteral("PUT /albums"), {500, "{}", 0, false, 2, 0});
    waits.clear();
    const QString url = AlbumSharer::uploadFile(file, path, QStringLiteral("image/jpeg"), token(), 60);
    // Two failures cost the waits of 2 and 4, and the third try succeeds.
    EXPECT_EQ(waits, (std::vector<double>{2, 4}));
    EXPECT_EQ(cloud->requests().back().target, QStringLiteral("/albums/") + id + QStringLiteral("/t/a%20b.jpg"));
    EXPECT_EQ(cloud->requests().back().headers.value(QStringLiteral("x-cache-control-max-age")), QStringLiteral("60"));
    EXPECT_EQ(cloud->requests().back().headers.value(QStringLiteral("x-api-version")), QStringLiteral("7"));
    EXPECT_TRUE(url.endsWith(QLatin1String("/t/a%20b.jpg")));

    struct Case {
        FakeCloud::Fault fault;
        const char* sentence;
        std::vector<double> waits;
    };
    // After a third failure there is no further wait. A 200 whose body can't be read counts as a
    // failed try. A refused permission isn't tried again, since the same token would be refused
    // the same way.
    const Case cases[] = {
        {{503, "{}", 0, false, 3, 0}, "The upload didn't go through. The server answered 503.", {2, 4}},
        {{200, "not json", 0, false, 3, 0}, "The upload didn't go through. The server answered 200.", {2, 4}},
        {{401, "{}", 0, false, 1, 0}, "The upload didn't go through. The upload permission was refused.", {}},
        {{403, "{}", 0, false, 1, 0}, "The upload didn't go through. The upload permission was refused.", {}},
    };
    for (const Case& c : cases) {
        const QString granted = token();
        cloud->fail(QStringLiteral("PUT /albums"), c.fault);
        waits.clear();
        EXPECT_EQ(failure([&] { AlbumSharer::uploadFile(file, path, QStringLiteral("image/jpeg"), granted, 60); }), QString::fromUtf8(c.sentence));
        EXPECT_EQ(waits, c.waits) << c.sentence;
    }
    EXPECT_EQ(failure([&] { AlbumSharer::uploadFile(file, path, QStringLiteral("image/jpeg"), QStringLiteral("forged"), 60); }),
              QStringLiteral("The upload didn't go through. The upload permission was refused."));

    // The HTTP client never sends a header line that holds a line break or NUL.
    cloud->clearRequests();
    for (const char* forged : {"a\r\nX-Injected: yes", "a\nb", "a\rb"}) {
        const QString token = QString::fromUtf8(forged);
        EXPECT_EQ(failure([&] { AlbumSharer::uploadFile(file, path, QStringLiteral("image/jpeg"), token, 60); }),
                  QStringLiteral("The upload didn't go through. The request couldn't be made."));
    }
    // The text is put together from a QChar because QString::fromUtf8 on a plain C string would
    // end at the NUL.
    EXPECT_EQ(failure([&] { AlbumSharer::uploadFile(file, path, QStringLiteral("image/jpeg"), QString(QChar(0)) + QStringLiteral("b"), 60); }),
              QStringLiteral("The upload didn't go through. The request couldn't be made."));
    EXPECT_TRUE(cloud->requests().empty());
}

TEST_F(Publishing, AStopDuringARealWaitEndsTheUploadAtOnce) {
    const auto items = photos(1);
    const QString id = publish(items).id;
    const QString path = QStringLiteral("albums/") + id + QStringLiteral("/t/x.jpg");
    const QString granted = AlbumSharer::requestUploadTokens(id, {{path, QStringLiteral("image/jpeg")}}).value(path);
    // The fixture's sleeper only notes waits. The real one is needed here, as the stop has to
    // arrive in the middle of a wait.
    SharingClock::install([] { return QDateTime::currentDateTimeUtc(); }, {}); // the real sleeper
    cloud->fail(QStringLiteral("PUT /albums"), {500, "{}", 0, false, 3, 0});
    std::atomic<bool> halt{false};
    // The stop comes after 200 ms, while the first wait between tries is 2 seconds, so it falls
    // into that wait.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        halt = true;
    });
    EXPECT_THROW(AlbumSharer::uploadFile(items[0].photo.path, path, QStringLiteral("image/jpeg"), granted, 60, &halt), TransferCancelled);
    // A thread must be joined before it is destroyed, and this one also writes to halt, a local of
    // this test. EXPECT_THROW above lets the test go on to this line even when it fails.
    stopper.join();
}

TEST_F(Publishing, StoppingMidShareLeavesNothingOnline) {
    const auto items = photos(4);
    // done reaches 1 only after a photo is online, so the stop leaves a row and files to remove.
    const auto progress = [&](const ShareProgress& p) {
        if (p.done == 1) stop = true;
    };
    EXPECT_THROW(AlbumSharer::share(items, {QStringLiteral("t"), {}, false}, progress, &stop, services), TransferCancelled);
    EXPECT_TRUE(cloud->albums().empty());
    EXPECT_EQ(countRequests(QStringLiteral("/api/delete-album")), 1);
    EXPECT_TRUE(workIsEmpty());
}

TEST_F(Publishing, AStopWhileTheRowIsInsertedStillDeletesTheAlbum) {
    // The backend may make the row though its answer never arrives, so the album is deleted all the same.
    cloud->fail(QStringLiteral("POST /rest/v1/lv_albums"), {201, "", 2, false, 1, 0});
    // Waits until the insert is in the request log, the first of its route in this test, and only
    // then stops. The share is cancelled while it can't know whether the row exists. A refused
    // insert, by contrast, is a clear answer and needs no delete.
    std::thread stopper([&] {
        while (countRequests(QStringLiteral("/rest/v1/lv_albums")) == 0) std::this_thread::yield();
        stop = true;
    });
    EXPECT_THROW(AlbumSharer::share(photos(1), {QStringLiteral("t"), {}, false}, {}, &stop, services), TransferCancelled);
    stopper.join();
    EXPECT_EQ(countRequests(QStringLiteral("/api/delete-album")), 1);
    EXPECT_TRUE(workIsEmpty());
}

TEST_F(Publishing, ACallerThatFollowsNoProgressStillShares) {
    // The empty function must be tested before each report, as calling an empty std::function
    // throws.
    const SharedAlbum album = AlbumSharer::share(photos(1), {QStringLiteral("t"), {}, false}, {}, &stop, services);
    EXPECT_EQ(cloud->albums().size(), 1u);
    EXPECT_FALSE(album.id.isEmpty());
}

TEST_F(Publishing, NotSignedInMakesNothing) {
    Account::signOut();
    cloud->clearRequests();
    // Caught by hand and not with EXPECT_THROW, because the error's case and text are checked too.
    try {
        publish(photos(1));
        FAIL();
    } catch (const ShareError& e) {
        EXPECT_EQ(e.errorCase(), ShareError::Case::notSetUp);
        EXPECT_STREQ(e.what(), "Sign in to your Lumivale account to share albums.");
    }
    // The check for an account comes first: no request is made and no work file is left.
    EXPECT_TRUE(cloud->requests().empty());
    EXPECT_TRUE(workIsEmpty());
}

TEST_F(Publishing, NoTokenReachesTheErrorStream) {
    // stderr of the whole process, through a sign-in, a refresh and a share.
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("stderr"));
    // Flushed before the switch, so that text already waiting goes to the real stream and not into
    // the capture.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr. dup2 then puts the file in the place of
    // descriptor 2, which also catches writes that bypass the C stream.
    const int saved = dup(2);
    FILE* file = std::fopen(capture.toLocal8Bit().constData(), "w");
    dup2(fileno(file), 2);
    const AccountSession first = Account::signInWithPassword(QStringLiteral("a@example.com"), QStringLiteral("correct horse"));
    // Moves the test's clock past the token's life, so that accessToken() has to refresh it.
    advance(4000);
    const QString refreshed = Account::accessToken();
    publish(photos(2));
    // What is still in the buffer belongs in the capture, so it is written out before stderr is
    // put back.
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    std::fclose(file);
    QFile read(capture);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray written = read.readAll();
    // Both pairs are looked for: the access and refresh tokens from the sign-in, and those in use
    // after the refresh.
    for (const QString& token : {first.accessToken, first.refreshToken, refreshed, Account::currentSession()->refreshToken})
        EXPECT_FALSE(written.contains(token.toUtf8()));
}

} // namespace
} // namespace lumivale::test
