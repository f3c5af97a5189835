// The XMP sidecar marks reader: any file gives a rating within 0..5 and a known label or none.
#include "common/FuzzInput.h"

#include "catalog/ColorLabel.h"
#include "catalog/XMPSidecar.h"

using namespace lumivale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::writeScratch(QStringLiteral("IMG_0001.xmp"), fuzz::bytesOf(data, size));
    const XMPSidecar::Marks marks = XMPSidecar::readMarks(fuzz::scratchFolder() + QStringLiteral("/IMG_0001.CR2"));
    fuzz::require(marks.rating >= 0 && marks.rating <= 5, "rating within 0..5");
    fuzz::require(!marks.colorLabel || colorLabelNames().contains(*marks.colorLabel), "a known label");
    return 0;
}
