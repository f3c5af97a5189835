/*
 * Writes small RAW, JPEG, PNG and TIFF files into a temporary folder, opens them as photo sources
 * and checks what comes back. The tests follow a source through its life: deciding the file kind,
 * reading its properties, turning a recipe into decoder settings, producing images at a scale, and
 * keeping recent decodes and AI masks. A second group damages files on purpose and expects the
 * best embedded picture, or no source at all. Many tests compare the colours of the four corners,
 * which reveals a wrong rotation or a wrong picture at once.
 */
#include "render/AIMaskDetector.h"
#include "fixtures/FixtureImages.h"
#include "fixtures/ImageChecks.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/RawColor.h"
#include "recipe/EditRecipe.h"
#include "render/FileKind.h"
#include "render/PhotoSource.h"
#include "render/RenderContext.h"
#include "render/Thumbnailer.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace lumivale;
using namespace lumivale::fixtures;
using lumivale::testing::writeFile;

namespace {

// A synthetic RAW whose as-shot white balance is the given temperature (on the Planckian locus).
QString rawShotAt(const QTemporaryDir& dir, double kelvin) {
    // The nine matrix values are passed on in their order. The neutral is what the camera would
    // record for white light of the given temperature at tint 0.
    const auto& m = syntheticCameraMatrix();
    const RawColor::Mat3 cameraFromXyz{m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]};
    const auto neutral = RawColor::neutralOf(cameraFromXyz, RawColor::whiteOf(kelvin, 0));
    DngOptions o;
    // Dividing by the middle value sets green to exactly 1, so only the ratios of red and blue to
    // green are stored.
    o.asShotNeutral = {neutral[0] / neutral[1], 1.0, neutral[2] / neutral[1]};
    const QString path = dir.filePath(QString("shot%1.dng").arg(kelvin));
    // EXPECT is required here, since the ASSERT macros return without a value and cannot be used
    // in a function that returns a QString. A failed write is therefore reported, but the path is
    // still returned.
    EXPECT_TRUE(writeDNG(path, o));
    return path;
}

Mask maskOf(const QString& kind, std::int64_t person = 0) {
    Mask mask(kind);
    mask.person = person;
    return mask;
}

// Stands in for the real detector and counts how often it is asked. The count goes up before the
// failure check, so failed attempts are included, and it is atomic so that calls from several
// threads would not be lost. Its masks are 8 x 6, a size that tells them apart from the 16 x 16
// fallback stored after a failure.
class CountingDetector : public AIMaskDetector {
public:
    std::atomic<int> calls{0};
    bool fail = false;
    Image makeMask(AIMaskKind, const QString&) override {
        ++calls;
        // An empty image is how the detector reports that it found nothing.
        if (fail) return Image();
        Image white(8, 6, 1);
        std::fill(white.mutableData(), white.mutableData() + white.floatCount(), 1.0f);
        return white;
    }
};

} // namespace

