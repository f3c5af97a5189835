/*
 * Checks the JSON text that holds saved export presets, a map from preset name to record. decode
 * gives no value for unusable text, load turns that same case into an empty map, and encode gives
 * no value when a record can't be written.
 */
#include "export/SavedExport.h"

#include <gtest/gtest.h>
#include <limits>

using namespace lumivale;

TEST(SavedExport, DecodingToleratesWhatItMayAndRejectsWrongTypes) {
    // An empty object is a valid, empty set of presets, unlike empty text.
    EXPECT_EQ(SavedExportJSON::decode("{}"), SavedExports());
    EXPECT_FALSE(SavedExportJSON::decode(""));
    EXPECT_FALSE(SavedExportJSON::decode("not json"));
    EXPECT_FALSE(SavedExportJSON::decode("[]"));
    EXPECT_TRUE(SavedExportJSON::load("not json").empty());

    const auto empty = SavedExportJSON::decode(R"({"Blank":{}})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->at("Blank"), SavedExport());

    // Null counts as absent, keys are case sensitive, unknown keys are skipped, and 2048.0 passes
    // as a whole number. Format names aren't checked at this level, so "gif" is kept as text.
    const auto lenient = SavedExportJSON::decode(
        R"({"Web":{"format":null,"Format":"png","destination":"/x","quality":80,"longEdge":2048.0},)"
        R"("Odd":{"format":"gif","resize":true}})");
    ASSERT_TRUE(lenient);
    EXPECT_FALSE(lenient->at("Web").format);
    EXPECT_EQ(lenient->at("Web").quality, 80);
    EXPECT_EQ(lenient->at("Web").longEdge, 2048);
    EXPECT_EQ(lenient->at("Odd").format, "gif");

    // One wrong type rejects everything: in the last row the valid preset A is lost along with B.
    const char* broken[] = {
        R"({"A":{"quality":"80"}})", R"({"A":{"resize":1}})", R"({"A":{"longEdge":20.5}})",
        R"({"A":{"format":7}})", R"({"A":[]})", R"({"A":{}, "B":{"wideColor":"yes"}})",
    };
    for (const char* text : broken) {
        EXPECT_FALSE(SavedExportJSON::decode(text)) << text;
        EXPECT_TRUE(SavedExportJSON::load(text).empty()) << text;
    }
}

TEST(SavedExport, StoringAndLoadingGivesTheSamePresets) {
    SavedExport web;
    web.format = "jpeg";
    web.quality = 82.5;
    web.resize = true;
    web.longEdge = 2048;
    web.wideColor = false;
    web.metadata = "noLocation";
    web.sharpening = "standard";
    web.watermark = QString::fromUtf8("\xC2\xA9 \"Anna\"");
    web.watermarkPlace = "center";
    web.watermarkOpacity = 70;
    web.resizeMode = "fit";
    web.shortEdge = 1080;
    web.fitWidth = 1920;
    web.fitHeight = 0;
    web.megapixels = 12;
    web.percent = 50;
    web.resolution = 300;
    web.namePattern = "{date}-{name}";
    SavedExport legacy;
    legacy.suffix = "_small";
    legacy.rename = "Trip";
    // Names differing only in case stay separate, and an empty name is allowed.
    const SavedExports presets = {{"Web", web}, {"web", legacy}, {"", SavedExport()}};
    const auto text = SavedExportJSON::encode(presets);
    ASSERT_TRUE(text);
    EXPECT_EQ(SavedExportJSON::decode(*text), presets);
    // A record the sheet builds holds 18 members, never suffix or rename.
    EXPECT_TRUE(SavedExportJSON::encode({{"Web", web}})->contains("\"format\":\"jpeg\",\"quality\":82.5,\"resize\":true"));
    EXPECT_FALSE(SavedExportJSON::encode({{"Web", web}})->contains("suffix"));

    SavedExport bad;
    // JSON has no way to write infinity.
    bad.quality = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(SavedExportJSON::encode({{"Bad", bad}}));
}
