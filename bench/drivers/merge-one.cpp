// Benchmark driver for the merges and the print render, on fixtures made by code:
//   merge-one make <folder>    writes a 3 x 24 MP DNG bracket (-2, 0, +2 EV, a few pixels apart) with
//                              16-bit TIFF copies of its decoded frames, and 5 x 24 MP panorama frames
//                              (16-bit TIFFs, about 35 % overlap) cut from one scene
//   merge-one hdr <folder>     merges the bracket into an HDR TIFF
//   merge-one pano <folder>    stitches the frames into a panorama TIFF
//   merge-one print <folder>   renders the bracket's middle frame as printing does (6000 px, 8-bit sRGB)
// Each timed command prints its wall time in seconds; peak memory is left to the caller (time -v).
#include "analysis/RenderServices.h"
#include "fixtures/MergeScenes.h"
#include "imageio/TiffCodec.h"
#include "imaging/Warp.h"
#include "merge/HDRMerge.h"
#include "merge/MergeFrames.h"
#include "merge/MergeOutput.h"
#include "merge/PanoramaMerge.h"
#include "imageio/ColorProfile.h"
#include "recipe/EditRecipe.h"
#include "render/LanczosScale.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace lumivale;

namespace {

constexpr int width = 6000, height = 4000;

QStringList bracket(const QDir& dir) {
    return {dir.filePath("bracket_m2.dng"), dir.filePath("bracket_0.dng"), dir.filePath("bracket_p2.dng")};
}

QStringList frames(const QDir& dir) {
    QStringList list;
    for (int i = 0; i < 5; ++i) list.append(dir.filePath(QStringLiteral("pano_%1.tif").arg(i)));
    return list;
}

bool writeTIFF16(const Image& image, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return TiffCodec::write(file.handle(), image, TiffCodec::WriteOptions{});
}

bool make(const QDir& dir) {
    {
        const Image scene = fixtures::texturedScenePart({0, 0, width + 40, height + 40}, height + 40, 5);
        const QStringList paths = bracket(dir);
        const std::vector<fixtures::BracketFrame> bracketFrames = {
            {paths[0], 20, 20, -2}, {paths[1], 23, 18, 0}, {paths[2], 17, 22, 2}};
        if (!fixtures::writeBracket(scene, bracketFrames, width, height)) return false;
    }
    // The same frames as 16-bit TIFFs, decoded as the merge decodes them, for the peer tools.
    for (const QString& path : bracket(dir)) {
        const auto source = PhotoSource::open(path);
        const auto image = source ? source->image(EditRecipe(), 1) : std::nullopt;
        if (!image || !writeTIFF16(*image, QString(path).replace(".dng", ".tif"))) return false;
    }
    const int step = 3900; // 35 % overlap
    const int sceneHeight = height + 200;
    const QStringList panoFrames = frames(dir);
    for (int i = 0; i < 5; ++i) {
        const Image frame = fixtures::texturedScenePart({i * step, 60 + (i % 2) * 40, width, height}, sceneHeight, 9);
        if (!writeTIFF16(frame, panoFrames[i])) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    lumivale::RenderServices::install();
    const QStringList args = app.arguments();
    QTextStream out(stdout), err(stderr);
    if (args.size() != 3) {
        err << "usage: merge-one make|hdr|pano|print <folder>\n";
        return 2;
    }
    const QDir dir(args[2]);
    QElapsedTimer timer;
    timer.start();
    try {
        if (args[1] == "make") {
            if (!QDir().mkpath(dir.path()) || !make(dir)) {
                err << "the fixtures could not be written\n";
                return 1;
            }
        } else if (args[1] == "hdr") {
            const auto result = Merge::mergeHDR(bracket(dir));
            QFile::remove(result.path);
        } else if (args[1] == "hdr-steps") {
            // The same merge step by step, for the split of its time.
            QElapsedTimer step;
            step.start();
            const auto lap = [&](const char* name) {
                out << name << " " << step.nsecsElapsed() / 1e9 << " s\n";
                out.flush();
                step.restart();
            };
            auto loaded = Merge::loadOriginals(bracket(dir));
            lap("decode");
            std::vector<QVariantMap> properties;
            std::vector<Image> images;
            for (const auto& f : loaded) {
                properties.push_back(f.properties);
                images.push_back(f.image);
            }
            const auto levels = Merge::chooseLevels(properties, images);
            images.clear();
            lap("levels");
            std::vector<Merge::ExposedFrame> exposed;
            for (std::size_t i = 0; i < loaded.size(); ++i) exposed.push_back({std::move(loaded[i].image), levels[i]});
            loaded.clear();
            const auto fused = Merge::fuse(std::move(exposed), true);
            lap("fuse");
            {
                QFile plain(dir.filePath("steps-plain.tif"));
                TiffCodec::WriteOptions options;
                options.space = ColorProfile::OutputSpace::displayP3;
                options.alpha = true;
                if (plain.open(QIODevice::WriteOnly | QIODevice::Truncate)) TiffCodec::write(plain.handle(), fused.image, options);
                plain.remove();
            }
            lap("encode (no flush to disk)");
            const QString written = Merge::writeTIFF(fused.image, properties[1], dir.filePath("steps-HDR.tif"));
            lap("write");
            QFile::remove(written);
        } else if (args[1] == "pano") {
            const QString written = Merge::mergePanorama(frames(dir));
            const auto info = TiffCodec::readInfo(written);
            if (info) out << "panorama " << info->width << " x " << info->height << "\n";
            QFile::remove(written);
        } else if (args[1] == "print") {
            const auto source = PhotoSource::open(bracket(dir)[1]);
            if (!source) return 1;
            EditRecipe recipe;
            source->prepareAIMasks(recipe);
            const auto image = Renderer::render(*source, recipe, GeometryMode::final, std::nullopt, 1.0);
            if (!image) return 1;
            const Image scaled = Renderer::lanczosScale(*image, 6000);
            std::vector<std::uint8_t> bytes(scaled.pixelCount() * 3);
            ColorProfile::toSrgb8(scaled, 0, scaled.height(), bytes.data());
        } else {
            err << "unknown command " << args[1] << "\n";
            return 2;
        }
    } catch (const std::exception& e) {
        err << "failed: " << e.what() << "\n";
        return 1;
    }
    out << args[1] << " seconds " << timer.nsecsElapsed() / 1e9 << "\n";
    return 0;
}