TEST(FileKind, DecidedByExtensionAlone) {
    // None of these paths needs to exist, since only the text after the last dot counts, in either
    // case of letters. So /p/.jpg.bak is judged by bak and has no kind, and a name without a dot
    // has none either.
    const std::pair<const char*, std::optional<FileKind>> cases[] = {
        {"/p/a.dng", FileKind::raw},   {"/p/A.DNG", FileKind::raw},     {"/p/b.CR3", FileKind::raw},
        {"/p/c.nef", FileKind::raw},   {"/p/d.JPG", FileKind::bitmap},  {"/p/e.jpeg", FileKind::bitmap},
        {"/p/f.heic", FileKind::bitmap}, {"/p/g.HEIF", FileKind::bitmap}, {"/p/h.tif", FileKind::bitmap},
        {"/p/i.tiff", FileKind::bitmap}, {"/p/j.png", FileKind::bitmap}, {"/p/notes.txt", std::nullopt},
        {"/p/README", std::nullopt},   {"/p/.jpg.bak", std::nullopt},   {"/p/movie.mov", std::nullopt},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(fileKindOf(path), kind) << path;
}

TEST(PhotoSource, OpensABitmapUprightWithItsProperties) {
    QTemporaryDir dir;
    ExifFields exif;
    // Orientation 6 means a quarter turn for display, so the stored 90 x 60 must be reported as 60
    // x 90.
    exif.orientation = 6;
    exif.model = "Test";
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(writeJPEG(path, 90, 60, exif));
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->kind(), FileKind::bitmap);
    EXPECT_EQ(source->orientedSize(), (PixelSize{60, 90}));
    // A bitmap has no white balance from a camera, so it reports fixed values for temperature and
    // tint.
    EXPECT_EQ(source->asShotTemperature(), 6500);
    EXPECT_EQ(source->asShotTint(), 0);
    EXPECT_FALSE(source->rawUnsupported());
    EXPECT_FALSE(source->isRaw());
    EXPECT_FALSE(source->supportsLensCorrection());
    EXPECT_FALSE(source->supportsColorNoise());
    EXPECT_EQ(source->defaultLumaNoise(), 0);
    // The properties describe the file as stored: the width here is still 90, although the upright
    // picture is 60 wide.
    EXPECT_EQ(source->properties().value("PixelWidth").toInt(), 90);
    EXPECT_EQ(source->properties().value("{TIFF}").toMap().value("Model").toString(), "Test");
    const auto full = source->image(EditRecipe{}, 1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width(), 60);
    EXPECT_EQ(cornerRegions(*full), "red green blue grey");
    const auto half = source->image(EditRecipe{}, 0.5);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->height(), 45);
    EXPECT_EQ(half->width(), 30);
}

TEST(PhotoSource, OpensARawWithTheDecodersFacts) {
    QTemporaryDir dir;
    DngOptions o;
    o.exif.orientation = 8;
    o.exif.iso = 3200;
    o.lensVignette = 0.3;
    const QString path = dir.filePath("a.dng");
    ASSERT_TRUE(writeDNG(path, o));
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->kind(), FileKind::raw);
    EXPECT_TRUE(source->isRaw());
    EXPECT_FALSE(source->rawUnsupported());
    // The sensor picture is 600 x 400 and orientation 8 turns it on its side. The quarter-scale
    // image further down, 100 x 150, follows from this upright size.
    EXPECT_EQ(source->orientedSize(), (PixelSize{400, 600}));
    EXPECT_NEAR(source->asShotTemperature(), 6504, 20);
    EXPECT_TRUE(source->supportsLensCorrection());
    EXPECT_TRUE(source->supportsColorNoise());
    EXPECT_GT(source->defaultLumaNoise(), 0); // high ISO
    EXPECT_GT(source->defaultColorNoise(), 0);
    EXPECT_EQ(source->defaultDetail(), 1.0f);
    EXPECT_EQ(source->properties().value("Orientation").toInt(), 8);
    const auto image = source->image(EditRecipe{}, 0.25);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 100);
    EXPECT_EQ(image->height(), 150);
    EXPECT_EQ(cornerRegions(*image), "red green blue grey");
}

