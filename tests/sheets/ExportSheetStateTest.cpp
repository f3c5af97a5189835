/*
 * Checks how the sheet's form values are read from settings, kept across sheets and turned into
 * the ExportSettings the engine receives. Numbers are stored exactly as entered, and limits come
 * in only when buildExportSettings() makes its result. Settings act as the shared state: a test
 * can write odd texts there before opening a sheet, or reopen the file to imitate a restart.
 */
#include "ExportSheetTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

using StateTest = SheetTest;

TEST_F(StateTest, NoStoredKeysGiveTheDefaults) {
    ExportSheet& s = open({photoAt("a.jpg")});
    EXPECT_EQ(s.format(), ExportFormat::jpeg);
    EXPECT_EQ(s.quality(), 90);
    EXPECT_FALSE(s.resize());
    EXPECT_EQ(s.longEdge(), 2048);
    EXPECT_EQ(s.resizeMode(), ResizeMode::longEdge);
    EXPECT_EQ(s.shortEdge(), 1080);
    EXPECT_EQ(s.fitWidth(), 1920);
    EXPECT_EQ(s.fitHeight(), 1080);
    EXPECT_EQ(s.megapixels(), 12);
    EXPECT_EQ(s.percent(), 50);
    // Zero stands for no resolution; the built settings then leave the value empty.
    EXPECT_EQ(s.resolution(), 0);
    EXPECT_FALSE(s.wideColor());
    EXPECT_EQ(s.namePattern(), "{name}-edit");
    // Suffix and rename agree with the default pattern "{name}-edit": the part after the name is
    // the suffix, and there is no rename.
    EXPECT_EQ(s.suffix(), "-edit");
    EXPECT_EQ(s.rename(), "");
    EXPECT_EQ(s.metadata(), ExportMetadata::all);
    EXPECT_EQ(s.sharpening(), OutputSharpening::off);
    EXPECT_EQ(s.watermark(), "");
    EXPECT_EQ(s.watermarkPlace(), WatermarkPlace::bottomRight);
    EXPECT_EQ(s.watermarkOpacity(), 70);
    EXPECT_EQ(s.watermarkImage(), "");
    EXPECT_EQ(s.destination(), ExportSheet::Destination::ask);
    EXPECT_EQ(s.subfolder(), "Edited");
    EXPECT_EQ(s.lastFolder(), "");
    EXPECT_EQ(s.presetsJSON(), "{}");
    EXPECT_FALSE(s.working());
    EXPECT_EQ(s.done(), 0);
    EXPECT_FALSE(s.error());
    EXPECT_FALSE(s.finished());
}

TEST_F(StateTest, UnknownEnumerationTextsAndBrokenNumbersReadAsDefaults) {
    // The same text goes under six keys, and none of the six enumerations knows it.
    for (const QString& key : {ExportSheet::Keys::format, ExportSheet::Keys::resizeMode, ExportSheet::Keys::metadata,
                               ExportSheet::Keys::sharpening, ExportSheet::Keys::watermarkPlace,
                               ExportSheet::Keys::destination})
        settings->setValue(key, "gif");
    settings->setValue(ExportSheet::Keys::longEdge, "lots");
    // Qt's text-to-double conversion accepts "nan", so a successful conversion alone does not make
    // a usable number.
    settings->setValue(ExportSheet::Keys::quality, "nan");
    // QVariant would turn this text into true, as it does for text other than "0", "false" or an
    // empty one. The sheet has to give the default, false.
    settings->setValue(ExportSheet::Keys::resize, "maybe");
    ExportSheet& s = open({});
    EXPECT_EQ(s.format(), ExportFormat::jpeg);
    EXPECT_EQ(s.resizeMode(), ResizeMode::longEdge);
    EXPECT_EQ(s.metadata(), ExportMetadata::all);
    EXPECT_EQ(s.sharpening(), OutputSharpening::off);
    EXPECT_EQ(s.watermarkPlace(), WatermarkPlace::bottomRight);
    EXPECT_EQ(s.destination(), ExportSheet::Destination::ask);
    EXPECT_EQ(s.longEdge(), 2048);
    EXPECT_EQ(s.quality(), 90);
    EXPECT_FALSE(s.resize());
    EXPECT_EQ(ExportSheet::destinationFromRaw("beside"), ExportSheet::Destination::beside);
    // Raw texts are matched with regard to case.
    EXPECT_EQ(ExportSheet::destinationFromRaw("Beside"), std::nullopt);
}

