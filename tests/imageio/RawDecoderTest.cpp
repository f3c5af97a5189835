// oneTBB first: Qt defines a macro `emit` that its headers use as a name.
#include <tbb/task_arena.h>

#include "fixtures/DemosaicQuality.h"
#include "fixtures/ImageChecks.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/RawColor.h"
#include "imageio/RawDecoder.h"
#include "imageio/RawFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

using namespace lumivale;
using namespace lumivale::fixtures;

namespace {

QString dng(const QTemporaryDir& dir, const QString& name, DngOptions options = {}) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(writeDNG(path, options));
    return path;
}

// Linear output: no tone curve, no noise reduction or sharpening.
RawSettings plain(const RawDecoder& d, double scale = 1) {
    RawSettings s = d.defaults();
    s.boostAmount = 0;
    s.luminanceNoiseReductionAmount = 0;
    s.colorNoiseReductionAmount = 0;
    s.sharpnessAmount = 0;
    s.scaleFactor = scale;
    return s;
}

} // namespace

TEST(RawColor, TemperatureAndTintRoundTrip) {
    for (double kelvin : {2000.0, 2856.0, 4000.0, 5003.0, 6504.0, 9000.0, 15000.0, 25000.0})
        for (double tint : {-100.0, -10.0, 0.0, 25.0, 150.0}) {
            double k = 0, t = 0;
            RawColor::temperatureOf(RawColor::whiteOf(kelvin, tint), k, t);
            EXPECT_NEAR(k, kelvin, kelvin * 0.002) << kelvin << " " << tint;
            EXPECT_NEAR(t, tint, 0.2) << kelvin << " " << tint;
        }
}

TEST(RawColor, KnownWhitePoints) {
    double k = 0, t = 0;
    RawColor::temperatureOf({0.3127, 0.3290}, k, t); // D65
    EXPECT_NEAR(k, 6504, 15);
    RawColor::temperatureOf({0.44757, 0.40745}, k, t); // illuminant A, on the locus
    EXPECT_NEAR(k, 2856, 10);
    EXPECT_NEAR(t, 0, 2);
}

