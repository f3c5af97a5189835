// The recipe JSON reader: any text reads without crashing, and a recipe read and written back reads as
// the same recipe (a save must not change the photo).
#include "common/FuzzInput.h"

#include "recipe/EditRecipe.h"

using namespace lumivale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EditRecipe recipe;
    try {
        recipe = EditRecipe::fromJSON(fuzz::bytesOf(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    QByteArray written;
    try {
        written = recipe.jsonData();
    } catch (const std::exception&) {
        return 0; // a recipe that cannot be written is refused, not saved
    }
    const EditRecipe again = EditRecipe::fromJSON(written);
    fuzz::require(again == recipe, "a recipe written and read back is the same recipe");
    fuzz::require(again.jsonData() == written, "writing a read-back recipe gives the same text");
    return 0;
}