TEST(PhotoSource, RecipeBecomesDecoderSettings) {
    QTemporaryDir dir;
    const auto source = PhotoSource::open(rawShotAt(dir, 5000));
    ASSERT_TRUE(source);
    const double asShot = source->asShotTemperature();
    EXPECT_NEAR(asShot, 5000, 25);
    EditRecipe r;
    r.whiteBalance.temperature = 100;
    // The temperature slider works as a factor on the as-shot value: 100 multiplies it by 2 to the
    // power 1.2, about 2.3, which takes 5000 to roughly 11,500.
    EXPECT_NEAR(source->rawSettings(r, 1, 0).neutralTemperature, asShot * std::pow(2.0, 1.2), 1e-6);
    r.whiteBalance.temperature = 300;
    // At the same rate 300 would ask for about 60,600, and -150 further down for about 1,440. The
    // results must stop at 25000 and 2000.
    EXPECT_EQ(source->rawSettings(r, 1, 0).neutralTemperature, 25000);
    r.whiteBalance.temperature = -150;
    EXPECT_EQ(source->rawSettings(r, 1, 0).neutralTemperature, 2000);
    r.whiteBalance.tint = -100;
    // A tint of -100 moves the as-shot tint down by 150. The as-shot value need not be exactly 0,
    // so the expectation applies the lower limit of -150 itself; otherwise a slightly negative
    // start would fail.
    EXPECT_NEAR(source->rawSettings(r, 1, 0).neutralTint, std::max(-150.0, source->asShotTint() - 150), 1e-9);
    r.whiteBalance.tint = -200;
    EXPECT_EQ(source->rawSettings(r, 1, 0).neutralTint, -150);

    EditRecipe d;
    d.tone.exposure = 0.7;
    // The last argument is added to the recipe's exposure: 0.7 and -2 give -1.3.
    EXPECT_DOUBLE_EQ(source->rawSettings(d, 1, -2).exposure, -1.3);
    d.detail.noiseDetail = 0;
    EXPECT_EQ(source->rawSettings(d, 1, 0).detailAmount, 0.0f);
    d.detail.noiseDetail = 50;
    // The middle of the slider stands for the decoder's own default, not for halfway between the
    // ends. With a default of 1, the slider runs from 0 to 1 in its lower half and reaches 3 at
    // the top.
    EXPECT_EQ(source->rawSettings(d, 1, 0).detailAmount, source->defaultDetail());
    d.detail.noiseDetail = 100;
    EXPECT_EQ(source->rawSettings(d, 1, 0).detailAmount, 3.0f);
    d.detail.noiseContrast = 100;
    EXPECT_EQ(source->rawSettings(d, 1, 0).contrastAmount, 1.0f);
    d.detail.noiseContrast = 0;
    EXPECT_EQ(source->rawSettings(d, 1, 0).contrastAmount, 0.0f);
    d.detail.noise = 50;
    const float base = source->defaultLumaNoise();
    // The slider covers what is left between the default and 1. With a default of 0.2, a setting
    // of 50 gives 0.2 + 0.5 x 0.8 = 0.6, so a positive setting never falls below the default.
    EXPECT_FLOAT_EQ(source->rawSettings(d, 1, 0).luminanceNoiseReductionAmount, base + 0.5f * (1 - base));

    // A fresh recipe, so none of the noise settings above carry over. Once its own denoise is in
    // use, the decoder's noise reduction and sharpening must be off, or the picture would be
    // treated twice.
    EditRecipe denoised;
    denoised.detail.denoise = 20;
    const RawSettings s = source->rawSettings(denoised, 1, 0);
    EXPECT_EQ(s.luminanceNoiseReductionAmount, 0.0f);
    EXPECT_EQ(s.colorNoiseReductionAmount, 0.0f);
    EXPECT_EQ(s.sharpnessAmount, 0.0f);

    // Scale is held between 0.01 and 1, and a value that is not a number counts as full size. That
    // is why a request for scale 0 below still yields a picture, 600 x 0.01 = 6 pixels wide.
    EXPECT_EQ(source->rawSettings(EditRecipe{}, 0, 0).scaleFactor, 0.01);
    EXPECT_EQ(source->rawSettings(EditRecipe{}, 2, 0).scaleFactor, 1.0);
    EXPECT_EQ(source->rawSettings(EditRecipe{}, std::nan(""), 0).scaleFactor, 1.0);
    const auto tiny = source->image(EditRecipe{}, 0);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->width(), 6);
}

