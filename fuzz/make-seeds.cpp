// Writes the starting inputs of every fuzz harness, each into a folder named after it:
// make-seeds <folder>. Small valid files of every kind, so the fuzzer starts deep inside each reader.
#include "fixtures/EverydayRecipes.h"
#include "fixtures/FixtureImages.h"
#include "fixtures/SyntheticDng.h"

#include "catalog/PresetStore.h"
#include "recipe/EditRecipe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

using namespace lumivale;
using namespace lumivale::fixtures;

namespace {

// A short write counts as a failure. Opening does not create folders, so main makes them before
// any writer runs.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Gives one negative and one positive coordinate, so both signs are in the seeds. Orientation is
// left at its default; callers that want a turned picture set it on their own copy.
ExifFields fullExif() {
    ExifFields exif;
    exif.dateTimeOriginal = "2024:05:01 10:30:00";
    exif.make = "Lumivale";
    exif.model = "Synthetic";
    exif.lens = "Test Lens 35mm";
    exif.latitude = -33.8688;
    exif.longitude = 151.2093;
    exif.iso = 400;
    exif.exposureTime = 1.0 / 250;
    exif.fNumber = 2.8;
    return exif;
}

// The order fixes the file numbers in writeRecipes: recipe-0.json is the default recipe and
// recipe-3.json the one with spots.
QList<EditRecipe> recipes() {
    EditRecipe spotted = everydaySliders();
    spotted.spots = scatteredSpots(3);
    return {EditRecipe(), everydaySliders(), typicalRecipe(), spotted};
}

bool writeRecipes(const QDir& dir) {
    bool ok = true;
    int i = 0;
    // The &= evaluates its right side even after a failure, so the remaining files are still
    // written while ok stays false. The other writers rely on the same thing.
    for (const EditRecipe& recipe : recipes()) ok &= writeBytes(dir.filePath(QString("recipe-%1.json").arg(i++)), recipe.jsonData());
    return ok;
}

bool writeXmp(const QDir& dir) {
    // Three shapes of the same marks: as attributes, as child elements, and inside an xpacket
    // wrapper with the rdf and xmp prefixes undeclared. The second holds a rating of -1, below the
    // 0..5 that the harness demands of the reader's result.
    const char* texts[] = {
        (R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
         R"(<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="4" xmp:Label="Red"/>)"
         R"(</rdf:RDF></x:xmpmeta>)"),
        (R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
         R"(<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/"><xmp:Rating>-1</xmp:Rating>)"
         R"(<xmp:Label>Green</xmp:Label></rdf:Description></rdf:RDF></x:xmpmeta>)"),
        (R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">)"
         R"(<rdf:RDF><rdf:Description xmp:Rating="5"/></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)"),
    };
    bool ok = true;
    int i = 0;
    for (const char* text : texts) ok &= writeBytes(dir.filePath(QString("marks-%1.xmp").arg(i++)), text);
    return ok;
}

bool writePresets(const QDir& dir) {
    // The store's folder is shared state that save writes into, so it must be set before the two
    // saves.
    PresetStore::setFolder(dir.path());
    PresetStore::save(QStringLiteral("Warm Evening"), everydaySliders());
    // Passes a single part, the first that allCases gives, where the save above leaves that
    // argument at its default.
    PresetStore::save(QStringLiteral("Tone only"), typicalRecipe(), RecipeParts{RecipePart::allCases().front()});
    // Names alone, for the half of the harness that saves under the input as a name.
    bool ok = writeBytes(dir.filePath(QStringLiteral("name-slash")), "Sun/Rain: \xc3\xa9t\xc3\xa9");
    // Qt's folder listings leave out dot files on Unix unless asked for hidden ones, while the
    // harness requires every preset it saves to be listed again.
    ok &= writeBytes(dir.filePath(QStringLiteral("name-dot")), ".hidden");
    return ok;
}

