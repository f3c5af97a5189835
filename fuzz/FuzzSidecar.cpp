// The JSON sidecar reader: any file reads without crashing, and what it gives survives a write and a read.
#include "common/FuzzInput.h"

#include "catalog/Sidecar.h"

using namespace lumivale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString photo = fuzz::scratchFolder() + QStringLiteral("/IMG_0001.JPG");
    fuzz::writeScratch(QStringLiteral("IMG_0001.JPG.lumivale.json"), fuzz::bytesOf(data, size));
    const std::optional<EditRecipe> recipe = Sidecar::read(photo);
    if (!recipe) return 0;
    const QString copy = fuzz::scratchFolder() + QStringLiteral("/copy.JPG");
    Sidecar::write(*recipe, copy);
    if (recipe->isDefault()) return 0;
    const std::optional<EditRecipe> again = Sidecar::read(copy);
    fuzz::require(again.has_value(), "a sidecar we wrote reads back");
    fuzz::require(*again == *recipe, "a sidecar written and read back holds the same recipe");
    return 0;
}
