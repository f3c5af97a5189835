// The PNG decoder: header, full and reduced decodes, thumbnail and image properties of any file.
#include "common/FuzzBitmap.h"
#include "common/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lumivale::fuzz::readPicture(lumivale::fuzz::bytesOf(data, size), QStringLiteral("Fuzz.png"));
    return 0;
}
