// The undo stack that keeps stored states as text until they are needed.
#include "EditingTestSupport.h"

#include "model/HistoryStack.h"
#include "recipe/RecipeJSON.h"
#include "recipe/RecipeJSONError.h"

#include <gtest/gtest.h>

using namespace lumivale;
using lumivale::testing::exposure;

namespace {

EditRecipe withVersion(double stops) {
    EditRecipe recipe = exposure(stops);
    recipe.snapshots.push_back(Snapshot("Version 1", exposure(-stops)));
    recipe.unknown.emplace(QStringLiteral("zzLater"), JSONValue(QStringLiteral("kept")));
    return recipe;
}

std::vector<double> exposures(HistoryStack stack) {
    std::vector<double> values;
    for (const EditRecipe& recipe : stack.recipes()) values.push_back(recipe.tone.exposure);
    return values;
}

// A number token Qt refuses: the list's brackets are sound, so only reading the state finds it.
const QByteArray unreadable = R"({"tone":{"exposure":8e348-}})";

} // namespace

TEST(HistoryStack, StoresWhatTheListWriterWritesAndReadsItBack) {
    const std::vector<EditRecipe> recipes = {EditRecipe(), withVersion(1), exposure(2), withVersion(3)};
    for (const size_t limit : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(40)}) {
        HistoryStack stack(recipes);
        const std::optional<QByteArray> text = stack.storedText(limit);
        if (limit == 0) {
            EXPECT_FALSE(text);
            continue;
        }
        ASSERT_TRUE(text);
        const size_t first = recipes.size() - std::min(limit, recipes.size());
        EXPECT_EQ(*text, RecipeJSON::listText(recipes, first)) << limit;
        EXPECT_EQ(*text, stack.storedText(limit)) << "encoded once, the same again";
        // Read back lazily, stored again unread: the same bytes, and the states decodeList gives.
        HistoryStack read = HistoryStack::fromStored(*text);
        EXPECT_EQ(read.storedText(limit), text);
        EXPECT_EQ(read.recipes(), RecipeJSON::decodeList(*text));
    }
    EXPECT_EQ(HistoryStack(recipes).recipes(), recipes); // in memory, versions and all
}

TEST(HistoryStack, AnUnreadableStateIsDroppedWhenNeededAndTheOthersStay) {
    const QByteArray stored = "[" + exposure(1).jsonData().simplified() + "," + unreadable + "," +
                              RecipeJSON::listItemText(exposure(3)) + "]";
    // Walking back as undo does passes over it.
    HistoryStack undo = HistoryStack::fromStored(stored);
    ASSERT_EQ(undo.size(), 3u);
    ASSERT_TRUE(undo.last());
    EXPECT_EQ(*undo.last(), exposure(3));
    EXPECT_EQ(undo.takeLast(), exposure(3));
    EXPECT_EQ(undo.takeLast(), exposure(1));
    EXPECT_EQ(undo.takeLast(), std::nullopt);
    EXPECT_EQ(undo.last(), nullptr);
    EXPECT_TRUE(undo.empty());

    // Stored again before anything reads it: kept as it was, the readable states' text included.
    HistoryStack untouched = HistoryStack::fromStored(stored);
    const std::optional<QByteArray> again = untouched.storedText(40);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->contains(unreadable));
    EXPECT_TRUE(again->contains(exposure(1).jsonData().simplified()));
    EXPECT_EQ(exposures(HistoryStack::fromStored(*again)), (std::vector<double>{1, 3}));

    // Reading every state (the history rows) drops it; what is stored then is readable as a whole.
    HistoryStack all = HistoryStack::fromStored(stored);
    EXPECT_EQ(all.recipes(), (std::vector<EditRecipe>{exposure(1), exposure(3)}));
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(RecipeJSON::decodeList(*all.storedText(40)), (std::vector<EditRecipe>{exposure(1), exposure(3)}));

    // As the newest state, it is passed over for the one before; a new state goes on top of that.
    HistoryStack newest = HistoryStack::fromStored("[" + RecipeJSON::listItemText(exposure(1)) + "," + unreadable + "]");
    ASSERT_TRUE(newest.last());
    EXPECT_EQ(*newest.last(), exposure(1));
    newest.push(exposure(5));
    EXPECT_EQ(exposures(newest), (std::vector<double>{1, 5}));

    // None readable: empty, and nothing is stored.
    HistoryStack none = HistoryStack::fromStored("[" + unreadable + "," + unreadable + "]");
    EXPECT_EQ(none.last(), nullptr);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.storedText(40), std::nullopt);
}

