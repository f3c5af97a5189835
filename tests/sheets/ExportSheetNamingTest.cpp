/*
 * Tests how the export sheet chooses file names: the preset picker and its pattern field, the live
 * example, subfolder cleaning and the move from older naming settings. The name pattern is kept in
 * the settings, so tests either set it there before open or change it through the sheet.
 * liveExample joins the pattern, the format, the destination and any capture days that have been
 * read. Those days come from the thread pool after prepareNaming and reach the sheet through the
 * event loop.
 */
#include "ExportSheetTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

using NamingTest = SheetTest;

// The picker follows the pattern: text that equals a preset selects it, and other text reads as
// custom. Choosing custom by hand overrides this until a preset is chosen, so typing {name} on the
// way to a longer pattern does not close the field.
TEST_F(NamingTest, NamingChoiceShowsPresetsAndCustomBothWays) {
    ExportSheet& s = open({});
    s.setNamePattern("{name}-{seq}");
    EXPECT_EQ(s.namingChoice(), "{name}-{seq}");
    EXPECT_FALSE(s.showsPatternField());
    s.setNamePattern("{name}_{seq}");
    EXPECT_EQ(s.namingChoice(), ExportSheet::customChoice);
    EXPECT_TRUE(s.showsPatternField());
    // Typed until it equals a preset's pattern: the picker follows and the field closes.
    s.setNamePattern("{date}-{name}");
    EXPECT_EQ(s.namingChoice(), "{date}-{name}");
    // Choosing "Custom…" keeps the pattern and the field open whatever is typed.
    s.setNamingChoice(ExportSheet::customChoice);
    EXPECT_EQ(s.namePattern(), "{date}-{name}");
    EXPECT_TRUE(s.showsPatternField());
    s.setNamePattern("{name}");
    EXPECT_EQ(s.namingChoice(), ExportSheet::customChoice);
    s.setNamingChoice("{name}-edit");
    EXPECT_EQ(s.namePattern(), "{name}-edit");
    // Choosing a preset ends the custom state and also stores its pattern, which the next line
    // checks.
    EXPECT_FALSE(s.customNaming());
    EXPECT_EQ(settings->value(ExportSheet::Keys::namePattern).toString(), "{name}-edit");
}

TEST_F(NamingTest, LiveExampleMatchesTheNamesOfTheRun) {
    const Photo a = photoAt("Shoot/IMG_0001.jpg"), b = photoAt("Shoot/IMG_0002.jpg"), c = photoAt("Shoot/IMG_0003.jpg");
    EXPECT_EQ(open({}).liveExample(), "");
    EXPECT_EQ(open({a}).liveExample(), "IMG_0001-edit.jpg");
    EXPECT_EQ(open({a, b}).liveExample(), "IMG_0001-edit.jpg, IMG_0002-edit.jpg");
    // Of five photos the first two are named and an ellipsis stands for the rest. With files going
    // beside the originals, the folder is written once, before the first name.
    ExportSheet& five = open({a, b, c, photoAt("Shoot/4.jpg"), photoAt("Shoot/5.jpg")});
    five.setDestination(ExportSheet::Destination::beside);
    EXPECT_EQ(five.liveExample(), "Shoot/Edited/IMG_0001-edit.jpg, IMG_0002-edit.jpg\u2026");
    // A subfolder that is blank or ".." is replaced by "Edited", so the example stays the same.
    five.setSubfolder("   ");
    EXPECT_EQ(five.liveExample(), "Shoot/Edited/IMG_0001-edit.jpg, IMG_0002-edit.jpg\u2026");
    five.setSubfolder("..");
    EXPECT_EQ(five.liveExample(), "Shoot/Edited/IMG_0001-edit.jpg, IMG_0002-edit.jpg\u2026");
    five.setFormat(ExportFormat::heic);
    five.setDestination(ExportSheet::Destination::ask);
    EXPECT_EQ(five.liveExample(), "IMG_0001-edit.heic, IMG_0002-edit.heic\u2026");
    // Both PNG formats share one file extension.
    for (ExportFormat png : {ExportFormat::png, ExportFormat::png16}) {
        five.setFormat(png);
        EXPECT_EQ(five.liveExample(), "IMG_0001-edit.png, IMG_0002-edit.png\u2026");
    }
}

