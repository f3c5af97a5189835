// Recipe JSON write and read, and recipe equality, for a recipe of the size a heavy edit reaches: 10 masks
// (some with sub-masks and brush strokes) and 20 healing spots. Equality runs on every slider step.
#include "common/HeavyRecipe.h"
#include "recipe/EditRecipe.h"

#include <benchmark/benchmark.h>

using namespace lumivale;
using lumivale::bench::heavyRecipe;

namespace {

void JsonWrite(benchmark::State& state) {
    const EditRecipe r = heavyRecipe();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray text = r.jsonData();
        bytes = std::size_t(text.size());
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(JsonWrite)->Unit(benchmark::kMicrosecond);

void JsonRead(benchmark::State& state) {
    const QByteArray text = heavyRecipe().jsonData();
    for (auto _ : state) {
        EditRecipe r = EditRecipe::fromJSON(text);
        benchmark::DoNotOptimize(r.masks.data());
    }
}
BENCHMARK(JsonRead)->Unit(benchmark::kMicrosecond);

// Two equal recipes: every field is compared, the slowest case.
void EqualityEqual(benchmark::State& state) {
    const EditRecipe a = heavyRecipe();
    const EditRecipe b = a;
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(EqualityEqual)->Unit(benchmark::kMicrosecond);

// The usual slider step: one mask value of the last mask changed.
void EqualityLastMaskChanged(benchmark::State& state) {
    const EditRecipe a = heavyRecipe();
    EditRecipe b = a;
    b.masks.back().exposure += 0.01;
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
}
BENCHMARK(EqualityLastMaskChanged)->Unit(benchmark::kMicrosecond);

// A slider step copies the recipe before changing it.
void CopyAndCompare(benchmark::State& state) {
    const EditRecipe a = heavyRecipe();
    for (auto _ : state) {
        EditRecipe b = a;
        b.tone.exposure += 0.01;
        benchmark::DoNotOptimize(a == b);
    }
}
BENCHMARK(CopyAndCompare)->Unit(benchmark::kMicrosecond);

void IsDefault(benchmark::State& state) {
    const EditRecipe r = heavyRecipe().beforeRecipe();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.isDefault());
}
BENCHMARK(IsDefault)->Unit(benchmark::kMicrosecond);

} // namespace
