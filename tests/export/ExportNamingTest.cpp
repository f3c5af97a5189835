/*
 * Checks how export file names are made from a pattern and the facts of a photo. expand() fills in
 * the tokens and yields a usable name, and batchNames() does so for a whole list, numbering names
 * that clash within a folder. Other tests cover the steps beneath: reading days from EXIF text,
 * cleaning and shortening names, collecting facts from a catalog photo and carrying older settings
 * over to patterns. Mostly these are tables of input and expected text, with the time zone passed
 * in so that results do not depend on the machine.
 */
#include "catalog/Photo.h"
#include "export/ExportNaming.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::ExportNaming;

namespace {

ExportNameFacts facts(const QString& name = "IMG_0001") {
    ExportNameFacts f;
    f.name = name;
    return f;
}

const QTimeZone utc = QTimeZone::utc();

} // namespace

TEST(ExportNaming, ExpandsTokensAndDropsSeparatorsOfEmptyValues) {
    // Values that need tidying: the camera text must lose its surrounding white space, and a
    // rating of 7 must come out as 5, the top of the range.
    ExportNameFacts camera = facts();
    camera.camera = "  X-T5 \n";
    camera.rating = 7;
    struct Case {
        QString pattern;
        ExportNameFacts facts;
        // The batch size sets the padding of {seq}: at least three digits, more if the size has
        // more. Number 7 of 1000 gives "0007", 12 of 5 gives "012", and -4 is raised to "000".
        int seq, batch;
        QString expected;
    } cases[] = {
        {"{name}-edit", facts(), 1, 1, "IMG_0001-edit"},
        {"{name}-{camera}-{seq}", facts(), 1, 5, "IMG_0001-001"},
        {"{camera}_{name}", facts(), 1, 1, "IMG_0001"},
        {"{date}-{name}", facts(), 1, 1, "IMG_0001"},
        {"{NAME}", facts(), 1, 1, "IMG_0001"},
        {"{Name}", facts(), 1, 1, "IMG_0001"},
        {"{foo}-{name}", facts(), 1, 1, "{foo}-IMG_0001"},
        {"{name", facts(), 1, 1, "{name"},
        {"", facts(), 1, 1, "IMG_0001"},
        {"...", facts(), 1, 1, "IMG_0001"},
        {"   ", facts(), 1, 1, "IMG_0001"},
        {"...", facts("..."), 1, 1, "photo"},
        {"{seq}", facts(), 1, 9, "001"},
        {"{seq}", facts(), 7, 1000, "0007"},
        {"{seq}", facts(), 12, 5, "012"},
        {"{seq}", facts(), 1500, 1500, "1500"},
        {"{seq}", facts(), -4, 3, "000"},
        {"{rating}", camera, 1, 1, "5"},
        {"{camera}-{name}", camera, 1, 1, "X-T5-IMG_0001"},
        {"a/b:c", facts(), 1, 1, "a-b-c"},
    };
    // A pattern that cleans to nothing falls back to the photo's name, and to "photo" when that
    // name cleans to nothing too. Unknown or unclosed tokens stay as typed.
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.pattern, c.facts, c.seq, c.batch, utc), c.expected) << c.pattern.toStdString();
    ExportNameFacts low = facts();
    low.rating = -1;
    EXPECT_EQ(expand("{rating}", low, 1, 1, utc), "0");
}

TEST(ExportNaming, DatesFollowTheTimeZoneButEXIFDaysDoNot) {
    ExportNameFacts f = facts();
    // 22:30 UTC is already 07:30 the next morning in Tokyo, so the same moment gives the 17th or
    // the 18th depending on the zone.
    f.captureDate = QDateTime(QDate(2024, 5, 17), QTime(22, 30), QTimeZone::utc());
    EXPECT_EQ(expand("{date}", f, 1, 1, utc), "2024-05-17");
    EXPECT_EQ(expand("{date}", f, 1, 1, QTimeZone(QByteArray("Asia/Tokyo"))), "2024-05-18");
    // The capture day is plain text with no zone, and it wins over the capture date set above.
    f.captureDay = "2020-01-02";
    EXPECT_EQ(expand("{date}", f, 1, 1, QTimeZone(QByteArray("Asia/Tokyo"))), "2020-01-02");
    ExportNameFacts fileOnly = facts();
    // With no capture facts the file date is used: 01:00 UTC on 4 March is 20:00 on 3 March in New
    // York.
    fileOnly.fileDate = QDateTime(QDate(2019, 3, 4), QTime(1, 0), QTimeZone::utc());
    EXPECT_EQ(expand("{date}_{name}", fileOnly, 1, 1, QTimeZone(QByteArray("America/New_York"))),
              "2019-03-03_IMG_0001");
    EXPECT_TRUE(usesDate("x-{DATE}"));
    EXPECT_FALSE(usesDate("{dat}"));
}