TEST_F(StateTest, SettingsAreKeptUnboundedAndReachTheNextSheetAfterARestart) {
    {
        ExportSheet& s = open({});
        // Below the 16 pixels that an export uses at least, yet stored unchanged, like the
        // negative width below.
        s.setLongEdge(3);
        s.setQuality(87.6);
        s.setFitWidth(-5);
        s.setFormat(ExportFormat::png16);
        s.setDestination(ExportSheet::Destination::beside);
        s.setResize(true);
        s.setNamingPreset(true);
    }
    // Comes first because the assignment below builds the new Settings before it destroys the old
    // one. The first sheet still points at the old object, so it must not be used after that.
    settings->sync();
    settings = std::make_unique<Settings>(scratch.path("settings.ini")); // read back from the file
    ExportSheet& next = open({});
    EXPECT_EQ(next.longEdge(), 3);
    EXPECT_EQ(next.quality(), 87.6);
    // The text drops the fraction and does not round: 87.6 reads as 87, not 88.
    EXPECT_EQ(next.qualityText(), "87");
    EXPECT_EQ(next.fitWidth(), -5);
    EXPECT_EQ(next.format(), ExportFormat::png16);
    EXPECT_EQ(next.destination(), ExportSheet::Destination::beside);
    EXPECT_TRUE(next.resize());
    EXPECT_FALSE(next.namingPreset()); // view state starts afresh
    EXPECT_EQ(settings->value(ExportSheet::Keys::format).toString(), "png16");
}

TEST_F(StateTest, BuildExportSettingsAppliesTheBoundsOnlyHere) {
    ExportSheet& s = open({});
    s.setQuality(90);
    s.setResolution(0);
    s.setWatermarkOpacity(35);
    ExportSettings built = s.buildExportSettings();
    // The form works in percent, the engine in fractions: 90 becomes 0.9 and an opacity of 35
    // becomes 0.35.
    EXPECT_DOUBLE_EQ(built.quality, 0.9);
    EXPECT_DOUBLE_EQ(built.watermarkOpacity, 0.35);
    EXPECT_FALSE(built.resolution);
    EXPECT_FALSE(built.resize); // resize off ignores the mode fields
    EXPECT_EQ(built.suffix, ExportSettings().suffix);
    s.setResolution(300);
    EXPECT_EQ(s.buildExportSettings().resolution, 300);

    struct Case {
        ResizeMode mode;
        ExportResize expected;
    };
    s.setResize(true);
    // Out of range on purpose. Both edges, 10 and -3, are raised to 16, while a fit width of -5
    // becomes 0 and the height of 700 passes through.
    s.setLongEdge(10);
    s.setShortEdge(-3);
    s.setFitWidth(-5);
    s.setFitHeight(700);
    s.setMegapixels(2.5);
    s.setPercent(25);
    // Only the chosen mode's own values are taken from the form; the others keep fixed defaults.
    // The percent row, for instance, has 12 megapixels although the form holds 2.5.
    const Case cases[] = {
        {ResizeMode::longEdge, {ResizeMode::longEdge, 16, 2048, 2048, 12, 50}},
        {ResizeMode::shortEdge, {ResizeMode::shortEdge, 16, 2048, 2048, 12, 50}},
        {ResizeMode::fit, {ResizeMode::fit, 2048, 0, 700, 12, 50}},
        {ResizeMode::megapixels, {ResizeMode::megapixels, 2048, 2048, 2048, 2.5, 50}},
        {ResizeMode::percent, {ResizeMode::percent, 2048, 2048, 2048, 12, 25}},
    };
    for (const Case& c : cases) {
        s.setResizeMode(c.mode);
        EXPECT_EQ(s.buildExportSettings().resize, c.expected) << ResizeModes::rawValue(c.mode).toStdString();
    }
}

TEST_F(StateTest, ALogoWhoseFileIsGoneGivesNoImageWatermark) {
    ExportSheet& s = open({});
    const QString logo = scratch.path("logo.png");
    ASSERT_TRUE(writeFile(logo));
    s.setWatermarkImage(logo);
    s.setWatermark("Studio");
    EXPECT_EQ(s.buildExportSettings().watermarkImage, logo);
    // The file disappears after the logo was set, so the sheet has to look for it at every build
    // and not just when it is chosen. The text watermark is unaffected.
    QFile::remove(logo);
    EXPECT_EQ(s.buildExportSettings().watermarkImage, "");
    EXPECT_EQ(s.buildExportSettings().watermark, "Studio");
    EXPECT_EQ(s.logoName(), "logo.png"); // the form still names it
}

} // namespace
