#include "sharing/WebCopy.h"

#include "imageio/ColorProfile.h"
#include "imageio/JpegCodec.h"
#include "imaging/Resample.h"
#include "render/Thumbnailer.h"
#include "support/AtomicFile.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace lumivale::WebCopy {

namespace {

constexpr qint64 maxSourceBytes = qint64(1) << 30;

// The whole-picture path, for what the banded one does not cover (turned or non-RGB pictures, great
// reductions).
bool writeWhole(const QString& source, const QString& target, int longSide, double quality) {
    const std::optional<Image> image = Thumbnailer::downsampledImage(source, longSide, true);
    return image && Thumbnailer::writeJPEG(*image, target, quality);
}

} // namespace

bool write(const QString& source, const QString& target, int longSide, double quality) try {
    if (longSide <= 0) return false;
    std::optional<JpegCodec::Samples> samples;
    QByteArray icc;
    {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly) || file.size() > maxSourceBytes) return false;
        const QByteArray data = file.readAll();
        const std::optional<JpegCodec::Info> info = JpegCodec::readInfo(data);
        if (!info) return false;
        if (info->orientation != 1 || info->components != 3) return writeWhole(source, target, longSide, quality);
        samples = JpegCodec::decodeSamples(data, std::min(longSide, std::max(info->width, info->height)));
        icc = info->icc;
    }
    if (!samples || samples->components != 3 || samples->cmyk) return false;
    const int inW = samples->width, inH = samples->height;
    int outW = inW, outH = inH;
    if (std::max(inW, inH) > longSide) imaging::fitLongSide(inW, inH, longSide, outW, outH);
    // lanczosResize first box-averages reductions to a quarter or less; such pictures take the whole path.
    if (std::min(inW / outW, inH / outH) / 2 >= 2) return writeWhole(source, target, longSide, quality);

    const double sx = double(outW) / inW, sy = double(outH) / inH;
    // Output row y reads source rows around (y + 0.5) / sy - 0.5, as far as the widened Lanczos-3 reaches;
    // a band with that margin resamples its inner rows exactly as the whole picture would.
    const double reach = 3.0 * std::max(1.0, 1.0 / sy) + 2.0;
    const std::size_t rowBytes = std::size_t(inW) * 3;
    const unsigned char* codes = samples->bytes.get();
    std::atomic<bool> failed{false};
    const auto read = [&](int firstRow, int rowCount, float* rgba) {
        const int lo = std::max(0, int(std::floor((firstRow + 0.5) / sy - 0.5 - reach)));
        const int hi = std::min(inH, int(std::ceil((firstRow + rowCount - 0.5) / sy - 0.5 + reach)) + 1);
        Image band = ColorProfile::importPixels(codes + rowBytes * std::size_t(lo), inW, hi - lo, rowBytes, 3,
                                                ColorProfile::SampleType::uint8, icc);
        const std::size_t rowFloats = std::size_t(outW) * 4;
        Image scaled;
        if (!band.isEmpty()) {
            band.setOrigin(0, lo);
            scaled = outW == inW && outH == inH ? band : imaging::lanczosScale(band, sy, sx / sy);
        }
        for (int y = firstRow; y < firstRow + rowCount; ++y) {
            float* out = rgba + rowFloats * std::size_t(y - firstRow);
            const int at = y - scaled.extent().y;
            if (scaled.width() == outW && at >= 0 && at < scaled.height())
                std::memcpy(out, scaled.row(at), rowFloats * sizeof(float));
            else {
                std::fill(out, out + rowFloats, 0.0f);
                failed = true; // memory ran out for the band
            }
        }
    };
    const QByteArray bytes = JpegCodec::encode(outW, outH, read, quality);
    return !bytes.isEmpty() && !failed && writeFileAtomically(target, bytes);
} catch (const std::bad_alloc&) {
    return false;
}

} // namespace lumivale::WebCopy
