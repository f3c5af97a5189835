// The HEIF decoder: header, full and reduced decodes, thumbnail and image properties of any file, and the
// full-size picture streamed into a JPEG.
#include "common/FuzzBitmap.h"
#include "common/FuzzInput.h"

#include "imageio/HeifCodec.h"
#include "imageio/JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = lumivale::fuzz::bytesOf(data, size);
    lumivale::fuzz::readPicture(bytes, QStringLiteral("Fuzz.heic"));
    const QString path = lumivale::fuzz::writeScratch(QStringLiteral("Fuzz.heic"), bytes);
    if (const auto rows = lumivale::HeifCodec::decodeRows(path)) {
        lumivale::fuzz::require(rows->width > 0 && rows->height > 0, "decoded rows have a size");
        lumivale::JpegCodec::encode(rows->width, rows->height, rows->read, 0.9);
    }
    return 0;
}
