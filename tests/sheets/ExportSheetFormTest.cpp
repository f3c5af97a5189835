/*
 * Tests what the export sheet's form shows: its title and summary, the rows that come and go with
 * the settings, and the line that names failed photos. Each test calls open with a list of photos,
 * changes settings on the sheet it returns and reads the texts back. File and folder panels are
 * scripted: a test queues the answers in panels before the call that asks for them. Just the
 * failure test runs a real export.
 */
#include "ExportSheetTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

using FormTest = SheetTest;

TEST_F(FormTest, TitleAndSummaryFollowThePhotosAndTheSettings) {
    EXPECT_EQ(open({}).title(), "Export 0 photos");
    EXPECT_EQ(sheet->summary(), "Each keeps its own edits and crop.");
    EXPECT_EQ(open({photoAt("a.jpg"), photoAt("b.jpg")}).title(), "Export 2 photos");
    EXPECT_EQ(sheet->summary(), "Each keeps its own edits and crop.");

    // A single photo is named with its output size. Limiting the long edge of 6000 by 4000 to 3000
    // halves both sides, to 3000 by 2000.
    ExportSheet& one = open({photoAt("IMG_1.jpg", 6000, 4000)});
    EXPECT_EQ(one.title(), "Export");
    EXPECT_EQ(one.summary(), "IMG_1.jpg  \u00b7  6000 \u00d7 4000 pixels");
    one.setResize(true);
    one.setLongEdge(3000);
    EXPECT_EQ(one.summary(), "IMG_1.jpg  \u00b7  3000 \u00d7 2000 pixels");
    // A width of 0 means the size is not known, so the summary gives the name alone rather than a
    // wrong size.
    EXPECT_EQ(open({photoAt("IMG_2.jpg", 0, 4000)}).summary(), "IMG_2.jpg");
}

TEST_F(FormTest, TheSummaryUsesThePhotosOwnRecipe) {
    Photo photo = photoAt("c.jpg", 4000, 3000);
    EditRecipe cropped;
    // The crop is a fraction of the picture: half of 4000 is 2000, and the height stays at 3000.
    cropped.geometry.crop.width = 0.5;
    ExportSheet& s = open({photo}, false, {{photo.id, cropped}});
    EXPECT_EQ(s.summary(), "c.jpg  \u00b7  2000 \u00d7 3000 pixels");
}

TEST_F(FormTest, QualityRowOnlyForJPEGAndHEICAndItsNumberDropsTheFraction) {
    ExportSheet& s = open({});
    s.setQuality(87.6);
    const std::pair<ExportFormat, bool> rows[] = {{ExportFormat::jpeg, true}, {ExportFormat::heic, true},
                                                  {ExportFormat::tiff, false}, {ExportFormat::png, false},
                                                  {ExportFormat::png16, false}};
    for (const auto& [format, shown] : rows) {
        s.setFormat(format);
        EXPECT_EQ(s.showsQuality(), shown) << ExportFormats::rawValue(format).toStdString();
    }
    // Passing through formats without a quality row must not change the stored value. The text
    // cuts 87.6 to 87 where rounding would give 88.
    EXPECT_EQ(s.quality(), 87.6);
    EXPECT_EQ(s.qualityText(), "87");
}

TEST_F(FormTest, ResolutionHintSaysWhenNothingIsWritten) {
    ExportSheet& s = open({});
    EXPECT_EQ(s.resolutionHint(), "pixels per inch (0 leaves it unset)");
    s.setResolution(300);
    EXPECT_EQ(s.resolutionHint(), "pixels per inch");
    // A negative resolution counts as unset, just like 0.
    s.setResolution(-2);
    EXPECT_EQ(s.resolutionHint(), "pixels per inch (0 leaves it unset)");
}

TEST_F(FormTest, WatermarkRowsFollowTheTextAndTheLogo) {
    ExportSheet& s = open({});
    EXPECT_FALSE(s.showsWatermarkPlacement());
    s.setWatermark("   ");
    EXPECT_FALSE(s.showsWatermarkPlacement());
    s.setWatermark(" \tAnna ");
    EXPECT_TRUE(s.showsWatermarkPlacement());
    // The text is cleared so that the placement row can later be there because of the logo alone.
    s.setWatermark("");
    EXPECT_EQ(s.logoName(), "None");
    EXPECT_TRUE(s.watermarkFieldEnabled());

    panels->files.push_back(std::nullopt); // cancelled: nothing changes
    s.chooseLogo();
    EXPECT_FALSE(s.hasLogo());
    panels->files.push_back(scratch.path("brand/logo.png"));
    s.chooseLogo();
    // Both calls opened a panel, the cancelled one included, so the second answer was not taken by
    // the first call.
    ASSERT_EQ(panels->filePanels.size(), 2);
    EXPECT_EQ(panels->filePanels[0].title, "Choose your logo. A PNG with a clear background works best.");
    EXPECT_EQ(panels->filePanels[0].nameFilters.size(), 4);
    EXPECT_TRUE(panels->filePanels[0].nameFilters[0].startsWith("PNG"));
    EXPECT_TRUE(s.hasLogo());
    EXPECT_EQ(s.logoName(), "logo.png");
    // While a logo is set the text field is disabled; removing the logo must enable it again.
    EXPECT_FALSE(s.watermarkFieldEnabled());
    EXPECT_TRUE(s.showsWatermarkPlacement());
    s.removeLogo();
    EXPECT_EQ(s.logoName(), "None");
    EXPECT_TRUE(s.watermarkFieldEnabled());
}

TEST_F(FormTest, FailureLineListsFiveNamesThenAnEllipsis) {
    ExportSheet& s = open({});
    EXPECT_EQ(s.failureLine(), "");
    QList<Photo> photos;
    for (int i = 1; i <= 6; ++i) photos.append(photoAt(QString("gone/%1.jpg").arg(i)));
    // Each run asks for a folder, so one answer is queued before each of the two runs.
    panels->folders.push_back(scratch.path("out"));
    // Photos that cannot be read all fail; the first five names are listed.
    open(photos.mid(0, 5)).runExport();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(sheet->failureLine(), "Couldn't export: 1.jpg, 2.jpg, 3.jpg, 4.jpg, 5.jpg");
    panels->folders.push_back(scratch.path("out"));
    open(photos).runExport();
    ASSERT_TRUE(runEnds());
    // Six failures are the first count to need the ellipsis; the run of exactly five above must
    // end without one. The names come without their folder "gone".
    EXPECT_EQ(sheet->failureLine(), "Couldn't export: 1.jpg, 2.jpg, 3.jpg, 4.jpg, 5.jpg\u2026");
    // A run with failures does not count as finished.
    EXPECT_FALSE(sheet->finished());
}

} // namespace
