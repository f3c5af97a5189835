// Decoding speed: thumbnails of a 20-megapixel JPEG (against vipsthumbnail on the same file) and the
// RAW path on a 24-megapixel synthetic DNG (open, half- and full-size decodes against dcraw_emu's, and
// re-rendering with a new white balance or exposure, which must not demosaic again).
#include "fixtures/FixtureImages.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/RawDecoder.h"
#include "recipe/EditRecipe.h"
#include "render/PhotoSource.h"
#include "render/Thumbnailer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace lumivale;

namespace {

struct Files {
    QTemporaryDir dir;
    QString jpeg, dng;
    double dngWriteSeconds = 0;
    Files() {
        jpeg = dir.filePath("large-20mp.jpg");
        dng = dir.filePath("large-24mp.dng");
        fixtures::ExifFields exif;
        exif.iso = 800;
        exif.orientation = 1;
        fixtures::writeJPEG(jpeg, 5472, 3648, exif, {}, 90, 0.04);
        fixtures::DngOptions o;
        o.width = 6000;
        o.height = 4000;
        o.noise = 0.004;
        o.previewLongSide = 1024;
        o.exif.iso = 800;
        QElapsedTimer timer;
        timer.start();
        fixtures::writeDNG(dng, o);
        dngWriteSeconds = timer.nsecsElapsed() / 1e9;
    }
};

Files& files() {
    static Files f;
    return f;
}

void ThumbnailOf20MPJpeg(benchmark::State& state) {
    const QString path = files().jpeg;
    for (auto _ : state) {
        auto image = Thumbnailer::downsampledImage(path, 480, false);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(ThumbnailOf20MPJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole job vipsthumbnail does: read, shrink to 480 and write a JPEG.
void ThumbnailFileOf20MPJpeg(benchmark::State& state) {
    const QString path = files().jpeg, out = files().dir.filePath("thumb-ours.jpg");
    for (auto _ : state) {
        auto image = Thumbnailer::downsampledImage(path, 480, false);
        if (image) Thumbnailer::writeJPEG(*image, out, 0.8);
    }
}
BENCHMARK(ThumbnailFileOf20MPJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void VipsThumbnailOf20MPJpeg(benchmark::State& state) {
    const QString vips = QStandardPaths::findExecutable("vipsthumbnail");
    if (vips.isEmpty()) {
        state.SkipWithError("vipsthumbnail is not installed");
        return;
    }
    const QString out = files().dir.filePath("thumb-vips.jpg");
    for (auto _ : state) {
        QProcess::execute(vips, {files().jpeg, "-s", "480", "-o", out + "[Q=80]"});
    }
}
BENCHMARK(VipsThumbnailOf20MPJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void Write24MPDng(benchmark::State& state) {
    const QString out = files().dir.filePath("again.dng");
    fixtures::DngOptions o;
    o.width = 6000;
    o.height = 4000;
    o.noise = 0.004;
    for (auto _ : state) fixtures::writeDNG(out, o);
    state.counters["first_write_s"] = files().dngWriteSeconds;
}
BENCHMARK(Write24MPDng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void Open24MPRaw(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RawDecoder::open(files().dng));
}
BENCHMARK(Open24MPRaw)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh decoder each time: open, unpack, demosaic at the size class, develop.
void Decode24MPRaw(benchmark::State& state) {
    const double scale = state.range(0) / 100.0;
    for (auto _ : state) {
        const auto decoder = RawDecoder::open(files().dng);
        RawSettings s = decoder->defaults();
        s.scaleFactor = scale;
        benchmark::DoNotOptimize(decoder->render(s));
    }
}
BENCHMARK(Decode24MPRaw)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The floor for the full-size decode above: LibRaw's own dcraw_emu (its AHD demosaic) decoding the same
// file to a 16-bit TIFF.
void DcrawEmuDecode24MPRaw(benchmark::State& state) {
    const QString program = QStandardPaths::findExecutable("dcraw_emu");
    if (program.isEmpty()) {
        state.SkipWithError("dcraw_emu is not installed");
        return;
    }
    const QString out = files().dir.filePath("dcraw.tiff");
    for (auto _ : state) QProcess::execute(program, {"-T", "-Z", out, files().dng});
}
BENCHMARK(DcrawEmuDecode24MPRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A slider move on an open photo: new temperature, tint and exposure at the same preview scale.
void NewWhiteBalanceOn24MPRaw(benchmark::State& state) {
    const double scale = state.range(0) / 100.0;
    const auto decoder = RawDecoder::open(files().dng);
    RawSettings s = decoder->defaults();
    s.scaleFactor = scale;
    decoder->render(s);
    const int before = decoder->demosaicCount();
    int step = 0;
    for (auto _ : state) {
        s.neutralTemperature = 3000 + 100 * (step % 60);
        s.neutralTint = (step % 20) - 10;
        s.exposure = 0.01 * (step % 100);
        ++step;
        benchmark::DoNotOptimize(decoder->render(s));
    }
    state.counters["demosaics"] = decoder->demosaicCount() - before;
}
BENCHMARK(NewWhiteBalanceOn24MPRaw)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through the photo source with a recipe, as the edit screen asks for it.
void PreviewSliderOn24MPRawSource(benchmark::State& state) {
    const auto source = PhotoSource::open(files().dng);
    EditRecipe recipe;
    source->image(recipe, 0.25);
    const int before = source->rawFilter()->demosaicCount();
    int step = 0;
    for (auto _ : state) {
        recipe.whiteBalance.temperature = (step % 40) - 20;
        recipe.tone.exposure = 0.02 * (step % 50);
        ++step;
        benchmark::DoNotOptimize(source->image(recipe, 0.25));
    }
    state.counters["demosaics"] = source->rawFilter()->demosaicCount() - before;
}
BENCHMARK(PreviewSliderOn24MPRawSource)->Unit(benchmark::kMillisecond)->UseRealTime();

void ThumbnailOf24MPRaw(benchmark::State& state) {
    const bool always = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(Thumbnailer::downsampledImage(files().dng, 480, always));
}
BENCHMARK(ThumbnailOf24MPRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
