/*
 * Checks which metadata travels from a source photo into an export under each policy. The first
 * tests work on property maps alone: outputProperties filters and rewrites them, stampResolution
 * adds the pixel density, and isLocationKey picks out the place names. The last test writes real
 * files and reads them back with Exiv2, or through libheif for HEIC, to show that the codecs store
 * what the maps promise. In the maps, keys in braces hold nested groups and bare keys describe the
 * picture itself.
 */
#include "ExportFixtures.h"

#include "export/Exporter.h"
#include "imageio/ImageProperties.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libheif/heif.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Mixes entries that no policy keeps (size, density, profile, maker data), entries that depend on
// the policy (GPS, places) and entries that get rewritten (orientation, software). Each call
// builds a new map, so tests can alter one and compare with another.
QVariantMap sampleProperties() {
    QVariantMap p;
    p.insert("PixelWidth", 6000);
    p.insert("DPIWidth", 72);
    p.insert("ProfileName", "Adobe RGB");
    p.insert("{MakerCanon}", QVariantMap{{"Lens", "x"}});
    p.insert("{GPS}", QVariantMap{{"Latitude", 48.8}, {"LatitudeRef", "N"}});
    p.insert("{IPTC}", QVariantMap{{"Caption/Abstract", "Tower"},
                                   {"Keywords", QVariantList{"a", "b"}},
                                   {"City", "Paris"},
                                   {"Country/PrimaryLocationName", "France"},
                                   {"Iptc4xmpExt:WorldRegion", "Europe"}});
    p.insert("{Exif}", QVariantMap{{"PixelXDimension", 6000}, {"PixelYDimension", 4000}, {"ISOSpeedRatings", QVariantList{200}}});
    p.insert("{ExifAux}", QVariantMap{{"LensModel", "35mm"}});
    p.insert("{TIFF}", QVariantMap{{"Orientation", 6}, {"Software", "Camera 1.0"}, {"Make", "Maker"}});
    return p;
}

} // namespace

TEST(OutputMetadata, PolicyNoneKeepsOnlyTheOrientation) {
    const QVariantMap none = Exporter::outputProperties(sampleProperties(), ExportMetadata::none);
    // Orientation stays even here, as 1, because the exported pixels are already upright.
    EXPECT_EQ(none, (QVariantMap{{"Orientation", 1}}));
    // The density goes in twice, as top-level DPI keys and as TIFF tags, and the {TIFF} group is
    // created if missing. Unit 2 means inches in TIFF.
    const QVariantMap stamped = Exporter::stampResolution(none, 300);
    EXPECT_EQ(stamped.value("DPIWidth").toInt(), 300);
    EXPECT_EQ(stamped.value("DPIHeight").toInt(), 300);
    EXPECT_EQ(stamped.value("{TIFF}").toMap(),
              (QVariantMap{{"XResolution", 300}, {"YResolution", 300}, {"ResolutionUnit", 2}}));
    // Values above 9999 are cut to 9999; zero or no value leaves the map as it was.
    EXPECT_EQ(Exporter::stampResolution(none, 20000).value("DPIWidth").toInt(), 9999);
    EXPECT_EQ(Exporter::stampResolution(none, 0), none);
    EXPECT_EQ(Exporter::stampResolution(none, std::nullopt), none);
}

