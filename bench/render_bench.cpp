// 10,000 sprites drawn per frame: headless (software, into the offscreen surface) and in a
// window when a display is present. Counters report ns per sprite.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/math/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

using namespace gw;

namespace {

constexpr int kSprites = 10000;

// A scene of `n` bullets, `onScreen` of every 10 inside the view and the rest far outside it.
void BuildScene(Engine& engine, int n, int onScreenPerTen) {
    RegisterEngineComponents();
    Scene& scene = engine.ResetScene();
    auto& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 0, -10});
    cam.AddComponent<Camera>();
    const char* sprites[] = {"sprites/bullets/small_magenta.svg", "sprites/bullets/small_cyan.svg",
                             "sprites/bullets/large_amber.svg", "sprites/bullets/long_white.svg"};
    Random rng(7);
    for (int i = 0; i < n; ++i) {
        auto& o = scene.CreateObject("Bullet");
        bool on = (i % 10) < onScreenPerTen;
        float x = rng.Range(-5.0f, 5.0f) + (on ? 0.0f : 40.0f);
        o.transform().SetPosition({x, rng.Range(-9.0f, 9.0f), 0});
        o.transform().SetLocalEulerAngles({0, 0, rng.Range(0.0f, 360.0f)});
        auto& r = o.AddComponent<SpriteRenderer>();
        // Grouped by sprite, as bullets of one pattern usually are.
        r.sprite = Asset<Sprite>::Load(sprites[i * 4 / n]);
        r.sortingOrder = 20;
    }
}

void Report(benchmark::State& state, int sprites) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * sprites);
    state.counters["ns_per_sprite"] =
        benchmark::Counter(static_cast<double>(sprites) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DrawHeadless(benchmark::State& state) {
    Engine engine;
    BuildScene(engine, kSprites, static_cast<int>(state.range(0)));
    engine.renderer().DrawFrame();  // textures made once, outside the timing
    for (auto _ : state) engine.renderer().DrawFrame();
    state.counters["quads"] = static_cast<double>(engine.renderer().quadsDrawnLastFrame());
    Report(state, kSprites);
}
BENCHMARK(BM_DrawHeadless)->Arg(10)->Arg(1)->ArgName("onScreenPerTen")->Unit(benchmark::kMillisecond);

// Gathering, sorting and culling without any drawing: the engine's own share of a frame.
void BM_SortAndCull(benchmark::State& state) {
    Engine engine;
    BuildScene(engine, kSprites, 10);
    for (auto _ : state) benchmark::DoNotOptimize(engine.renderer().DrawList(Camera::main(), true));
    Report(state, kSprites);
}
BENCHMARK(BM_SortAndCull)->Unit(benchmark::kMillisecond);

void BM_DrawWindow(benchmark::State& state) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if ((driver && std::string(driver) == "dummy") || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))) {
        state.SkipWithError("no display");
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");  // measure drawing, not the display's refresh
    std::unique_ptr<Engine> engine;
    try {
        EngineOptions o;
        o.headless = false;
        engine = std::make_unique<Engine>(o);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    BuildScene(*engine, kSprites, static_cast<int>(state.range(0)));
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(engine->renderer().sdlRenderer(), &info) == 0) state.SetLabel(info.name);
    engine->renderer().Render();
    for (auto _ : state) engine->renderer().Render();
    state.counters["quads"] = static_cast<double>(engine->renderer().quadsDrawnLastFrame());
    Report(state, kSprites);
}
// Real time: the GPU (or the X server) works while the CPU waits.
BENCHMARK(BM_DrawWindow)->Arg(10)->Arg(1)->ArgName("onScreenPerTen")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
