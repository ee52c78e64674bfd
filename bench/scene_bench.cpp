// Loading and destroying many objects: a scene file of N root objects (half of them tagged) built,
// put into a scene and cleared again. Linear: the time per object stays flat as N grows.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/data/SceneFile.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Scene.h"

namespace {

void BM_LoadAndClearRoots(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    gw::Json objects = gw::Json::array();
    for (int i = 0; i < n; ++i) objects.push_back({{"name", "O" + std::to_string(i)}, {"tag", i % 2 ? "Odd" : "Even"}});
    const gw::Json doc = {{"objects", objects}};
    for (auto _ : state) {
        gw::Scene scene("Many");
        scene.AttachRoots(gw::SceneFile::FromJson(doc, "scenes/Many.json"));
        scene.Clear();
    }
    state.SetComplexityN(n);
    state.counters["ns_per_object"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_LoadAndClearRoots)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