TEST(PhotoSource, RecentRawKeysKeepTheSixNewest) {
    QTemporaryDir dir;
    DngOptions o;
    o.width = 120;
    o.height = 80;
    const QString path = dir.filePath("a.dng");
    ASSERT_TRUE(writeDNG(path, o));
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    EditRecipe r;
    QString first;
    // Seven different exposures make seven different keys, one more than is kept. The first key is
    // saved while it is still at the front, so that its removal can be checked afterwards.
    for (int i = 0; i < 7; ++i) {
        r.tone.exposure = i * 0.1;
        ASSERT_TRUE(source->image(r, 0.5));
        if (i == 0) first = source->recentRawKeys().front();
    }
    const QStringList keys = source->recentRawKeys();
    EXPECT_EQ(keys.size(), 6);
    EXPECT_FALSE(keys.contains(first));
    // Pins the number of parts in a key. A new decoder setting that should tell two decodes apart
    // changes this count.
    EXPECT_EQ(keys.front().split('|').size(), 10);
    // The same settings again move to the front without growing the list; baseImage leaves it alone.
    ASSERT_TRUE(source->image(r, 0.5));
    EXPECT_EQ(source->recentRawKeys(), keys);
    ASSERT_TRUE(source->baseImage(0.5, 0));
    EXPECT_EQ(source->recentRawKeys(), keys);
    // A repeated reduced-scale decode is served from what was kept, and equals a fresh one.
    const auto again = source->image(r, 0.5);
    // Clearing the caches forces the next call to decode again. Without it both images could come
    // from the same kept result and the comparison would prove nothing.
    RenderContext::ciContext().clearCaches();
    const auto fresh = source->image(r, 0.5);
    ASSERT_TRUE(again && fresh);
    // The lengths must match first, since std::equal with three iterators reads as many values
    // from the second range as the first one holds.
    ASSERT_EQ(again->floatCount(), fresh->floatCount());
    EXPECT_TRUE(std::equal(again->data(), again->data() + again->floatCount(), fresh->data()));
}

// A part of a decode, worked out alone at full size or cut from a kept reduced decode, and of a bitmap,
// holds that part of the whole decode at its place; a part off the picture gives none.
TEST(PhotoSource, APartOfADecodeIsThatPartOfTheWholeDecode) {
    QTemporaryDir dir;
    DngOptions o;
    o.width = 120;
    o.height = 80;
    const QString raw = dir.filePath("a.dng");
    ASSERT_TRUE(writeDNG(raw, o));
    const QString bitmap = dir.filePath("a.png");
    ASSERT_TRUE(writePNG(bitmap, 64, 48));
    // An exposure other than 0 makes sure that a partial decode applies the recipe too.
    EditRecipe r;
    r.tone.exposure = 0.4;
    for (const QString& path : {raw, bitmap}) {
        const auto source = PhotoSource::open(path);
        ASSERT_TRUE(source);
        for (double scale : {1.0, 0.5}) {
            SCOPED_TRACE(path.toStdString() + " at " + std::to_string(scale));
            const auto whole = source->image(r, scale, 1.0);
            // The request starts 4 rows above the picture, so of its 15 rows 11 remain, beginning
            // at row 0. Columns 20 to 29 fit even the smallest case, the bitmap at half size,
            // which is 32 wide.
            const auto part = source->image(r, scale, 1.0, Extent{20, -4, 10, 15});
            ASSERT_TRUE(whole && part);
            ASSERT_EQ(part->extent(), (Extent{20, 0, 10, 11}));
            bool same = true;
            for (int y = 0; y < 11; ++y)
                same = same && std::equal(part->row(y), part->row(y) + part->floatsPerRow(), whole->pixel(20, y));
            EXPECT_TRUE(same);
            // Column 200 lies beyond the widest picture here, which is 120 across, so there is
            // nothing to return.
            EXPECT_FALSE(source->image(r, scale, 1.0, Extent{200, 0, 5, 5}));
        }
    }
}

TEST(PhotoSource, BitmapKeepsAtMostFourSizes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    ASSERT_TRUE(writePNG(path, 200, 100));
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    // The kept sizes are listed by width: 200 x 0.1 = 20, and so on up to 80.
    for (double scale : {0.1, 0.2, 0.3, 0.4}) ASSERT_TRUE(source->image(EditRecipe{}, scale));
    EXPECT_EQ(source->scaledBitmapSizes(), (std::vector<int>{20, 40, 60, 80}));
    ASSERT_TRUE(source->image(EditRecipe{}, 0.55));
    // A fifth size does not push out the oldest one alone: the four are all dropped and only the
    // new width, 110, remains.
    EXPECT_EQ(source->scaledBitmapSizes(), (std::vector<int>{110}));
}

