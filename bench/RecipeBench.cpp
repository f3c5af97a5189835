// Recipe JSON write and read for a typical finished edit and for a recipe of the size a heavy edit reaches
// (10 masks, some with sub-masks and brush strokes, and 20 healing spots), and recipe equality, which runs
// on every slider step. One core.
#include "common/HeavyRecipe.h"
#include "fixtures/EverydayRecipes.h"
#include "recipe/EditRecipe.h"

#include <benchmark/benchmark.h>

using namespace lumivale;
using lumivale::bench::heavyRecipe;

namespace {

void writeJson(benchmark::State& state, const EditRecipe& r) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray text = r.jsonData();
        bytes = std::size_t(text.size());
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["bytes"] = double(bytes);
}

void readJson(benchmark::State& state, const EditRecipe& r) {
    const QByteArray text = r.jsonData();
    for (auto _ : state) {
        EditRecipe read = EditRecipe::fromJSON(text);
        benchmark::DoNotOptimize(read.masks.data());
    }
}

void JsonWrite(benchmark::State& state) { writeJson(state, heavyRecipe()); }
BENCHMARK(JsonWrite)->Unit(benchmark::kMicrosecond);

void JsonRead(benchmark::State& state) { readJson(state, heavyRecipe()); }
BENCHMARK(JsonRead)->Unit(benchmark::kMicrosecond);

void JsonWriteTypical(benchmark::State& state) { writeJson(state, fixtures::typicalRecipe()); }
BENCHMARK(JsonWriteTypical)->Unit(benchmark::kMicrosecond);

void JsonReadTypical(benchmark::State& state) { readJson(state, fixtures::typicalRecipe()); }
BENCHMARK(JsonReadTypical)->Unit(benchmark::kMicrosecond);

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