TEST(HistoryStack, AStoredStateWithVersionsIsStoredAgainWithout) {
    const QByteArray stored = "[" + withVersion(2).jsonData() + "]";
    HistoryStack stack = HistoryStack::fromStored(stored);
    EXPECT_EQ(stack.storedText(40), RecipeJSON::listText({withVersion(2)}));
    EXPECT_EQ(stack.recipes(), RecipeJSON::decodeList(stored));
}

TEST(HistoryStack, TextThatIsNoListOfObjectsIsRefusedWhole) {
    for (const char* text : {"", "{}", "[{}, 3]", "[{}", "[{}]]", "[{\"a\":[}]", "[{}] x", "null"})
        EXPECT_THROW(HistoryStack::fromStored(text), RecipeJSONError) << text;
    EXPECT_TRUE(HistoryStack::fromStored("[]").empty());
}

TEST(HistoryStack, ReadsWhatTheListReaderReads) {
    // Whitespace and a byte order mark around the states; a raw tab and line break inside a string, which
    // the reader takes as Qt does by escaping them first.
    for (const QByteArray& text : {QByteArray("\xEF\xBB\xBF [ {} , {\"tone\": {\"exposure\": 2}} ]\n"),
                                  QByteArray("[{\"zz\":\"a\tb\nc\"},\n{\"tone\":{\"exposure\":2}}]")}) {
        const std::vector<EditRecipe> expected = RecipeJSON::decodeList(text);
        ASSERT_EQ(expected.size(), 2u);
        HistoryStack stack = HistoryStack::fromStored(text);
        EXPECT_EQ(stack.recipes(), expected) << text.toStdString();
        EXPECT_EQ(HistoryStack::fromStored(*HistoryStack::fromStored(text).storedText(40)).recipes(), expected)
            << text.toStdString();
    }
}

TEST(HistoryStack, DropsTheOldestAndKeepsTheNewestWithinTheLimit) {
    HistoryStack stack(std::vector<EditRecipe>{exposure(1), exposure(2), exposure(3)});
    stack.dropOldest();
    EXPECT_EQ(exposures(stack), (std::vector<double>{2, 3}));
    EXPECT_EQ(stack.storedText(1), RecipeJSON::listText({exposure(3)}));
    HistoryStack().dropOldest(); // nothing to drop
}

// A save takes a copy of the stack along to the writer: the copy keeps its states while the stack goes on
// changing, and reading or encoding the copy changes nothing in the stack.
TEST(HistoryStack, ACopyKeepsItsStatesWhileTheStackChanges) {
    const QByteArray stored = "[" + RecipeJSON::listItemText(exposure(1)) + "," + unreadable + "," +
                              RecipeJSON::listItemText(exposure(3)) + "]";
    HistoryStack stack = HistoryStack::fromStored(stored);
    HistoryStack copy = stack;
    EXPECT_EQ(copy.storedText(2), "[" + unreadable + "," + RecipeJSON::listItemText(exposure(3)) + "]");
    stack.push(exposure(4));
    stack.dropOldest();
    EXPECT_EQ(exposures(stack), (std::vector<double>{3, 4})); // read through a copy: the unreadable one left out
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(exposures(copy), (std::vector<double>{1, 3}));
    EXPECT_EQ(exposures(stack), (std::vector<double>{3, 4}));
    ASSERT_TRUE(copy.takeLast());
    EXPECT_EQ(stack.last()->tone.exposure, 4);
}
