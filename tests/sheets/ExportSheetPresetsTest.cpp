/*
 * Checks how an export sheet stores named presets in its settings, puts them back into the form
 * and deletes them. Presets travel as a SavedExport, taken from the sheet by currentPreset() and
 * handed back through applyPreset(), while the stored list is one JSON text under a settings key.
 * Expectations build on earlier steps in the same test, so the order of the saves and applies
 * matters.
 */
#include "ExportSheetTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

using PresetsTest = SheetTest;

QStringList names(const SavedExports& presets) {
    QStringList list;
    for (const auto& [name, preset] : presets) list.append(name);
    return list;
}

// Goes through naming as a user would. Starting again must give an empty name field, and saving
// must end naming even when the name is blank and nothing is stored.
void saveAs(ExportSheet& sheet, const QString& name) {
    sheet.beginSavingPreset();
    EXPECT_TRUE(sheet.namingPreset());
    EXPECT_EQ(sheet.presetName(), "");
    sheet.setPresetName(name);
    sheet.saveCurrentAsPreset();
    EXPECT_FALSE(sheet.namingPreset());
}

TEST_F(PresetsTest, NamesAreTrimmedReplacedExactlyAndSortedByCharacter) {
    ExportSheet& s = open({});
    EXPECT_TRUE(s.loadPresets().empty());
    saveAs(s, " Web\t");
    // The first save of "Web" carried the default quality of 90, so reading 70 later proves that
    // the second save replaced it.
    s.setQuality(70);
    saveAs(s, "Web");
    saveAs(s, "web");
    saveAs(s, "Print");
    saveAs(s, "client");
    // Nothing is left of this name after trimming, so no fifth entry appears in the list below.
    saveAs(s, "  \t ");
    const SavedExports presets = s.loadPresets();
    // Order goes by character code, capitals first: P is 80, W 87, c 99 and w 119. "Web" and "web"
    // are two presets.
    EXPECT_EQ(names(presets), (QStringList{"Print", "Web", "client", "web"}));
    EXPECT_EQ(presets.at("Web").quality, 70);
    // A name with a line break keeps it; only spaces and tabs are trimmed.
    saveAs(s, "Two\nlines ");
    EXPECT_TRUE(s.loadPresets().count("Two\nlines"));
}

TEST_F(PresetsTest, APresetBringsBackItsEighteenFieldsButNotLogoDestinationOrSubfolder) {
    ExportSheet& s = open({});
    s.setFormat(ExportFormat::heic);
    s.setQuality(77);
    s.setResize(true);
    s.setLongEdge(1600);
    s.setResizeMode(ResizeMode::fit);
    s.setShortEdge(900);
    s.setFitWidth(1000);
    s.setFitHeight(800);
    s.setMegapixels(8.5);
    s.setPercent(33);
    s.setResolution(240);
    s.setWideColor(true);
    s.setNamePattern("{date}-{name}");
    s.setMetadata(ExportMetadata::noLocation);
    s.setSharpening(OutputSharpening::high);
    s.setWatermark("Anna");
    s.setWatermarkPlace(WatermarkPlace::center);
    s.setWatermarkOpacity(40);
    const SavedExport saved = s.currentPreset();
    EXPECT_FALSE(saved.suffix);
    EXPECT_FALSE(saved.rename);

    // Every preset field moves to a value different from the saved one, so a field that
    // applyPreset() missed would show in the comparison below.
    s.setFormat(ExportFormat::png);
    s.setQuality(50);
    s.setResize(false);
    s.setLongEdge(1);
    s.setResizeMode(ResizeMode::percent);
    s.setShortEdge(1);
    s.setFitWidth(1);
    s.setFitHeight(1);
    s.setMegapixels(1);
    s.setPercent(1);
    s.setResolution(1);
    s.setWideColor(false);
    s.setNamingChoice(ExportSheet::customChoice);
    s.setNamePattern("x");
    s.setMetadata(ExportMetadata::none);
    s.setSharpening(OutputSharpening::off);
    s.setWatermark("");
    s.setWatermarkPlace(WatermarkPlace::bottomLeft);
    s.setWatermarkOpacity(100);
    s.setWatermarkImage("/logo.png");
    s.setDestination(ExportSheet::Destination::beside);
    s.setSubfolder("Web");

    s.applyPreset(saved);
    EXPECT_EQ(s.currentPreset(), saved);
    EXPECT_FALSE(s.customNaming());
    EXPECT_EQ(s.watermarkImage(), "/logo.png");
    EXPECT_EQ(s.destination(), ExportSheet::Destination::beside);
    EXPECT_EQ(s.subfolder(), "Web");
}

