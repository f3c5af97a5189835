// Camera RAW files through LibRaw: opening and unpacking, the half-size and full-size develop, the
// embedded previews and the image properties of any file under a RAW name.
#include "common/FuzzBitmap.h"
#include "common/FuzzInput.h"

#include "imageio/RawDecoder.h"
#include "imageio/RawFile.h"

using namespace lumivale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    fuzz::readPicture(bytes, QStringLiteral("Fuzz.dng"));
    const QString path = fuzz::scratchFolder() + QStringLiteral("/Fuzz.dng");
    {
        RawFile file;
        if (file.open(path)) file.unpack();
    }
    const auto decoder = RawDecoder::open(path);
    if (!decoder) return 0;
    RawSettings settings = decoder->defaults();
    settings.scaleFactor = 0.25;
    decoder->render(settings);
    // Full size only where it stays quick: the fuzzer needs many runs a second.
    if (double(decoder->width()) * decoder->height() <= 1 << 20) {
        settings.scaleFactor = 1;
        decoder->render(settings);
    }
    return 0;
}
