/*
 * Turns a photo and its edit recipe into a finished file on disk. Both entry points share
 * renderPhoto, which yields the pixels and their metadata, and encode, which hands them to the
 * codec of the chosen format through an AtomicFile. They differ in naming: exportPhoto refuses the
 * original and then commits onto a given path, while exportToFolder searches for a free name and
 * claims it without replacing. Both ways rest on the path comparisons further down. Failures and
 * stops travel as exceptions, and a stop is asked for only while renderPhoto runs, before a
 * temporary file is opened.
 */
#include "export/Exporter.h"

#include "export/ExportNaming.h"
#include "imageio/HeifCodec.h"
#include "imageio/JpegCodec.h"
#include "imageio/MetadataEncoder.h"
#include "imageio/PngCodec.h"
#include "imageio/TiffCodec.h"
#include "imaging/Resample.h"
#include "imaging/Sharpen.h"
#include "imaging/Warp.h"
#include "render/GeometryStage.h"
#include "render/PhotoSource.h"
#include "render/Renderer.h"
#include "support/AtomicFile.h"
#include "support/BaseName.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <sys/stat.h>

namespace lumivale::Exporter {

namespace {

// The x265 speed preset of HEIC exports: measured on a 24 MP render, "ultrafast" encodes in half the time
// of every slower preset, whose times differ little, for a file about a tenth smaller at the same quality.
constexpr const char* heicPreset = "ultrafast";

// For comparing only, not for opening files: "É" stored as one code point or as E plus an accent
// gives the same text, and so do "A.JPG" and "a.jpg".
QString comparable(const QString& path) {
    return path.normalized(QString::NormalizationForm_C).toLower();
}

// Works on the text of the path, so the file need not exist: "/a/b/../c.jpg" becomes "/a/c.jpg".
// Symbolic links stay unresolved; sameFile leaves those to the identity check.
QString standardized(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString parentOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

// lstat looks at a link itself, so a symbolic link whose target is gone still counts as taken.
// With stat such a name would look free.
bool nameTaken(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Times the steps; a stop asked for is seen at the end of each.
class StepClock {
public:
    StepClock(StepTimes* times, const StopCheck& stopped) : times_(times), stopped_(stopped) { timer_.start(); }
    void noteSavedPicture() {
        if (times_) times_->fromSavedPicture = true;
    }
    // Time is added, not assigned, so one StepTimes passed to several exports collects their sums.
    // It is booked before the stop check, so a stopped export still shows the step it completed.
    // An empty StopCheck never stops.
    void lap(double StepTimes::*step) {
        if (times_) times_->*step += timer_.nsecsElapsed() / 1e9;
        timer_.restart();
        if (stopped_ && stopped_()) throw ExportStopped();
    }
    // The last step: the file is written, so a stop no longer undoes it.
    void finish(double StepTimes::*step) {
        if (times_) times_->*step += timer_.nsecsElapsed() / 1e9;
    }

private:
    StepTimes* times_;
    // Held by reference, so the callable must outlive the clock; both entry points keep the clock
    // local to the call that received it.
    const StopCheck& stopped_;
    QElapsedTimer timer_;
};

// Steps 1 to 7: the finished picture and the metadata it is to carry.
struct Rendered {
    Image image;
    QVariantMap properties;
};

// The order matters: sharpening and watermark come after the resize, so they work on the pixels of
// the final size and are not resampled afterwards.
Rendered renderPhoto(const QString& source, const EditRecipe& recipe, const ExportSettings& settings,
                     StepClock& clock) {
    auto photo = PhotoSource::open(source);
    if (!photo) throw ExportError(ExportError::Case::cannotOpen);
    if (photo->rawUnsupported()) clock.noteSavedPicture();
    // Done before the render and inside the open step, so the time masks take is counted there.
    photo->prepareAIMasks(recipe);
    clock.lap(&StepTimes::open);
    auto rendered = Renderer::render(*photo, recipe, GeometryMode::final, std::nullopt, 1.0);
    if (!rendered || rendered->isEmpty()) throw ExportError(ExportError::Case::renderFailed);
    Image image = std::move(*rendered);
    clock.lap(&StepTimes::render);
    if (const auto resize = settings.effectiveResize()) {
        const QSizeF target = ExportResize::targetSize(resize, image.width(), image.height());
        image = downscale(image, target.width(), target.height());
    }
    clock.lap(&StepTimes::resize);
    if (settings.sharpening != OutputSharpening::off) {
        // Anything that is neither off nor standard gets the high strength, so a new enumeration
        // case would land there too.
        const double sharpness = settings.sharpening == OutputSharpening::standard ? 0.35f : 0.7f;
        const Image sharpened = imaging::sharpenLuminance(image, 0.9f, sharpness);
        // An empty result keeps the unsharpened picture instead of failing the export.
        if (!sharpened.isEmpty()) image = sharpened;
    }
    clock.lap(&StepTimes::sharpen);
    image = addWatermark(image, settings);
    clock.lap(&StepTimes::watermark);
    // Resolution is stamped after the policy has filtered the metadata, so it reaches the file
    // even when the policy is none. This runs after the last lap, so its time counts as encoding.
    QVariantMap properties = stampResolution(outputProperties(photo->properties(), settings.metadata),
                                             settings.resolution);
    return {std::move(image), std::move(properties)};
}

// Encodes the picture into the open temporary file; throws the writer's reason.
void encode(const Rendered& r, const ExportSettings& settings, AtomicFile& file) {
    const ColorProfile::OutputSpace space =
        settings.wideColor ? ColorProfile::OutputSpace::displayP3 : ColorProfile::OutputSpace::srgb;
    // NaN takes the lower bound; otherwise 0 becomes 0.05, 0.9 stays and 1.5 becomes 1.
    const double quality = std::isnan(settings.quality) ? 0.05 : std::min(1.0, std::max(0.05, settings.quality));
    // Gives 0 when the settings ask for no resolution: outputProperties does not carry over a
    // "DPIWidth" of the original, so only stampResolution can have set it.
    const double dpi = r.properties.value("DPIWidth").toDouble();
    QString reason;
    bool ok = false;
    switch (settings.format) {
    case ExportFormat::jpeg: {
        JpegCodec::WriteOptions options;
        options.quality = quality;
        options.space = space;
        options.exif = MetadataEncoder::exifBlock(r.properties);
        options.photoshopIptc = MetadataEncoder::photoshopIptc(r.properties);
        options.dotsPerInch = dpi;
        ok = JpegCodec::write(file.stream(), r.image, options, &reason);
        break;
    }
    case ExportFormat::heic: {
        HeifCodec::ExportOptions options;
        // Rounded, because a product such as 0.29 * 100 falls just below 29 in floating point and
        // would be cut to 28. The range is 5 to 100.
        options.quality = int(std::lround(quality * 100));
        options.space = space;
        options.exif = MetadataEncoder::exifBlock(r.properties);
        // Exiv2 cannot write IPTC into HEIF: the kept records travel as XMP.
        options.xmp = MetadataEncoder::iptcAsXmp(r.properties);
        options.preset = heicPreset;
        // The whole file is built in memory first, which separates two failures: no bytes leaves
        // the encoder's reason in place, while a short write gets the text set below.
        const QByteArray bytes = HeifCodec::encode(r.image, options, &reason);
        ok = !bytes.isEmpty() && std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file.stream()) ==
                                     std::size_t(bytes.size());
        if (!bytes.isEmpty() && !ok) reason = QStringLiteral("The HEIC file couldn't be written.");
        break;
    }
    case ExportFormat::tiff: {
        // The TIFF writer uses the descriptor and bypasses the stream's buffer, so anything still
        // buffered has to go out first or it could land in the middle of the TIFF data.
        std::fflush(file.stream());
        TiffCodec::WriteOptions options;
        options.space = space;
        options.properties = r.properties;
        options.dotsPerInch = dpi;
        ok = TiffCodec::write(file.descriptor(), r.image, options, &reason);
        break;
    }
    case ExportFormat::png:
    case ExportFormat::png16: {
        PngCodec::WriteOptions options;
        options.bitDepth = settings.format == ExportFormat::png16 ? 16 : 8;
        options.space = space;
        options.exif = MetadataEncoder::exifBlock(r.properties);
        options.dotsPerInch = dpi;
        ok = PngCodec::write(file.stream(), r.image, options, &reason);
        break;
    }
    }
    if (!ok) throw ExportWriteError(reason.isEmpty() ? QStringLiteral("The file couldn't be written.") : reason);
}

// Must succeed before encode runs, which uses the stream and descriptor without checking them.
void openTemporary(AtomicFile& file) {
    QString reason;
    if (!file.open(&reason)) throw ExportWriteError(reason);
    // The encoders write through the stream.
    if (!file.stream()) throw ExportWriteError(QStringLiteral("The file couldn't be written."));
}

} // namespace

void exportPhoto(const QString& source, const EditRecipe& recipe, const ExportSettings& settings,
                 const QString& destination, StepTimes* times, const StopCheck& stopped) {
    // Checked first, so a refused destination costs no rendering.
    if (isOriginal(destination, source)) throw ExportError(ExportError::Case::wouldOverwriteOriginal);
    StepClock clock(times, stopped);
    // Rendering ends before the temporary file is opened, so a stop or a render failure has
    // nothing on disk to undo.
    const Rendered rendered = renderPhoto(source, recipe, settings, clock);
    AtomicFile file(destination);
    openTemporary(file);
    encode(rendered, settings, file);
    QString reason;
    if (!file.commit(&reason)) throw ExportWriteError(reason);
    clock.finish(&StepTimes::encode);
}

QString exportToFolder(const QString& source, const EditRecipe& recipe, const ExportSettings& settings,
                       const QString& name, const QString& folder, StepTimes* times, const StopCheck& stopped) {
    StepClock clock(times, stopped);
    const Rendered rendered = renderPhoto(source, recipe, settings, clock);
    // This name is provisional; the loop below picks the final one once the file is complete.
    AtomicFile file(destinationURL(name, source, folder, settings.format));
    openTemporary(file);
    encode(rendered, settings, file);
    // The name is checked now and claimed without replacing: a writer that took it meanwhile keeps it.
    for (;;) {
        // Searched afresh on each round. Done ends the loop and failed throws; the remaining
        // result goes round again, and the search then passes over a name taken meanwhile. No
        // separate check for the original is needed, since destinationURL skips it.
        const QString candidate = destinationURL(name, source, folder, settings.format);
        QString reason;
        const AtomicFile::Result result = file.commitNew(candidate, &reason);
        if (result == AtomicFile::Result::done) break;
        if (result == AtomicFile::Result::failed) throw ExportWriteError(reason);
    }
    clock.finish(&StepTimes::encode);
    return file.path();
}

QString destinationURL(const QString& name, const QString& source, const QString& folder, ExportFormat format) {
    QString base = cleanBaseName(name);
    if (base.isEmpty()) base = ExportNaming::lastResortName;
    const QString extension = QStringLiteral(".") + ExportFormats::fileExtension(format);
    const QDir dir(folder);
    QString candidate = dir.filePath(base + extension);
    // The bare name counts as the first, so numbering starts at 2. The isOriginal test adds to
    // nameTaken: for a source "A.JPG" on a case-sensitive volume, "a.jpg" may be free and is still
    // passed over.
    for (int n = 2; nameTaken(candidate) || isOriginal(candidate, source); ++n)
        candidate = dir.filePath(ExportNaming::numbered(base, n) + extension);
    return candidate;
}

// Predicts the size from the recipe's geometry and the settings alone, without opening or
// rendering the photo.
QSizeF outputSize(int width, int height, const EditRecipe& recipe, const ExportSettings& settings) {
    if (width < 1 || height < 1) return {0, 0};
    const QSizeF frame = Renderer::outputSize(recipe.geometry, width, height);
    // Holds a crop side within 0.02 to 1. The negated comparison also sends NaN to 0.02.
    const auto held = [](double v) { return !(v > 0.02) ? 0.02 : std::min(1.0, v); };
    // Whole pixels, at least one: a 6000 wide frame with a crop of 0.5 gives 3000, and a 30 wide
    // frame at 0.02 gives 0.6, floored to 0 and raised to 1.
    const double w = std::max(1.0, std::floor(frame.width() * held(recipe.geometry.crop.width)));
    const double h = std::max(1.0, std::floor(frame.height() * held(recipe.geometry.crop.height)));
    return ExportResize::targetSize(settings.effectiveResize(), w, h);
}

bool isOriginal(const QString& destination, const QString& source) {
    if (sameFile(destination, source)) return true;
    // A virtual copy's path is the file's path followed by the marker: "/p/a.jpg#copy-2" is
    // compared as "/p/a.jpg". The full path is tried first, so a real file with the marker in its
    // name is matched as well.
    const qsizetype marker = source.indexOf(QStringLiteral("#copy-"));
    return marker >= 0 && sameFile(destination, source.left(marker));
}

// stat follows links, unlike the lstat in nameTaken, so a link and its target share an identity,
// as do two hard links.
std::optional<FileIdentity> fileIdentity(const QString& path) {
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

bool sameFile(const QString& a, const QString& b) {
    const QString pa = standardized(a), pb = standardized(b);
    // Equal spelling settles it without comparing identities. Names differing only in case count
    // as the same even where the volume keeps them apart, which leans towards protecting the
    // original.
    if (comparable(pa) == comparable(pb)) return true;
    const auto ia = fileIdentity(pa), ib = fileIdentity(pb);
    if (ia && ib) return *ia == *ib;
    // From here at least one file has no identity, usually because it does not exist yet, so name
    // and folder are compared separately.
    if (comparable(QFileInfo(pa).fileName()) != comparable(QFileInfo(pb).fileName())) return false;
    const QString fa = parentOf(pa), fb = parentOf(pb);
    const auto pia = fileIdentity(fa), pib = fileIdentity(fb);
    if (pia && pib) return *pia == *pib;
    const auto resolved = [](const QString& folder) {
        // canonicalFilePath is empty for a folder that does not exist; its spelling is used then.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return comparable(canonical.isEmpty() ? folder : canonical);
    };
    return resolved(fa) == resolved(fb);
}

Image downscale(const Image& image, double width, double height) {
    // Written as a negated test so that a NaN size also returns the image unchanged.
    if (!(width >= 1 && height >= 1) || image.isEmpty() || image.width() < 1 || image.height() < 1) return image;
    const double w = image.width(), h = image.height();
    if (std::floor(w) <= width && std::floor(h) <= height) return image;
    Image moved = image;
    // The final crop starts at (0, 0), so an image with another origin has to be moved there. Only
    // the local copy is changed.
    if (moved.extent().x != 0 || moved.extent().y != 0) moved.setOrigin(0, 0);
    // The scale follows the height and the aspect corrects the width: 6000 x 4000 to 1500 x 1001
    // gives 0.25025 and 0.25 / 0.25025, about 0.999.
    const auto scale = float(height / h);
    const auto aspect = float((width / w) / (height / h));
    const Image scaled = imaging::lanczosScale(moved, scale, aspect);
    if (scaled.isEmpty()) return image;
    // Sets the exact extent in whole pixels; a fractional target is cut, 1500.7 to 1500.
    return imaging::crop(scaled, Extent{0, 0, int(width), int(height)});
}

} // namespace lumivale::Exporter