TEST_F(PresetsTest, PresetsOfTheEarlierSchemeAndPartialOnes) {
    ExportSheet& s = open({});
    // Starts away from the long edge, so that the older preset, which names no mode, visibly
    // brings it back.
    s.setResizeMode(ResizeMode::percent);
    SavedExport legacy;
    legacy.format = "tiff";
    legacy.quality = 80;
    legacy.resize = true;
    legacy.longEdge = 1200;
    legacy.suffix = "-web";
    s.applyPreset(legacy);
    EXPECT_EQ(s.format(), ExportFormat::tiff);
    EXPECT_EQ(s.longEdge(), 1200);
    EXPECT_EQ(s.resizeMode(), ResizeMode::longEdge);
    // An older suffix becomes the tail of a pattern: "-web" gives "{name}-web".
    EXPECT_EQ(s.namePattern(), "{name}-web");

    SavedExport renamed;
    renamed.rename = "Holiday";
    s.applyPreset(renamed);
    EXPECT_EQ(s.namePattern(), "Holiday-{seq}");

    // Only a resize mode: nothing changes.
    s.setResizeMode(ResizeMode::shortEdge);
    // The preset has no resize value, so its mode is ignored. The presets before and after that do
    // set one move the mode.
    SavedExport modeOnly;
    modeOnly.resizeMode = "percent";
    s.applyPreset(modeOnly);
    EXPECT_EQ(s.resizeMode(), ResizeMode::shortEdge);

    // Unknown raw values apply everything else; the resize mode falls back to the long edge.
    SavedExport odd;
    odd.format = "gif";
    odd.resize = false;
    odd.resizeMode = "huge";
    odd.metadata = "some";
    odd.watermark = "W";
    s.applyPreset(odd);
    // Still the format left by the older preset, because "gif" changes nothing.
    EXPECT_EQ(s.format(), ExportFormat::tiff);
    EXPECT_EQ(s.resizeMode(), ResizeMode::longEdge);
    EXPECT_FALSE(s.resize());
    EXPECT_EQ(s.metadata(), ExportMetadata::all);
    EXPECT_EQ(s.watermark(), "W");
}

TEST_F(PresetsTest, DeletingTheLastPresetLeavesAnEmptyObject) {
    ExportSheet& s = open({});
    saveAs(s, "Web");
    s.deletePreset("Web");
    EXPECT_EQ(settings->value(ExportSheet::Keys::presets).toString(), "{}");
    EXPECT_TRUE(s.loadPresets().empty());
    EXPECT_FALSE(settings->contains(ExportSheet::Keys::unreadablePresets));
}

TEST_F(PresetsTest, UnreadablePresetsShowNoneAndAreKeptBeforeBeingWrittenOver) {
    // One wrong type spoils the whole list: quality is text in "Web", and the well-formed "Print"
    // is not offered either.
    const QString unreadable = R"({"Web":{"quality":"high"},"Print":{"format":"tiff"}})";
    settings->setValue(ExportSheet::Keys::presets, unreadable);
    ExportSheet& s = open({});
    EXPECT_TRUE(s.loadPresets().empty());
    saveAs(s, "New");
    EXPECT_EQ(settings->value(ExportSheet::Keys::unreadablePresets).toString(), unreadable);
    EXPECT_EQ(names(s.loadPresets()), QStringList{"New"});

    // Stored behind the open sheet's back: deleting looks at the current text, and the copy set
    // aside earlier gives way to this one.
    settings->setValue(ExportSheet::Keys::presets, "not json");
    s.deletePreset("New");
    EXPECT_EQ(settings->value(ExportSheet::Keys::unreadablePresets).toString(), "not json");
    EXPECT_EQ(settings->value(ExportSheet::Keys::presets).toString(), "{}");
}

} // namespace