TEST(PhotoSource, UnreadableRawOpensFromItsPreview) {
    QTemporaryDir dir;
    DngOptions o;
    o.previewLongSide = 300;
    // Only part of the sensor data is written, so the RAW cannot be decoded and the 300-pixel
    // preview has to serve.
    o.keepData = 0.4;
    o.exif.orientation = 6;
    const QString path = dir.filePath("cut.dng");
    ASSERT_TRUE(writeDNG(path, o));
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->rawUnsupported());
    EXPECT_FALSE(source->isRaw());
    // The kind still follows the file name, whereas isRaw tells whether the RAW data is really in
    // use. Code that picks decoder settings has to look at the latter.
    EXPECT_EQ(source->kind(), FileKind::raw);
    // The preview obeys the file's orientation as well: 300 x 200 becomes 200 x 300.
    EXPECT_EQ(source->orientedSize(), (PixelSize{200, 300}));
    const auto full = source->image(EditRecipe{}, 1);
    ASSERT_TRUE(full);
    EXPECT_EQ(cornerRegions(*full), "red green blue grey");
    const auto half = source->image(EditRecipe{}, 0.5);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->width(), 100);

    // A JPEG under a RAW name opens as the bitmap it is.
    const QString disguised = dir.filePath("really.nef");
    ASSERT_TRUE(writeJPEG(disguised, 64, 48));
    const auto jpeg = PhotoSource::open(disguised);
    ASSERT_TRUE(jpeg);
    EXPECT_TRUE(jpeg->rawUnsupported());
    EXPECT_FALSE(jpeg->rawDamaged()); // no camera the RAW decoder knows, rather than a broken file
    EXPECT_EQ(jpeg->orientedSize(), (PixelSize{64, 48}));
}

TEST(PhotoSource, UndecodableJpegOpensFromItsExifThumbnail) {
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.jpg");
    ASSERT_TRUE(writeJPEG(path, 400, 300));
    ASSERT_TRUE(addExifThumbnail(path, 160));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Zero the main frame's size (its header is the last one; the thumbnail's sits inside the EXIF).
    const auto frame = bytes.lastIndexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    // After the two marker bytes come two for the length and one for the precision, so height and
    // width fill the four bytes from offset 5. Replacing four bytes with four keeps every later
    // offset valid.
    bytes.replace(frame + 5, 4, QByteArray(4, '\0'));
    // Reading left the position at the end of the file; without going back, the changed bytes
    // would be appended after the intact picture.
    file.seek(0);
    file.write(bytes);
    file.close();
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->rawUnsupported());
    // The size is that of the thumbnail, 400 x 300 reduced to a long side of 160, because the main
    // picture can no longer be read.
    EXPECT_EQ(source->orientedSize(), (PixelSize{160, 120}));
    const auto image = source->image(EditRecipe{}, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(cornerRegions(*image), "red green blue grey");
}

TEST(PhotoSource, FilesThatAreNotPhotosDoNotOpen) {
    QTemporaryDir dir;
    // Each file fails for its own reason: an extension of no known kind, text under a picture
    // name, no bytes, junk under a RAW name, and no file at all.
    EXPECT_FALSE(PhotoSource::open(writeFile(dir, "notes.txt", "hello")));
    EXPECT_FALSE(PhotoSource::open(writeFile(dir, "notes.jpg", "hello")));
    EXPECT_FALSE(PhotoSource::open(writeFile(dir, "empty.png", {})));
    EXPECT_FALSE(PhotoSource::open(writeFile(dir, "junk.dng", QByteArray(70000, '\x42'))));
    EXPECT_FALSE(PhotoSource::open(dir.filePath("missing.heic")));
    DngOptions o;
    o.keepData = 0.3; // unreadable and no preview
    ASSERT_TRUE(writeDNG(dir.filePath("cut.dng"), o));
    EXPECT_FALSE(PhotoSource::open(dir.filePath("cut.dng")));
}