// Fields are checked by position and range, not against the calendar: 31 February passes, month 13
// does not. "+7" is read as a number and written back as "07", while a misplaced colon or a day
// cut to one digit gives no value.
TEST(ExportNaming, EXIFDateTextToDay) {
    struct Case {
        QString text;
        std::optional<QString> day;
    } cases[] = {
        {"2023:07:14 18:02:33", "2023-07-14"},
        {"0000:00:00 00:00:00", std::nullopt},
        {"2023:02:31 10:00:00", "2023-02-31"},
        {"2023-07-14 10:00", std::nullopt},
        {"2023:07:1", std::nullopt},
        {"1899:12:31 00:00:00", std::nullopt},
        {"2023:13:01 00:00:00", std::nullopt},
        {"2023:+7:01", "2023-07-01"},
        {"2023:ab:01 00:00:00", std::nullopt},
        {"20230:7:01 00:00:00", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportNameFacts::dayFromEXIFDate(c.text), c.day) << c.text.toStdString();
    EXPECT_FALSE(ExportNameFacts::readEXIF("/nonexistent/file.jpg"));
}

TEST(ExportNaming, SanitiseAndCleanUp) {
    EXPECT_EQ(sanitizeName("a/b:c"), "a-b-c");
    EXPECT_EQ(sanitizeName(QString("a\tb\nc") + QChar(0x2028) + "d"), "a b c d");
    // A zero-width joiner inside an emoji is a format character.
    EXPECT_EQ(sanitizeName(QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9")),
              QString::fromUtf8("\xF0\x9F\x91\xA8 \xF0\x9F\x91\xA9"));
    // Leading dots and spaces are stripped in any mixture, since removing only one kind could
    // expose a dot behind it.
    EXPECT_EQ(cleanBaseName("..name"), "name");
    EXPECT_EQ(cleanBaseName("  .name"), "name");
    EXPECT_EQ(cleanBaseName(". name"), "name");
    EXPECT_EQ(cleanBaseName(" . .x"), "x"); // never a hidden file
    EXPECT_EQ(cleanBaseName("..."), "");

    const QString ascii300(300, u'a');
    EXPECT_EQ(cleanBaseName(ascii300).toUtf8().size(), 200);
    const QString four = QString::fromUtf8("\xF0\x9F\x93\xB7");
    // The limit counts UTF-8 bytes, not characters: at four bytes each, 50 of these 60 fill the
    // 200 allowed.
    const QString wide = four.repeated(60); // 240 bytes
    const QString cut = cleanBaseName(wide);
    EXPECT_EQ(cut, four.repeated(50));
    const QString n = numbered(QString(200, u'b'), 2);
    EXPECT_EQ(n, QString(198, u'b') + "-2");
    // The number must fit within the limit as well. "-10" leaves 197 bytes, and a 50th four-byte
    // character would be split, so 49 remain and the name is 199 bytes long.
    EXPECT_EQ(numbered(four.repeated(50), 10), four.repeated(49) + "-10");
}

TEST(ExportNaming, HostileValuesNeverLeaveTheFolder) {
    ExportNameFacts f = facts("x");
    f.camera = "../../x";
    // Path parts arrive through a token's value, the pattern itself and the photo's name, because
    // cleaning just one of them would not be enough.
    const QString pieces[] = {expand("{camera}", f, 1, 1, utc), expand("../{name}", f, 1, 1, utc),
                              expand(QString("a") + QChar(0) + "b\nc", f, 1, 1, utc),
                              expand("..", facts(".."), 1, 1, utc), expand(QString(500, u'/'), f, 1, 1, utc)};
    for (const QString& name : pieces) {
        EXPECT_FALSE(name.contains(u'/')) << name.toStdString();
        EXPECT_FALSE(name.contains(QChar(0)));
        EXPECT_FALSE(name.contains(u'\n'));
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
        EXPECT_FALSE(name.isEmpty());
        EXPECT_LE(name.toUtf8().size(), maxNameBytes);
    }
}

TEST(ExportNaming, BatchNamesAreUniquePerFolderWithoutRegardToCase) {
    const std::vector<ExportNameFacts> three = {facts("Trip"), facts("trip"), facts("TRIP")};
    EXPECT_EQ(batchNames("Trip", three, {}, utc), (QStringList{"Trip", "Trip-2", "Trip-3"}));
    // Names are compared without case but each keeps its own spelling, so "trip" becomes "trip-2"
    // after "Trip".
    EXPECT_EQ(batchNames("{name}", three, {}, utc), (QStringList{"Trip", "trip-2", "TRIP-3"}));
    EXPECT_EQ(batchNames("Trip", three, {"/a", "/b", "/c"}, utc), (QStringList{"Trip", "Trip", "Trip"}));
    // Folder keys are compared without case too, so "/A" and "/a" share one set of names while
    // "/c" starts afresh.
    EXPECT_EQ(batchNames("Trip", three, {"/A", "/a", "/c"}, utc), (QStringList{"Trip", "Trip-2", "Trip"}));
    // Folder keys count only when there is one per photo.
    EXPECT_EQ(batchNames("Trip", three, {"/a", "/b"}, utc), (QStringList{"Trip", "Trip-2", "Trip-3"}));
    // A numbered name that clashes with a later expanded one: each try numbers the expanded name.
    const std::vector<ExportNameFacts> clash = {facts("a"), facts("a"), facts("a-2")};
    // The third photo expands to "a-2", which the second has already taken, so its own number is
    // added to that: "a-2-2", not "a-3".
    EXPECT_EQ(batchNames("{name}", clash, {}, utc), (QStringList{"a", "a-2", "a-2-2"}));
    EXPECT_TRUE(batchNames("{name}", {}, {}, utc).isEmpty());
}

TEST(ExportNaming, FactsOfACatalogPhoto) {
    Photo photo;
    // The name loses both the copy marker after "#" and the extension. Below, only the last
    // extension goes, so inner dots survive.
    photo.path = "/photos/IMG_0001.CR3#copy-1A2B3C4D";
    photo.rating = 3;
    photo.camera = "Z 8";
    photo.modifiedAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0), QTimeZone::utc());
    const ExportNameFacts f = ExportNameFacts::fromPhoto(photo, false);
    EXPECT_EQ(f.name, "IMG_0001");
    EXPECT_EQ(f.rating, 3);
    EXPECT_EQ(f.camera, "Z 8");
    EXPECT_EQ(f.fileDate, photo.modifiedAt);
    EXPECT_FALSE(f.captureDay);
    photo.path = "/photos/archive.2020.tar.jpg";
    EXPECT_EQ(ExportNameFacts::fromPhoto(photo, true).name, "archive.2020.tar");
}