TEST(RawColor, BoostCurveIsIdentityAtZeroAndRisesEverywhere) {
    EXPECT_FLOAT_EQ(RawColor::boostCurve(0.3f, 0), 0.3f);
    EXPECT_FLOAT_EQ(RawColor::boostCurve(1.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ(RawColor::boostCurve(-0.2f, 1), -RawColor::boostCurve(0.2f, 1));
    float last = -1;
    for (float x = 0; x < 50; x += 0.01f) {
        const float y = RawColor::boostCurve(x, 1);
        EXPECT_GT(y, last);
        EXPECT_LT(y, 2.0f);
        last = y;
    }
}

TEST(RawDecoder, AsShotBalanceIsTheFilesNeutralAndColoursAreTrue) {
    QTemporaryDir dir;
    const auto d = RawDecoder::open(dng(dir, "a.dng"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width(), 600);
    EXPECT_EQ(d->height(), 400);
    // The synthetic file was shot in daylight (D65).
    EXPECT_NEAR(d->asShotTemperature(), 6504, 20);
    const auto image = d->render(plain(*d));
    ASSERT_TRUE(image);
    // Linear light, scene white at 0.9 of the sensor: every region comes back at 0.9 of the scene.
    for (const auto& [u, v] : {std::pair{topLeftU, topV}, {rightU, topV}, {topLeftU, bottomV}, {rightU, bottomV}, {0.9, 0.5}}) {
        auto c = colourAt(*image, u, v);
        for (float& x : c) x /= 0.9f;
        EXPECT_LT(relativeError(c, u, v), 0.03) << u << "," << v << ": " << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(RawDecoder, WhiteBalanceFollowsTemperature) {
    QTemporaryDir dir;
    const auto d = RawDecoder::open(dng(dir, "a.dng"));
    ASSERT_TRUE(d);
    RawSettings s = plain(*d);
    s.neutralTemperature = 3000; // balanced for tungsten: daylight greys turn blue
    const auto warm = colourAt(*d->render(s), 0.9, 0.5);
    EXPECT_GT(warm[2], warm[0] * 1.3f);
    s.neutralTemperature = 12000;
    const auto cool = colourAt(*d->render(s), 0.9, 0.5);
    EXPECT_GT(cool[0], cool[2] * 1.1f);
    s.neutralTemperature = d->asShotTemperature();
    s.neutralTint = 60; // a positive tint turns the picture magenta, a negative one green
    const auto magenta = colourAt(*d->render(s), 0.9, 0.5);
    EXPECT_LT(magenta[1], magenta[0] * 0.9f);
    EXPECT_LT(magenta[1], magenta[2] * 0.9f);
    s.neutralTint = -60;
    const auto green = colourAt(*d->render(s), 0.9, 0.5);
    EXPECT_GT(green[1], green[0] * 1.1f);
    EXPECT_GT(green[1], green[2] * 1.1f);
}

TEST(RawDecoder, ExposureDoublesLinearLightAndTheCurveLiftsMidtones) {
    QTemporaryDir dir;
    const auto d = RawDecoder::open(dng(dir, "a.dng"));
    ASSERT_TRUE(d);
    RawSettings s = plain(*d);
    const float base = colourAt(*d->render(s), 0.75, 0.5)[1];
    s.exposure = 1;
    EXPECT_NEAR(colourAt(*d->render(s), 0.75, 0.5)[1], 2 * base, base * 0.01);
    s.exposure = 0;
    s.boostAmount = 1;
    const float curved = colourAt(*d->render(s), 0.75, 0.5)[1];
    EXPECT_NEAR(curved, RawColor::boostCurve(base, 1), base * 0.01);
    EXPECT_GT(curved, base * 1.4f);
}

TEST(RawDecoder, OrientationIsApplied) {
    QTemporaryDir dir;
    for (int orientation : {3, 6, 8}) {
        DngOptions o;
        o.exif.orientation = orientation;
        const auto d = RawDecoder::open(dng(dir, QString("o%1.dng").arg(orientation), o));
        ASSERT_TRUE(d);
        const bool turned = orientation >= 5;
        EXPECT_EQ(d->width(), turned ? 400 : 600);
        for (double scale : {1.0, 0.25}) {
            const auto image = d->render(plain(*d, scale));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width(), int(std::lround((turned ? 400 : 600) * scale)));
            EXPECT_EQ(cornerRegions(*image), "red green blue grey") << orientation << " at " << scale;
        }
    }
}

TEST(RawDecoder, HalfSizeDecodesMatchTheFullDecode) {
    QTemporaryDir dir;
    const auto d = RawDecoder::open(dng(dir, "a.dng"));
    ASSERT_TRUE(d);
    const auto full = d->render(plain(*d, 1));
    const auto half = d->render(plain(*d, 0.5));
    const auto tenth = d->render(plain(*d, 0.1));
    ASSERT_TRUE(full && half && tenth);
    EXPECT_EQ(half->width(), 300);
    EXPECT_EQ(tenth->width(), 60);
    EXPECT_EQ(tenth->height(), 40);
    for (const auto& [u, v] : {std::pair{topLeftU, topV}, {rightU, bottomV}, {topLeftU, bottomV}}) {
        const auto a = colourAt(*full, u, v), b = colourAt(*half, u, v), c = colourAt(*tenth, u, v);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(a[i], b[i], 0.01f + a[i] * 0.02f);
            EXPECT_NEAR(a[i], c[i], 0.01f + a[i] * 0.02f);
        }
    }
}

// A part of a decode holds the same values as the same pixels of the whole decode, at its place; what lies
// off the picture is left out.
TEST(RawDecoder, APartIsThatPartOfTheWholeDecode) {
    QTemporaryDir dir;
    DngOptions o;
    o.exif.orientation = 6; // the part is of the upright picture, 400 x 600
    o.noise = 0.01;
    const auto d = RawDecoder::open(dng(dir, "part.dng", o));
    ASSERT_TRUE(d);
    struct Case {
        double scale;
        Extent part, kept; // kept: none when empty
    } cases[] = {
        {1, {37, 101, 150, 90}, {37, 101, 150, 90}},
        {1, {350, -20, 100, 60}, {350, 0, 50, 40}},   // over the top right corner
        {1, {0, 0, 400, 600}, {0, 0, 400, 600}},
        {0.5, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {1, {400, 0, 10, 10}, {}},                    // just past the right edge
        {1, {5, 5, 0, 10}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        SCOPED_TRACE(c.part.x);
        RawSettings s = d->defaults();
        s.scaleFactor = c.scale;
        s.exposure = 1.5;
        const auto whole = d->render(s);
        ASSERT_TRUE(whole);
        const auto part = d->render(s, c.part);
        if (c.kept.isEmpty()) {
            EXPECT_FALSE(part);
            continue;
        }
        ASSERT_TRUE(part);
        ASSERT_EQ(part->extent(), c.kept);
        bool same = true;
        for (int y = 0; y < c.kept.height; ++y)
            same = same && std::memcmp(part->row(y), whole->pixel(c.kept.x, c.kept.y + y),
                                       sizeof(float) * part->floatsPerRow()) == 0;
        EXPECT_TRUE(same);
    }
}

// A part asked for before any whole decode at that size is worked out alone (no whole demosaic), and
// still holds the same values as those pixels of the whole decode, with the detail controls reaching
// across its edges; a turned picture is made whole as before.
TEST(RawDecoder, APartAskedFirstIsWorkedOutAloneAndTheSame) {
    QTemporaryDir dir;
    struct Case {
        int orientation;
        Extent part;
        bool alone;
    } cases[] = {
        {1, {37, 101, 150, 90}, true},
        {1, {0, 0, 90, 70}, true},      // the top left corner
        {1, {500, 300, 200, 200}, true}, // over the bottom right corner
        {1, {270, 150, 64, 40}, true},
        {6, {37, 101, 150, 90}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        SCOPED_TRACE(c.part.x);
        DngOptions o;
        o.exif.orientation = c.orientation;
        o.noise = 0.01;
        const QString path = dng(dir, QString("first%1-%2.dng").arg(c.orientation).arg(c.part.x), o);
        const auto d = RawDecoder::open(path);
        ASSERT_TRUE(d);
        RawSettings s = d->defaults();
        s.scaleFactor = 1;
        s.luminanceNoiseReductionAmount = 0.6f;
        s.colorNoiseReductionAmount = 0.5f;
        s.sharpnessAmount = 0.8f;
        const int before = d->demosaicCount();
        const auto part = d->render(s, c.part);
        ASSERT_TRUE(part);
        EXPECT_EQ(d->demosaicCount() == before, c.alone);
        const auto whole = RawDecoder::open(path)->render(s);
        ASSERT_TRUE(whole);
        const Extent kept = part->extent();
        ASSERT_FALSE(kept.isEmpty());
        bool same = true;
        for (int y = 0; y < kept.height; ++y)
            same = same && std::memcmp(part->row(y), whole->pixel(kept.x, kept.y + y),
                                       sizeof(float) * part->floatsPerRow()) == 0;
        EXPECT_TRUE(same);
    }
}

// The full-size decode is our own demosaic: right for every phase of the sensor's pattern (a wrong
// phase swaps or mixes colours), in agreement with LibRaw's half-size decode.
TEST(RawDecoder, FullSizeDecodesAreRightForEveryPatternPhase) {
    QTemporaryDir dir;
    for (const std::array<std::uint8_t, 4>& pattern : {std::array<std::uint8_t, 4>{0, 1, 1, 2}, {2, 1, 1, 0}, {1, 0, 2, 1}, {1, 2, 0, 1}}) {
        DngOptions o;
        o.cfaPattern = pattern;
        const QString name = QString("p%1%2%3%4.dng").arg(pattern[0]).arg(pattern[1]).arg(pattern[2]).arg(pattern[3]);
        const auto d = RawDecoder::open(dng(dir, name, o));
        ASSERT_TRUE(d) << name.toStdString();
        const auto full = d->render(plain(*d, 1));
        const auto half = d->render(plain(*d, 0.5));
        ASSERT_TRUE(full && half);
        for (const auto& [u, v] : {std::pair{topLeftU, topV}, {rightU, topV}, {topLeftU, bottomV}, {rightU, bottomV}}) {
            const auto a = colourAt(*full, u, v), b = colourAt(*half, u, v);
            // Scene white reaches 0.9 of the sensor's white.
            const std::array<float, 3> scene{a[0] / 0.9f, a[1] / 0.9f, a[2] / 0.9f};
            EXPECT_LT(relativeError(scene, u, v), 0.03) << name.toStdString() << " " << u << "," << v;
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 0.01f + a[i] * 0.02f) << name.toStdString();
        }
    }
}

// A photograph of fine detail, saturated colour and edges at every angle comes back close to the scene
// at full size, the same bytes whatever the number of threads.
TEST(RawDecoder, FullSizeDecodesKeepFineDetail) {
    QTemporaryDir dir;
    DngOptions o;
    o.width = 480;
    o.height = 320;
    o.scene = demosaicScene(o.width, o.height);
    const auto d = RawDecoder::open(dng(dir, "detail.dng", o));
    ASSERT_TRUE(d);
    const auto many = d->render(plain(*d, 1));
    ASSERT_TRUE(many);
    // Scene white reaches 0.9 of the sensor's white.
    Image truth = o.scene;
    float* t = truth.mutableData();
    for (std::size_t i = 0; i < truth.floatCount(); ++i)
        if (i % 4 != 3) t[i] *= 0.9f;
    const auto score = scoreDemosaic(*many, truth, 4);
    EXPECT_GT(score.psnr, 33) << score.psnr;
    EXPECT_LT(score.zipper, 10) << score.zipper;

    const auto other = RawDecoder::open(dir.filePath("detail.dng"));
    std::optional<Image> one;
    tbb::task_arena(1).execute([&] { one = other->render(plain(*other, 1)); });
    ASSERT_TRUE(one);
    ASSERT_EQ(one->extent(), many->extent());
    EXPECT_EQ(std::memcmp(one->data(), many->data(), many->floatCount() * sizeof(float)), 0);
}

TEST(RawDecoder, NewBalanceOrExposureNeverDemosaicsAgain) {
    QTemporaryDir dir;
    const auto d = RawDecoder::open(dng(dir, "a.dng"));
    ASSERT_TRUE(d);
    RawSettings s = d->defaults();
    s.scaleFactor = 0.3;
    ASSERT_TRUE(d->render(s));
    const int decodes = d->demosaicCount();
    for (double t : {3000.0, 5000.0, 9000.0}) {
        s.neutralTemperature = t;
        s.exposure += 0.5;
        s.neutralTint += 5;
        ASSERT_TRUE(d->render(s));
    }
    s.scaleFactor = 0.45; // another size within the half-size decode
    ASSERT_TRUE(d->render(s));
    EXPECT_EQ(d->demosaicCount(), decodes);
    s.scaleFactor = 1;
    const auto full = d->render(s);
    ASSERT_TRUE(full);
    EXPECT_EQ(d->demosaicCount(), decodes + 1);
    s.exposure -= 1; // full size too keeps its developed image, so the new exposure is one pass
    const auto darker = d->render(s);
    ASSERT_TRUE(darker);
    EXPECT_EQ(d->demosaicCount(), decodes + 1);
    EXPECT_LT(darker->pixel(10, 10)[1], full->pixel(10, 10)[1]);
}

TEST(RawDecoder, NoiseReductionSmoothsNoiseAndSharpeningAddsContrast) {
    QTemporaryDir dir;
    DngOptions o;
    o.noise = 0.01;
    const auto d = RawDecoder::open(dng(dir, "noisy.dng", o));
    ASSERT_TRUE(d);
    const auto spread = [](const Image& img) {
        // Standard deviation of green over a flat patch (bottom right, light grey).
        double sum = 0, square = 0;
        int n = 0;
        for (int y = int(img.height() * 0.7); y < int(img.height() * 0.9); ++y)
            for (int x = int(img.width() * 0.6); x < int(img.width() * 0.9); ++x) {
                const double g = img.pixel(x, y)[1];
                sum += g;
                square += g * g;
                ++n;
            }
        return std::sqrt(std::max(0.0, square / n - (sum / n) * (sum / n)));
    };
    RawSettings s = plain(*d);
    const double noisy = spread(*d->render(s));
    s.luminanceNoiseReductionAmount = 1;
    s.colorNoiseReductionAmount = 1;
    s.detailAmount = 0;
    const double smoothed = spread(*d->render(s));
    EXPECT_LT(smoothed, noisy * 0.6);
    s = plain(*d);
    s.sharpnessAmount = 1;
    EXPECT_GT(spread(*d->render(s)), noisy * 1.2);
}

TEST(RawDecoder, LensCorrectionsOfTheFileAreApplied) {
    QTemporaryDir dir;
    DngOptions o;
    o.lensVignette = 0.8;
    o.lensDistortion = -0.08;
    const auto d = RawDecoder::open(dng(dir, "lens.dng", o));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isLensCorrectionSupported());
    RawSettings s = plain(*d);
    const auto corrected = d->render(s);
    s.lensCorrectionEnabled = false;
    const auto raw = d->render(s);
    ASSERT_TRUE(corrected && raw);
    // The light grey near the corner: darkened by the lens, restored by the correction.
    const auto fixedCorner = colourAt(*corrected, 0.93, 0.9), rawCorner = colourAt(*raw, 0.93, 0.9);
    EXPECT_NEAR(fixedCorner[1], 0.45f * 0.9f, 0.03f);
    EXPECT_LT(rawCorner[1], fixedCorner[1] * 0.8f);
    // The region boundary at half width stays put at the centre row's colours; the corrected picture
    // shows the scene's corners where the scene has them.
    EXPECT_EQ(cornerRegions(*corrected), "red green blue grey");

    const auto plainFile = RawDecoder::open(dng(dir, "plain.dng"));
    ASSERT_TRUE(plainFile);
    EXPECT_FALSE(plainFile->isLensCorrectionSupported());
}

TEST(RawDecoder, DecodesSideBySideGiveWhatEachGivesAlone) {
    // Detail settings that differ, and lens corrections on and off, at one size: what one decode prepares
    // for the detail controls serves the others only where it is theirs too.
    QTemporaryDir dir;
    DngOptions o;
    o.noise = 0.01;
    o.lensVignette = 0.8;
    o.lensDistortion = -0.08;
    const QString path = dng(dir, "side.dng", o);
    const auto alone = RawDecoder::open(path);
    ASSERT_TRUE(alone);
    std::vector<RawSettings> settings(3, plain(*alone, 0.3));
    settings[1].sharpnessAmount = 1;
    settings[1].luminanceNoiseReductionAmount = 0.5;
    settings[2].lensCorrectionEnabled = false;
    std::vector<Image> expected;
    for (const RawSettings& s : settings) {
        const auto image = RawDecoder::open(path)->render(s);
        ASSERT_TRUE(image);
        expected.push_back(*image);
    }
    for (int round = 0; round < 3; ++round) {
        const auto d = RawDecoder::open(path);
        ASSERT_TRUE(d);
        std::vector<std::optional<Image>> got(settings.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < settings.size(); ++i)
            threads.emplace_back([&, i] { got[i] = d->render(settings[i]); });
        for (std::thread& t : threads) t.join();
        for (std::size_t i = 0; i < settings.size(); ++i) {
            ASSERT_TRUE(got[i]) << i;
            ASSERT_EQ(got[i]->extent(), expected[i].extent()) << i;
            EXPECT_EQ(std::memcmp(got[i]->data(), expected[i].data(), expected[i].floatCount() * sizeof(float)), 0)
                << "settings " << i << ", round " << round;
        }
    }
}

TEST(RawDecoder, BrokenFilesDoNotOpen) {
    QTemporaryDir dir;
    const QString good = dng(dir, "good.dng");
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    };
    // Sensor data cut short behind intact directories, a file cut in half, garbage, an empty file and a
    // missing one.
    DngOptions cut;
    cut.keepData = 0.6;
    EXPECT_FALSE(RawDecoder::open(dng(dir, "cut.dng", cut)));
    EXPECT_FALSE(RawDecoder::open(write("short.dng", bytes.left(bytes.size() / 2))));
    EXPECT_FALSE(RawDecoder::open(write("empty.dng", {})));
    EXPECT_FALSE(RawDecoder::open(write("noise.dng", QByteArray(100000, '\x5a'))));
    EXPECT_FALSE(RawDecoder::open(dir.filePath("missing.dng")));
    QByteArray black = bytes;
    // Zero the sensor data (it starts right after the 8-byte header).
    black.replace(8, 600 * 400 * 2, QByteArray(600 * 400 * 2, '\0'));
    EXPECT_FALSE(RawDecoder::open(write("black.dng", black)));

    // The look without reading the data tells every cut, empty, garbage or missing file, and passes the
    // good one (the black file it cannot tell).
    EXPECT_TRUE(RawFile::dataLooksReadable(good));
    for (const char* name : {"cut.dng", "short.dng", "empty.dng", "noise.dng", "missing.dng"})
        EXPECT_FALSE(RawFile::dataLooksReadable(dir.filePath(name))) << name;
}

TEST(RawFile, TellsAKnownCamerasBrokenFileFromAnUnknownCamera) {
    const struct {
        const char* make;
        const char* model;
        bool known;
    } cameras[] = {
        {"SONY", "ILCE-7M3", true},
        {"Canon", "Canon EOS 5D Mark III", true},
        {"Leica Camera AG", "LEICA M10", true},
        {"NIKON CORPORATION", "NIKON D850", true},
        {"Acme", "Imaginary One", false},
        {"SONY", "", false},
        {"", "ILCE-7M3", false},
    };
    for (const auto& c : cameras) EXPECT_EQ(RawFile::isKnownCamera(c.make, c.model), c.known) << c.make << " " << c.model;

    // The file's own directories: a known camera's directories alone (no preview, no sensor data), an
    // unknown camera's file cut short, and its whole file (which the RAW decoder reads).
    QTemporaryDir dir;
    const auto cameraFile = [&](const char* name, const char* make, const char* model, int preview, qint64 drop) {
        DngOptions o;
        o.dngTags = false;
        o.dataLast = true;
        o.previewLongSide = preview;
        o.exif.make = make;
        o.exif.model = model;
        const QString path = dng(dir, name, o);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.resize(file.size() - drop));
        return path;
    };
    const qint64 sensorData = 600 * 400 * 2;
    const struct {
        QString path;
        bool damaged;
    } files[] = {
        {cameraFile("header.arw", "SONY", "ILCE-7M3", 0, sensorData), true},
        {cameraFile("cut.arw", "SONY", "ZV-E10", 200, sensorData / 2), true},
        {cameraFile("cut.raw", "Acme", "Imaginary One", 200, sensorData / 2), true},
        {cameraFile("whole.raw", "Acme", "Imaginary One", 200, 0), false},
    };
    for (const auto& f : files) {
        EXPECT_EQ(RawFile::looksDamaged(f.path), f.damaged) << f.path.toStdString();
        bool damaged = false;
        if (!RawDecoder::open(f.path, &damaged)) EXPECT_EQ(damaged, f.damaged) << f.path.toStdString();
        else EXPECT_FALSE(f.damaged) << f.path.toStdString();
    }
    QFile text(dir.filePath("text.arw"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(5000, 'a'));
    text.close();
    EXPECT_FALSE(RawFile::looksDamaged(text.fileName()));
    EXPECT_FALSE(RawFile::looksDamaged(dir.filePath("missing.arw")));
}