TEST(PhotoSource, AIMasksNeededByTheRecipeInKindOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(writeJPEG(path, 32, 24));
    auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    EditRecipe r;
    r.masks = {maskOf("teeth"), maskOf("sky"), maskOf("subject")};
    // The answer comes in the order of the kinds, not in the order of the masks in the recipe.
    EXPECT_EQ(source->missingAIMaskKinds(r), (std::vector{AIMaskKind::subject, AIMaskKind::sky, AIMaskKind::teeth}));
    r.masks = {maskOf("subject"), maskOf("background")};
    // A background mask is made from the subject's mask, so the two need only one detection.
    EXPECT_EQ(source->missingAIMaskKinds(r), std::vector{AIMaskKind::subject});
    r.masks = {maskOf("people", 5), maskOf("people", 3), maskOf("people", -1)};
    // Person 3 has a kind of its own. The numbers 5 and -1 stand for no single person and share
    // the general people kind, listed once.
    EXPECT_EQ(source->missingAIMaskKinds(r), (std::vector{AIMaskKind::people, AIMaskKind::person3}));
    Mask linear = maskOf("linear");
    linear.intersect = {maskOf("sky")};
    Mask skin = maskOf("skin");
    skin.enabled = false;
    r.masks = {linear, skin, maskOf("radial"), maskOf("brush"), maskOf("color")};
    // Masks nested in another mask count, and so do masks that are switched off. Linear, radial,
    // brush and colour masks need no detection.
    EXPECT_EQ(source->missingAIMaskKinds(r), (std::vector{AIMaskKind::sky, AIMaskKind::skin}));
}

TEST(PhotoSource, PrepareAIMasksStoresEachKindOnce) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.jpg");
    ASSERT_TRUE(writeJPEG(path, 32, 24));
    auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    // The test keeps its own pointer, so that it can read the count and switch on failure while
    // the detector is installed.
    auto detector = std::make_shared<CountingDetector>();
    AIMaskDetector::setInstance(detector);
    EditRecipe r;
    r.masks = {maskOf("sky"), maskOf("people", 2)};
    source->prepareAIMasks(r);
    EXPECT_EQ(detector->calls, 2);
    EXPECT_TRUE(source->missingAIMaskKinds(r).empty());
    const auto sky = source->aiMaskImage(AIMaskKind::sky);
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->width(), 8);
    EXPECT_FALSE(source->aiMaskImage(AIMaskKind::subject));
    source->prepareAIMasks(r);
    EXPECT_EQ(detector->calls, 2); // nothing missing, nothing found again

    // A failed detection stores the black fallback, which is not retried on this source.
    detector->fail = true;
    r.masks.push_back(maskOf("eyes"));
    source->prepareAIMasks(r);
    const auto eyes = source->aiMaskImage(AIMaskKind::eyes);
    ASSERT_TRUE(eyes);
    EXPECT_EQ(eyes->width(), 16);
    EXPECT_EQ(eyes->height(), 16);
    // The largest value being 0 shows that the fallback is black all over, so a mask that could
    // not be found selects nothing.
    EXPECT_EQ(*std::max_element(eyes->data(), eyes->data() + eyes->floatCount()), 0.0f);
    source->prepareAIMasks(r);
    // Two calls from the first round and one for the eyes. The last prepare adds none, since the
    // stored fallback counts as present.
    EXPECT_EQ(detector->calls, 3);
    EXPECT_EQ(source->aiMasks().size(), 3u);
    // The instance is shared by the whole program, so the counting detector is taken out again
    // before other tests run.
    AIMaskDetector::setInstance(nullptr);
}