TEST(ExportNaming, LegacyAndMigratedPatterns) {
    EXPECT_EQ(legacyPattern("", "_small"), "{name}_small");
    EXPECT_EQ(legacyPattern(" /x ", ""), "-x-{seq}");
    // The second member is true only where the custom text was turned into the pattern. That needs
    // the flag and text that is not blank; otherwise the suffix is used.
    EXPECT_EQ(migratedPattern(std::nullopt, "Holiday", "-edit", true), (Migration{"Holiday-{seq}", true}));
    EXPECT_EQ(migratedPattern(std::nullopt, "Holiday", "-edit", false), (Migration{"{name}-edit", false}));
    // A stored pattern equal to the one the suffix alone would give does not count as a choice, so
    // the custom text still wins. A different pattern, as in the next check, is kept.
    EXPECT_EQ(migratedPattern(QString("{name}-edit"), "Holiday", "-edit", true), (Migration{"Holiday-{seq}", true}));
    EXPECT_EQ(migratedPattern(QString("{date}-{name}"), "Holiday", "-edit", true),
              (Migration{"{date}-{name}", false}));
    EXPECT_EQ(migratedPattern(std::nullopt, "  ", "-edit", true), (Migration{"{name}-edit", false}));
    EXPECT_TRUE(isSeparator(QChar(u'_')));
    EXPECT_FALSE(isSeparator(std::nullopt));
    EXPECT_EQ(presets().size(), 4u);
    EXPECT_EQ(tokens().first(), "{name}");
}
