// The recipe JSON reader: any text reads without crashing, a recipe read and written back reads as the
// same recipe (a save must not change the photo), and a text QJsonDocument reads gives the same recipe
// and the same document as Qt's reading of it.
#include "../tests/recipe/RecipeSamples.h"
#include "common/FuzzInput.h"

#include "recipe/EditRecipe.h"
#include "recipe/JSONReader.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace lumivale;

namespace {

void compareWithQt(const QByteArray& text, const std::optional<EditRecipe>& ours) {
    QJsonParseError error;
    const QJsonDocument qt = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) return; // ours may read numbers beyond a double; Qt refuses
    QJsonParseError genericError;
    fuzz::require(samples::sameDocument(JSONReader::parse(text, &genericError), qt),
                  "the generic reading is Qt's document");
    if (!qt.isObject()) {
        fuzz::require(!ours, "a text whose top level is no object holds no recipe");
        return;
    }
    fuzz::require(ours.has_value(), "a text Qt reads is read");
    const EditRecipe fromQt = EditRecipe::fromJSONValue(qt.object()).normalized();
    fuzz::require(samples::withFixedIDs(*ours) == samples::withFixedIDs(fromQt),
                  "the recipe read from the bytes is the one read from Qt's document");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text = fuzz::bytesOf(data, size);
    std::optional<EditRecipe> recipe;
    try {
        recipe = EditRecipe::fromJSON(text);
    } catch (const std::exception&) {
    }
    compareWithQt(text, recipe);
    if (!recipe) return 0;
    QByteArray written;
    try {
        written = recipe->jsonData();
    } catch (const std::exception&) {
        return 0; // a recipe that cannot be written is refused, not saved
    }
    const EditRecipe again = EditRecipe::fromJSON(written);
    fuzz::require(again == *recipe, "a recipe written and read back is the same recipe");
    fuzz::require(again.jsonData() == written, "writing a read-back recipe gives the same text");
    return 0;
}