TEST(PhotoSource, OneSourceServesManyThreads) {
    QTemporaryDir dir;
    DngOptions o;
    o.width = 240;
    o.height = 160;
    const QString rawPath = dir.filePath("a.dng"), jpegPath = dir.filePath("b.jpg");
    ASSERT_TRUE(writeDNG(rawPath, o));
    ASSERT_TRUE(writeJPEG(jpegPath, 240, 160));
    auto raw = PhotoSource::open(rawPath), jpeg = PhotoSource::open(jpegPath);
    ASSERT_TRUE(raw && jpeg);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            EditRecipe r;
            r.masks = {maskOf(t % 2 ? "sky" : "subject")};
            for (int i = 0; i < 8; ++i) {
                // Settings and scales repeat between threads, so they compete for the same kept
                // decodes as well as adding new ones and pushing out old ones. Rounds 0, 3 and 6
                // ask for full size, the others for 0.1 to 0.4.
                r.tone.exposure = (t + i) % 3 * 0.5;
                r.whiteBalance.temperature = (i % 4) * 10.0;
                const double scale = (i % 3 == 0) ? 1.0 : 0.1 + 0.1 * (i % 4);
                if (!raw->image(r, scale)) ++failures;
                if (!jpeg->image(r, scale)) ++failures;
                raw->prepareAIMasks(r);
                if (!raw->aiMaskImage(t % 2 ? AIMaskKind::sky : AIMaskKind::subject)) ++failures;
                if (i % 4 == 0 && !raw->baseImage(0.2, 0)) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    // The limits on what is kept must hold after parallel use too, not just when calls come one at
    // a time.
    EXPECT_LE(raw->recentRawKeys().size(), 6);
    EXPECT_LE(jpeg->scaledBitmapSizes().size(), 4u);
}

TEST(PhotoSource, RawCutShortOrClaimingMoreThanTheFileHoldsOpensFromItsPreview) {
    QTemporaryDir dir;
    DngOptions o;
    o.previewLongSide = 300;
    // With the sensor data at the end of the file, cutting 100,000 bytes off the tail hits that
    // data and leaves the directories and the preview whole.
    o.dataLast = true;
    const QString whole = dir.filePath("whole.dng");
    ASSERT_TRUE(writeDNG(whole, o));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    DngOptions claims;
    claims.previewLongSide = 300;
    // The directory claims about a million bytes more than were written. Nothing is cut here, so
    // the fault shows only when the claimed length is compared with the file.
    claims.extraStripBytes = 1 << 20;
    ASSERT_TRUE(writeDNG(dir.filePath("claims.dng"), claims));
    for (const QString& path : {writeFile(dir, "cut.dng", bytes.left(bytes.size() - 100000)), dir.filePath("claims.dng")}) {
        const auto source = PhotoSource::open(path);
        ASSERT_TRUE(source) << path.toStdString();
        EXPECT_TRUE(source->rawUnsupported());
        EXPECT_TRUE(source->rawDamaged()); // the camera is known; the file is broken
        EXPECT_FALSE(source->isRaw());
        EXPECT_EQ(source->orientedSize(), (PixelSize{300, 200}));
        const auto image = source->image(EditRecipe{}, 1);
        ASSERT_TRUE(image);
        EXPECT_EQ(cornerRegions(*image), "red green blue grey");
    }
}

TEST(PhotoSource, ARawOfAKnownCameraThatCannotBeReadIsDamagedNotUnsupported) {
    // Files as cameras write them (directories first, the sensor data last), cut short: each opens from its
    // preview and says the file is broken, whether or not the RAW decoder knows the camera. (A file of no
    // camera at all is the disguised JPEG above.)
    QTemporaryDir dir;
    // The cases vary the camera, the extension and whether DNG tags are present, while the outcome
    // stays the same: a truncated file counts as damaged even for a made-up camera.
    const struct {
        const char* name;
        QString make, model;
        bool dngTags;
        qint64 keep; // bytes kept
        bool damaged;
    } cases[] = {
        {"cut.cr2", "Canon", "Canon EOS 5D Mark III", false, 250000, true},
        {"cut.arw", "SONY", "ZV-E10", false, 250000, true}, // a camera the RAW decoder does not list
        {"cut.dng", "Leica Camera AG", "LEICA M10", true, 100000, true},
        {"cut.raw", "Acme", "Imaginary One", false, 250000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DngOptions o;
        o.previewLongSide = 300;
        o.dataLast = true;
        o.dngTags = c.dngTags;
        o.exif.make = c.make;
        o.exif.model = c.model;
        const QString whole = dir.filePath(QString("whole-") + c.name);
        ASSERT_TRUE(writeDNG(whole, o));
        QFile file(whole);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The name under test gets only the first part of the bytes; the complete file stays
        // beside it under another name.
        const QString path = writeFile(dir, c.name, bytes.left(c.keep));
        const auto source = PhotoSource::open(path);
        ASSERT_TRUE(source);
        EXPECT_TRUE(source->rawUnsupported());
        EXPECT_EQ(source->rawDamaged(), c.damaged);
        EXPECT_EQ(source->orientedSize(), (PixelSize{300, 200}));
    }
}

TEST(PhotoSource, UndecodableRawShowsItsLargestPictureAsItsThumbnailsDo) {
    QTemporaryDir dir;
    // As many cameras write them: a small RGB thumbnail in IFD0, the sensor data and a large JPEG preview
    // in sub-IFDs; the sensor data cut short, so only the pictures can show it.
    DngOptions o;
    // Two embedded pictures of different size make the choice visible: 540 x 360 means that the
    // large preview was taken, not the 160-pixel thumbnail.
    o.thumbnailLongSide = 160;
    o.previewLongSide = 540;
    o.dngTags = false;
    o.keepData = 0.5;
    const QString path = dir.filePath("unknown.nef");
    ASSERT_TRUE(writeDNG(path, o));
    const auto source = PhotoSource::open(path);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->rawUnsupported());
    EXPECT_EQ(source->orientedSize(), (PixelSize{540, 360}));
    const auto image = source->image(EditRecipe{}, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(cornerRegions(*image), "red green blue grey");
    // 480 lies between the two embedded sizes. A result 480 wide with the right proportions, 540 x
    // 360 reduced to 480 x 320, keeps thumbnails in step with the opened photo.
    const auto thumbnail = Thumbnailer::downsampledImage(path, 480, false);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 480);
    EXPECT_EQ(thumbnail->height(), 320);
}

TEST(PhotoSource, ARawWithNothingDecodableDoesNotOpen) {
    QTemporaryDir dir;
    // The header of its thumbnail is intact, but the pixels behind it are gone, and so is everything else.
    DngOptions o;
    o.thumbnailLongSide = 160;
    o.dngTags = false;
    o.dataLast = true;
    const QString whole = dir.filePath("whole.nef");
    ASSERT_TRUE(writeDNG(whole, o));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A thumbnail of 160 x 107 with three bytes per pixel takes 51,360 bytes. Cutting that and
    // 200,000 more from the end removes 251,360 bytes in all.
    const QString stripped = writeFile(dir, "stripped.nef", bytes.left(bytes.size() - 160 * 107 * 3 - 200000));
    EXPECT_FALSE(PhotoSource::open(stripped));
    EXPECT_FALSE(Thumbnailer::downsampledImage(stripped, 480, false));
}

TEST(PhotoSource, OnePixelPicturesArePictures) {
    QTemporaryDir dir;
    ASSERT_TRUE(writePNG(dir.filePath("dot.png"), 1, 1));
    ASSERT_TRUE(writeJPEG(dir.filePath("dot.jpg"), 1, 1));
    ASSERT_TRUE(writeTIFF(dir.filePath("line.tif"), 1, 7));
    // The first entry spells out std::pair so that the compiler can settle the type of the list;
    // the entries after it are converted to that type.
    for (const auto& [name, size] : {std::pair{"dot.png", PixelSize{1, 1}}, {"dot.jpg", PixelSize{1, 1}},
                                     {"line.tif", PixelSize{1, 7}}}) {
        const auto source = PhotoSource::open(dir.filePath(name));
        ASSERT_TRUE(source) << name;
        EXPECT_EQ(source->orientedSize(), size) << name;
        const auto image = source->image(EditRecipe{}, 1);
        ASSERT_TRUE(image) << name;
        EXPECT_EQ(image->width(), int(size.width));
        // A quarter of one pixel would round down to nothing, so this checks that a reduced size
        // never becomes empty.
        EXPECT_TRUE(source->image(EditRecipe{}, 0.25)) << name;
    }
}