bool writeBitmaps(const QDir& root) {
    const ExifFields exif = fullExif();
    // Orientation 6 means a quarter turn clockwise for display, so a 24 x 16 file shows as 16 x 24
    // once the turn is applied.
    ExifFields turned = exif;
    turned.orientation = 6;
    bool ok = true;
    QDir jpeg(root.filePath("FuzzJPEG")), png(root.filePath("FuzzPNG")), tiff(root.filePath("FuzzTIFF")),
        heif(root.filePath("FuzzHEIF"));
    ok &= writeJPEG(jpeg.filePath("plain.jpg"), 24, 16);
    ok &= writeJPEG(jpeg.filePath("exif.jpg"), 24, 16, turned);
    ok &= writeJPEG(jpeg.filePath("icc.jpg"), 16, 16, exif, wideGamutProfile(), 80);
    // The thumbnail goes into the file just written, so the order matters; && skips it when that
    // write failed.
    ok &= writeJPEG(jpeg.filePath("thumb.jpg"), 64, 40, exif) && addExifThumbnail(jpeg.filePath("thumb.jpg"), 16);
    ok &= writePNG(png.filePath("8.png"), 24, 16, 8);
    ok &= writePNG(png.filePath("16-exif.png"), 24, 16, 16, turned);
    ok &= writePNG(png.filePath("icc.png"), 16, 12, 8, {}, wideGamutProfile());
    ok &= writeTIFF(tiff.filePath("8.tif"), 24, 16, SampleDepth::uint8, exif);
    ok &= writeTIFF(tiff.filePath("16.tif"), 24, 16, SampleDepth::uint16, turned);
    ok &= writeTIFF(tiff.filePath("float-icc.tif"), 16, 12, SampleDepth::float32, {}, wideGamutProfile());
    ok &= writeHEIC(heif.filePath("8.heic"), 32, 24, exif);
    ok &= writeHEIC(heif.filePath("10-turned.heic"), 32, 24, turned, {}, 10);
    ok &= writeHEIC(heif.filePath("icc.heic"), 16, 16, {}, wideGamutProfile());
    return ok;
}

// One options object is changed step by step, so each DNG keeps the settings of the one before:
// cut-short.dng has the preview, turn and lens values of preview-lens.dng and differs only in
// keepData.
bool writeRaws(const QDir& raw, const QDir& opcodes) {
    DngOptions dng;
    dng.width = 64;
    dng.height = 48;
    dng.exif = fullExif();
    bool ok = writeDNG(raw.filePath("plain.dng"), dng);
    dng.previewLongSide = 32;
    dng.exif.orientation = 8;
    dng.lensDistortion = -0.05;
    dng.lensVignette = 0.3;
    ok &= writeDNG(raw.filePath("preview-lens.dng"), dng);
    dng.keepData = 0.5;
    ok &= writeDNG(raw.filePath("cut-short.dng"), dng);

    // These seeds are bare opcode bytes with no DNG around them, because FuzzLensOpcodes hands its
    // input straight to the parser.
    DngOptions lens;
    lens.lensDistortion = 0.08;
    ok &= writeBytes(opcodes.filePath("warp"), fixtures::lensOpcodes(lens));
    lens.lensVignette = 0.5;
    ok &= writeBytes(opcodes.filePath("warp-vignette"), fixtures::lensOpcodes(lens));
    // Back to zero while the vignette stays at 0.5, which leaves the third seed with the vignette
    // alone.
    lens.lensDistortion = 0;
    ok &= writeBytes(opcodes.filePath("vignette"), fixtures::lensOpcodes(lens));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: make-seeds <folder>\n";
        return 2;
    }
    const QDir root(args[1]);
    // These names must match the folder names used by the calls below and in writeBitmaps; a
    // folder left out here makes its writes fail.
    const QStringList harnesses = {"FuzzRecipeJSON", "FuzzSidecar", "FuzzXMPSidecar", "FuzzPresetStore",
                                   "FuzzJPEG", "FuzzPNG", "FuzzTIFF", "FuzzHEIF", "FuzzRaw", "FuzzLensOpcodes"};
    // mkpath also succeeds for a folder that exists, so a second run overwrites the seeds in
    // place.
    for (const QString& harness : harnesses)
        if (!root.mkpath(harness)) return 1;
    bool ok = writeRecipes(QDir(root.filePath("FuzzRecipeJSON")));
    // The sidecar reader yields an EditRecipe too, so the same recipe files serve as its seeds.
    ok &= writeRecipes(QDir(root.filePath("FuzzSidecar")));
    ok &= writeXmp(QDir(root.filePath("FuzzXMPSidecar")));
    ok &= writePresets(QDir(root.filePath("FuzzPresetStore")));
    ok &= writeBitmaps(root);
    ok &= writeRaws(QDir(root.filePath("FuzzRaw")), QDir(root.filePath("FuzzLensOpcodes")));
    // Seeds written before or after the failed one stay on disk; only the exit code and this
    // message tell of the gap.
    if (!ok) QTextStream(stderr) << "make-seeds: a seed could not be written\n";
    return ok ? 0 : 1;
}
