// Instantiation from a template, per kind of object the game makes while it runs: heap
// allocations and time per instance for the detached tree alone (copied from the template's
// prototype, and, beside it in the same run, built from the JSON as every instance was before),
// and for the whole Instantiate (the tree put into a scene with its activation hooks).
//
//   build/release/bench/game_template_bench --benchmark_counters_tabular=true
//   GEMWAKE_TRACE_ALLOCS=100 build/release/bench/game_template_bench --benchmark_filter=/1$   (a copy's allocations)
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "CountingNew.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/data/Template.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/patterns/BulletManager.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

const std::vector<std::string> kTemplates = {
    "templates/arcs/ArcBullet.json",        "templates/enemies/Obelisk.json",
    "templates/enemies/ArcObelisk.json",    "templates/patterns/b03_lazy_spiral.json",
    "templates/bullets/small_magenta.json", "templates/gems/Gem.json",
    "templates/course/PathVertical.json",
};

constexpr int kBatch = 50;

void BM_Instantiate(benchmark::State& state) {
    const std::string& path = kTemplates[static_cast<size_t>(state.range(0))];
    state.SetLabel(path);
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    gw::Engine engine;
    gw::Scene& scene = engine.ResetScene("Bench");
    auto& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 0, -10});
    cam.AddComponent<gw::Camera>().orthographicSize = 10;
    auto& player = scene.CreateObject("Player");
    player.SetTag("Player");
    auto& poolObject = scene.CreateObject("BulletPool");  // patterns fire into it
    poolObject.SetActive(false);
    auto& pool = poolObject.AddComponent<BulletManager>();
    // The game's nine bullet kinds, in the Main scene's order: patterns name them by index.
    for (const char* size : {"small", "large", "long"})
        for (const char* colour : {"magenta", "cyan", "amber"})
            pool.bulletTemplates.push_back(
                gw::TemplateRef::Load(std::string("templates/bullets/") + size + "_" + colour + ".json"));
    pool.player = &player;
    pool.MainCam = &cam;
    poolObject.SetActive(true);
    gw::TemplateRef t = gw::TemplateRef::Load(path);
    t->BuildTree();  // the prototype is ready before the first timed copy

    struct Tally {
        double ns = 0;
        uint64_t allocs = 0;
    } copy, json, inst;
    double n = 0;
    std::vector<std::unique_ptr<gw::GameObject>> trees;
    trees.reserve(kBatch);
    std::vector<gw::GameObject*> made;
    made.reserve(kBatch);
    // Times `make` kBatch times into `into`, then clears up with the clock stopped.
    auto batch = [&](Tally& into, auto make, auto clear) {
        const uint64_t a = count_new::Count();
        const auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) make(i);
        into.ns += Since(t0);
        into.allocs += count_new::Count() - a;
        state.PauseTiming();
        clear();
        state.ResumeTiming();
    };
    // GEMWAKE_TRACE_ALLOCS=N: where the first copy's allocations come from.
    count_new::TraceNext(count_new::TraceWanted());
    trees.push_back(t->BuildTree());
    count_new::TraceNext(0);
    trees.clear();
    for (auto _ : state) {
        auto clearTrees = [&] { trees.clear(); };
        batch(
            copy, [&](int) { trees.push_back(t->BuildTree()); }, clearTrees);
        batch(
            json, [&](int) { trees.push_back(gw::BuildTemplateTree(t->json(), t->path())); }, clearTrees);
        batch(
            inst,
            [&](int i) {
                made.push_back(&gw::Instantiate(t, {1000.0f + static_cast<float>(i), 1000, 0}, gw::quat(1, 0, 0, 0)));
            },
            [&] {
                for (gw::GameObject* o : made) scene.Destroy(o);
                made.clear();
                scene.ProcessDestructions();
            });
        n += kBatch;
    }
    const uint64_t copyAllocs = copy.allocs, jsonAllocs = json.allocs;
    state.counters["copy_allocs"] = static_cast<double>(copy.allocs) / n;
    state.counters["json_allocs"] = static_cast<double>(json.allocs) / n;
    state.counters["instantiate_allocs"] = static_cast<double>(inst.allocs) / n;
    state.counters["copy_us"] = copy.ns / n / 1000;
    state.counters["json_us"] = json.ns / n / 1000;
    state.counters["instantiate_us"] = inst.ns / n / 1000;
    state.counters["copy_vs_json_allocs"] =
        jsonAllocs ? static_cast<double>(copyAllocs) / static_cast<double>(jsonAllocs) : 0;
}

BENCHMARK(BM_Instantiate)->DenseRange(0, static_cast<int>(kTemplates.size()) - 1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
