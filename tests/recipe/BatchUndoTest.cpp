#include "recipe/BatchUndo.h"

#include <gtest/gtest.h>

using namespace lumivale;

namespace {

EditRecipe exposure(double stops) {
    EditRecipe recipe;
    recipe.tone.exposure = stops;
    return recipe;
}

RecipeStates recipes(std::initializer_list<std::pair<QString, double>> entries) {
    RecipeStates states;
    for (const auto& [id, stops] : entries) states.append(id, std::make_shared<const EditRecipe>(exposure(stops)));
    return states;
}

// Compared by the recipes they hold.
void expectSame(const std::optional<RecipeStates>& got, const RecipeStates& expected) {
    ASSERT_TRUE(got);
    EXPECT_EQ(recipeValues(*got), recipeValues(expected));
}

} // namespace

TEST(BatchUndoTest, UndoAndRedoMoveTheOneChangeBetweenSides) {
    BatchUndo slot;
    EXPECT_FALSE(slot.takeUndo());
    EXPECT_FALSE(slot.takeRedo());

    slot.record(recipes({{"a", 0}, {"b", 0}}), recipes({{"a", 1}, {"b", 1}}));
    EXPECT_FALSE(slot.redoable);
    expectSame(slot.takeUndo(), recipes({{"a", 0}, {"b", 0}}));
    EXPECT_FALSE(slot.undoable);
    EXPECT_FALSE(slot.takeUndo());
    expectSame(slot.takeRedo(), recipes({{"a", 1}, {"b", 1}}));
    EXPECT_TRUE(slot.undoable);
    EXPECT_FALSE(slot.redoable);

    // A new record replaces the undoable change and drops what was redoable.
    slot.takeUndo();
    slot.record(recipes({{"c", 0}}), recipes({{"c", 2}}));
    expectSame(slot.undoable->after, recipes({{"c", 2}}));
    EXPECT_FALSE(slot.redoable);

    // An empty change is not recorded, and still clears both sides.
    slot.record({}, {});
    EXPECT_EQ(slot, BatchUndo());

    slot.record(recipes({{"a", 0}}), recipes({{"a", 1}}));
    slot.clear();
    EXPECT_EQ(slot, BatchUndo());
}

TEST(BatchUndoTest, PruningForgetsPhotosAndDropsEmptiedSides) {
    BatchUndo slot;
    slot.record(recipes({{"a", 0}, {"b", 0}}), recipes({{"a", 1}, {"b", 1}}));
    slot.takeUndo();
    slot.record(recipes({{"b", 1}}), recipes({{"b", 3}}));
    // undoable: b alone; redoable: a and b (record dropped it, so set it again by hand)
    slot.redoable = BatchChange{recipes({{"a", 1}, {"b", 1}}), recipes({{"a", 0}, {"b", 0}})};

    slot.prune({"b"});
    EXPECT_FALSE(slot.undoable);
    ASSERT_TRUE(slot.redoable);
    expectSame(slot.redoable->before, recipes({{"a", 1}}));
    expectSame(slot.redoable->after, recipes({{"a", 0}}));

    slot.prune({"x"});
    EXPECT_TRUE(slot.redoable);
    slot.prune({"a"});
    EXPECT_EQ(slot, BatchUndo());
}