TEST(OutputMetadata, AllAndNoLocation) {
    const QVariantMap all = Exporter::outputProperties(sampleProperties(), ExportMetadata::all);
    EXPECT_EQ(all.value("{GPS}"), sampleProperties().value("{GPS}"));
    EXPECT_EQ(all.value("{IPTC}"), sampleProperties().value("{IPTC}"));
    // Maker data, pixel size, density and profile describe the source file, so they go even under
    // "all". An export may differ in size and colour profile.
    EXPECT_FALSE(all.contains("{MakerCanon}"));
    EXPECT_FALSE(all.contains("PixelWidth"));
    EXPECT_FALSE(all.contains("DPIWidth"));
    EXPECT_FALSE(all.contains("ProfileName"));
    EXPECT_EQ(all.value("{Exif}").toMap(), (QVariantMap{{"ISOSpeedRatings", QVariantList{200}}}));
    // The source says 6. Keeping that would make viewers turn an upright picture again.
    EXPECT_EQ(all.value("{TIFF}").toMap().value("Orientation").toInt(), 1);
    EXPECT_EQ(all.value("{TIFF}").toMap().value("Software").toString(), "Lumivale");
    EXPECT_EQ(all.value("{TIFF}").toMap().value("Make").toString(), "Maker");
    EXPECT_EQ(all.value("Orientation").toInt(), 1);

    const QVariantMap noLocation = Exporter::outputProperties(sampleProperties(), ExportMetadata::noLocation);
    EXPECT_FALSE(noLocation.contains("{GPS}"));
    // Filtering works inside the group: the city, country and world region go, while the caption
    // and keywords stay.
    EXPECT_EQ(noLocation.value("{IPTC}").toMap(),
              (QVariantMap{{"Caption/Abstract", "Tower"}, {"Keywords", QVariantList{"a", "b"}}}));
    EXPECT_EQ(noLocation.value("{ExifAux}"), sampleProperties().value("{ExifAux}"));

    QVariantMap onlyPlaces = sampleProperties();
    // With only places inside, filtering leaves nothing, and then the group itself must go instead
    // of staying behind empty.
    onlyPlaces.insert("{IPTC}", QVariantMap{{"City", "Paris"}, {"SubLocation", "Centre"}});
    EXPECT_FALSE(Exporter::outputProperties(onlyPlaces, ExportMetadata::noLocation).contains("{IPTC}"));
    // insert replaces the earlier value. An {IPTC} entry that isn't a map can't be filtered by
    // key, so it is dropped whole.
    onlyPlaces.insert("{IPTC}", QString("not a group"));
    EXPECT_FALSE(Exporter::outputProperties(onlyPlaces, ExportMetadata::noLocation).contains("{IPTC}"));

    QVariantMap bare;
    // Unlike {IPTC} above, an {Exif} group emptied by removing the pixel size stays as an empty
    // map. A {TIFF} group the source lacks isn't added just to hold an orientation.
    bare.insert("{Exif}", QVariantMap{{"PixelXDimension", 10}});
    const QVariantMap out = Exporter::outputProperties(bare, ExportMetadata::all);
    EXPECT_TRUE(out.contains("{Exif}"));
    EXPECT_TRUE(out.value("{Exif}").toMap().isEmpty());
    EXPECT_FALSE(out.contains("{TIFF}"));
}

TEST(OutputMetadata, LocationKeys) {
    // Matching ignores case, as "countrycode" shows, and finds GPS inside a longer key such as
    // "MyGPSData". City isn't matched as a fragment: "city " with a trailing space is refused
    // below.
    for (const char* key : {"City", "SubLocation", "Province/State", "Country/PrimaryLocationCode",
                            "Country/PrimaryLocationName", "ContentLocationCode", "ContentLocationName",
                            "LocationCreated", "LocationShown", "Iptc4xmpExt:WorldRegion", "MyGPSData",
                            "countrycode"})
        EXPECT_TRUE(Exporter::isLocationKey(key)) << key;
    for (const char* key : {"Caption/Abstract", "Keywords", "Byline", "CopyrightNotice", "city "})
        EXPECT_FALSE(Exporter::isLocationKey(key)) << key;
}

namespace {

// The EXIF and XMP blocks libheif finds in a HEIC file.
std::pair<QByteArray, QByteArray> heifBlocks(const QString& path) {
    // Both stay empty if the file can't be read or lacks the block, so callers see missing data
    // rather than an error.
    QByteArray exif, xmp;
    heif_context* context = heif_context_alloc();
    // Starts null so the release below can tell whether a handle was obtained. Handle and context
    // are freed on success and failure alike.
    heif_image_handle* handle = nullptr;
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        // Room for eight blocks; libheif fills in no more than the count passed to it.
        heif_item_id ids[8];
        const int n = heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids, 8);
        for (int i = 0; i < n; ++i) {
            QByteArray block(int(heif_image_handle_get_metadata_size(handle, ids[i])), '\0');
            heif_image_handle_get_metadata(handle, ids[i], block.data());
            const QString type = QString::fromLatin1(heif_image_handle_get_metadata_type(handle, ids[i]));
            // Any block not typed "Exif" is taken as XMP, and a later block of the same kind
            // replaces an earlier one.
            if (type == "Exif") exif = block;
            else xmp = block;
        }
    }
    if (handle) heif_image_handle_release(handle);
    heif_context_free(context);
    return {exif, xmp};
}

} // namespace