TEST_F(NamingTest, ADateClashGetsANumberUnlessThePhotosGoToDifferentFolders) {
    Photo a = photoAt("One/a.jpg"), b = photoAt("One/b.jpg"), elsewhere = photoAt("Two/c.jpg");
    // All three photos have the same day, so the {date} pattern gives them the same name, and what
    // differs is just the folder each one goes to.
    for (Photo* p : {&a, &b, &elsewhere}) p->captureDate = utc(2024, 5, 1, 12);
    settings->setValue(ExportSheet::Keys::namePattern, "{date}");
    EXPECT_EQ(open({a, b}).liveExample(), "2024-05-01.jpg, 2024-05-01-2.jpg");
    ExportSheet& apart = open({a, elsewhere});
    apart.setDestination(ExportSheet::Destination::beside);
    // The files go to One/Edited and Two/Edited, so the equal names do not clash and no number is
    // added. With one folder for both, as below, the second becomes 2024-05-01-2.
    EXPECT_EQ(apart.liveExample(), "One/Edited/2024-05-01.jpg, 2024-05-01.jpg");
    apart.setDestination(ExportSheet::Destination::ask);
    EXPECT_EQ(apart.liveExample(), "2024-05-01.jpg, 2024-05-01-2.jpg");
}

TEST_F(NamingTest, SubfolderNamesNeverLeadOutOfTheOriginalsFolder) {
    // Each result is a single folder name. In "../.." the leading dots go and the slash becomes a
    // dash, leaving "-.."; with "..", nothing is left and "Edited" is used. A control character
    // becomes a space, and 300 characters are cut to 200.
    const std::pair<QString, QString> cases[] = {
        {"Edited", "Edited"},     {"  \t", "Edited"},   {"", "Edited"},         {"2024/May", "2024-May"},
        {".", "Edited"},          {"..", "Edited"},     {"../..", "-.."},        {".hidden", "hidden"},
        {" Web ", "Web"},         {"a\u0001b", "a b"},  {QString(300, u'x'), QString(200, u'x')},
    };
    for (const auto& [typed, used] : cases) EXPECT_EQ(ExportSheet::cleanedSubfolder(typed), used) << typed.toStdString();
}

TEST_F(NamingTest, PrepareNamingBringsOverTheOlderSettingsOnce) {
    settings->setValue(ExportSheet::Keys::rename, "Holiday");
    settings->setValue(ExportSheet::Keys::suffix, "-web");
    QList<Photo> ten;
    for (int i = 0; i < 10; ++i) ten.append(photoAt(QString("%1.jpg").arg(i)));
    // With one photo the old suffix becomes the pattern and the old batch name is left alone. With
    // ten photos, below, the batch name becomes the pattern instead and is then cleared.
    open(ten.mid(0, 1)).prepareNaming();
    EXPECT_EQ(sheet->namePattern(), "{name}-web");
    EXPECT_EQ(sheet->rename(), "Holiday");

    // A stored pattern marks the move as done, so it has to be removed before the second sheet can
    // bring the older settings over again.
    settings->remove(ExportSheet::Keys::namePattern);
    open(ten).prepareNaming();
    EXPECT_EQ(sheet->namePattern(), "Holiday-{seq}");
    EXPECT_EQ(sheet->rename(), "");
    // A second appearance with the same settings writes nothing.
    int writes = 0;
    QObject::connect(settings.get(), &Settings::valueChanged, [&] { ++writes; });
    sheet->prepareNaming();
    EXPECT_EQ(writes, 0);
}

TEST_F(NamingTest, CaptureDaysArriveFromThePoolForTheFirstTwoPhotos) {
    const Photo a = jpegAt("days/a.jpg", "2023:07:14 18:02:33"), b = jpegAt("days/b.jpg", "2022:01:02 03:04:05");
    const Photo c = jpegAt("days/c.jpg", "2021:01:01 00:00:00"), bare = photoAt("days/missing.jpg");
    settings->setValue(ExportSheet::Keys::namePattern, "{date}");
    ExportSheet& s = open({a, b, c});
    s.prepareNaming();
    EXPECT_TRUE(s.exampleDays().isEmpty()); // nothing is read on this thread
    // The days arrive only while the event loop runs, so this wait also delivers them. Three
    // photos were given, but the example names just two, and the third photo's day is not needed.
    ASSERT_TRUE(waitUntil([&] { return s.exampleDays().size() == 2; }));
    EXPECT_EQ(s.exampleDays().value(a.id), "2023-07-14");
    EXPECT_EQ(s.exampleDays().value(b.id), "2022-01-02");
    EXPECT_EQ(s.liveExample(), "2023-07-14.jpg, 2022-01-02.jpg\u2026");

    // A photo without a readable date gets no entry; the example falls back to the catalogue's date.
    ExportSheet& other = open({bare});
    other.prepareNaming();
    // An empty result could also mean that the reading has not ended. Waiting for the pool and
    // then delivering its events makes sure that the entry is really missing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(other.exampleDays().isEmpty());
    EXPECT_EQ(other.liveExample(), "2024-01-01.jpg");
}

} // namespace