TEST(OutputMetadata, WrittenFilesCarryExactlyThePolicysMetadata) {
    ensureGuiApplication();
    QTemporaryDir dir;
    const QString rich = dir.filePath("rich.jpg");
    ASSERT_TRUE(writeRichJPEG(rich, 96, 64, 6));
    const QVariantMap source = readImageProperties(rich);
    // The source must really hold a city and a GPS position, or the checks that they are gone
    // would pass without proving anything.
    ASSERT_EQ(source.value("{IPTC}").toMap().value("City").toString(), "Paris");
    ASSERT_TRUE(source.contains("{GPS}"));
    ASSERT_TRUE(readBack(rich).anyGps());

    for (ExportFormat format : {ExportFormat::jpeg, ExportFormat::tiff, ExportFormat::png, ExportFormat::heic}) {
        for (ExportMetadata policy : ExportMetadatas::all()) {
            ExportSettings s;
            s.format = format;
            s.metadata = policy;
            // Format and policy are both in the name, so no export replaces another and
            // out-jpeg-all.jpg can be read again after the loops.
            const QString out = dir.filePath(QString("out-%1-%2.%3")
                                                 .arg(ExportFormats::rawValue(format), ExportMetadatas::rawValue(policy),
                                                      ExportFormats::fileExtension(format)));
            ASSERT_NO_THROW(Exporter::exportPhoto(rich, EditRecipe(), s, out));
            const std::string where = out.toStdString();
            ReadBack r;
            QByteArray xmpText;
            if (format == ExportFormat::heic) {
                const auto [exifBlock, xmpBlock] = heifBlocks(out);
                xmpText = xmpBlock;
                // A HEIC Exif block has a few bytes in front of its TIFF header, so decoding
                // starts at the little-endian mark "II*". If it isn't found, r.exif stays empty
                // and the orientation check fails.
                const int start = exifBlock.indexOf("II*");
                if (start >= 0) {
                    Exiv2::ExifParser::decode(r.exif, reinterpret_cast<const Exiv2::byte*>(exifBlock.constData()) + start,
                                              std::uint32_t(exifBlock.size() - start));
                }
                // Set by hand because this branch doesn't go through readBack.
                r.ok = true;
            } else {
                r = readBack(out);
            }
            ASSERT_TRUE(r.ok) << where;
            EXPECT_EQ(r.anyGps(), policy == ExportMetadata::all) << where;
            EXPECT_FALSE(r.hasExif("Exif.Photo.MakerNote")) << where;
            EXPECT_FALSE(r.anyThumbnail()) << where;
            EXPECT_FALSE(r.hasExif("Exif.Photo.PixelXDimension")) << where;
            // Expected under every policy, "none" included, as in the map test.
            EXPECT_EQ(r.exifText("Exif.Image.Orientation"), "1") << where;
            EXPECT_EQ(r.hasExif("Exif.Photo.ISOSpeedRatings"), policy != ExportMetadata::none) << where;
            EXPECT_EQ(r.exifText("Exif.Image.Software"), policy == ExportMetadata::none ? "" : "Lumivale") << where;
            EXPECT_EQ(r.hasExif("Exif.Photo.LensModel"), policy != ExportMetadata::none) << where;
            if (format == ExportFormat::png) continue; // PNG has no IPTC
            // The HEIC file is checked for its IPTC values in the XMP text, so the search is for
            // the words themselves and not for tag names.
            const bool caption = format == ExportFormat::heic ? xmpText.contains("Tower at dusk")
                                                              : r.hasIptc("Iptc.Application2.Caption");
            const bool city = format == ExportFormat::heic ? xmpText.contains("Paris") : r.hasIptc("Iptc.Application2.City");
            EXPECT_EQ(caption, policy != ExportMetadata::none) << where;
            EXPECT_EQ(city, policy == ExportMetadata::all) << where;
            // xmpText is filled only for HEIC, so this check has weight only there.
            EXPECT_FALSE(xmpText.contains("GPS")) << where;
        }
    }
    // The GPS position survives the round trip under "all".
    const QVariantMap back = readImageProperties(dir.filePath("out-jpeg-all.jpg"));
    // Exif stores degrees as fractions, so the latitude may come back slightly rounded. West is
    // held in the reference letter, apart from the number.
    EXPECT_NEAR(back.value("{GPS}").toMap().value("Latitude").toDouble(), 48.8584, 1e-4);
    EXPECT_EQ(back.value("{GPS}").toMap().value("LongitudeRef").toString(), "W");
    EXPECT_EQ(back.value("{IPTC}").toMap().value("Keywords").toList().size(), 2);
}
