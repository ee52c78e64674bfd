// Heap allocations in the real game's frames: the Main scene played headless by the autopilot,
// from level 50 (a save that reached it, and the menu's level button), seed 1, fixed 1/60 s
// frames, for Arg game seconds: the start-up, the menu, runs, deaths, continues and End Run
// reloads. Only the engine's frame is counted (a counting operator new around Engine::Frame); the
// autopilot's own deciding between frames is not.
//
// Reported, over the frames of a run (the character started and alive, no scene load in the
// frame): allocations per frame as median, 99th percentile, mean and maximum, the share of frames
// that allocate at all (also counting only the frame's own thread: `own_`), and frame time median
// and 99th percentile; over the frames that reloaded
// the scene (End Run): allocations and milliseconds per reload, and how many objects the scene
// it tore down held (a run's pools make it far larger than a fresh one). The goal is 0 allocations in the
// median and the 99th-percentile frame: `goal_p99_allocs_ratio` is p99 / max(1, goal) with goal 0,
// so 0 meets it.
//
//   build/release/bench/autoplay_frame_allocs_bench --benchmark_counters_tabular=true
//   GEMWAKE_TRACE_ALLOCS=20 build/release/bench/autoplay_frame_allocs_bench   (where they come from)
//   GEMWAKE_TRACE_ALLOCS=100000 GEMWAKE_TRACE_AFTER=0 ...   (all of them, from the first frame of a run)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <vector>

#include "apps/gemwake/autoplay/Autopilot.h"
#include "CountingNew.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/data/SceneFile.h"
#include "engine/data/Settings.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/player/DragPlayer.h"
#include "game/progress/IntroScene.h"
#include "game/progress/SaveFile.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLevel = 50;

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

template <class T>
double Percentile(std::vector<T> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return static_cast<double>(v[i]);
}

std::filesystem::path FreshDataDir() {
    char tmpl[] = "/tmp/gemwake-allocs-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

// A fresh data folder with a save that reached kLevel.
std::filesystem::path DataDirAtLevel() {
    const std::filesystem::path dir = FreshDataDir();
    Save save;
    save.highestLevelReached = kLevel;
    const std::vector<uint8_t> bytes = SaveFile::Encode(save);
    std::ofstream(dir / "savedata.data", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir;
}

bool InRun(gw::Engine& engine) {
    gw::GameObject* player = engine.scene().FindWithTag("Player");
    DragPlayer* drag = player ? player->GetComponent<DragPlayer>() : nullptr;
    return drag && drag->started && !drag->dead;
}

void BM_AutoplayFrameAllocs(benchmark::State& state) {
    const double seconds = static_cast<double>(state.range(0));
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    std::vector<uint64_t> runAllocs, runOwnAllocs;
    std::vector<double> runMicros;
    double reloads = 0, reloadAllocs = 0, reloadMs = 0, reloadObjects = 0, frames = 0;
    for (auto _ : state) {
        const std::filesystem::path dir = DataDirAtLevel();
        IntroScene::ResetHandedOver();
        {
            NullBuffer nothing;
            std::ostream quiet(&nothing);
            autoplay::AutoplayOptions opt;
            opt.seconds = seconds;
            opt.seed = 1;
            opt.startLevel = kLevel;
            opt.dataDir = dir.string();
            gw::EngineOptions eo;
            eo.headless = true;
            eo.seed = opt.seed;
            eo.dataDir = opt.dataDir;
            gw::Engine engine(eo, gw::Settings::Load());
            engine.LoadSceneNow("Main");
            autoplay::Autopilot pilot(engine, opt, quiet, quiet);
            int traceLeft = count_new::TraceWanted();
            // Run frames left untraced first: 600 (a run well under way), or GEMWAKE_TRACE_AFTER.
            const char* after = std::getenv("GEMWAKE_TRACE_AFTER");
            const size_t traceAfter = after ? static_cast<size_t>(std::atol(after)) : 600;
            const long long maxFrames = static_cast<long long>(seconds * 60 * 6) + 600;
            for (long long f = 0; f < maxFrames && pilot.gameSeconds() < seconds && !engine.quitRequested(); ++f) {
                pilot.BeforeFrame();
                const bool wasInRun = InRun(engine);
                const gw::Scene* before = &engine.scene();
                // The size of the scene a reload would tear down (counted outside the timed frame).
                double objects = 0;
                engine.scene().ForEachObject([&](gw::GameObject&) { ++objects; });
                // Traced in the frames of a run past the first traceAfter, none of the autopilot's.
                const bool tracing = wasInRun && runAllocs.size() >= traceAfter;
                if (tracing) count_new::TraceNext(traceLeft);
                const uint64_t a0 = count_new::Count(), own0 = count_new::ThisThreadCount();
                const auto t0 = Clock::now();
                engine.Frame(opt.dt);
                const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
                const uint64_t allocs = count_new::Count() - a0;
                const uint64_t ownAllocs = count_new::ThisThreadCount() - own0;
                if (tracing) {
                    // Which frame the stacks above belong to, for telling per-frame sources from
                    // occasional ones.
                    if (allocs > 0 && traceLeft > 0)
                        std::fprintf(stderr, "== frame %lld: %llu allocations\n", f,
                                     static_cast<unsigned long long>(allocs));
                    // Counted here rather than read back: an allocation on another thread (the
                    // save writer) while one is traced would otherwise end the tracing for good.
                    traceLeft -= static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(traceLeft), allocs));
                }
                count_new::TraceNext(0);
                ++frames;
                if (&engine.scene() != before) {
                    ++reloads;
                    if (traceLeft > 0) std::fprintf(stderr, "== reload %lld\n", f);  // where runs begin
                    reloadAllocs += static_cast<double>(allocs);
                    reloadMs += us / 1000;
                    reloadObjects += objects;
                } else if (wasInRun) {
                    runAllocs.push_back(allocs);
                    runOwnAllocs.push_back(ownAllocs);
                    runMicros.push_back(us);
                }
                pilot.AfterFrame();
            }
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    double sum = 0, allocating = 0;
    for (uint64_t a : runAllocs) sum += static_cast<double>(a), allocating += a > 0;
    const double n = static_cast<double>(std::max<size_t>(1, runAllocs.size()));
    const double p99 = Percentile(runAllocs, 0.99);
    state.counters["frames"] = frames;
    state.counters["run_frames"] = static_cast<double>(runAllocs.size());
    state.counters["allocs_median"] = Percentile(runAllocs, 0.5);
    state.counters["allocs_p99"] = p99;
    state.counters["allocs_mean"] = sum / n;
    state.counters["allocs_max"] =
        runAllocs.empty() ? 0 : static_cast<double>(*std::max_element(runAllocs.begin(), runAllocs.end()));
    state.counters["allocating_share"] = allocating / n;
    // The frame's own thread only: without the save writer's thread, which may allocate while a
    // frame runs.
    double ownAllocating = 0;
    for (uint64_t a : runOwnAllocs) ownAllocating += a > 0;
    state.counters["own_allocs_p99"] = Percentile(runOwnAllocs, 0.99);
    state.counters["own_allocating_share"] = ownAllocating / n;
    state.counters["frame_us_median"] = Percentile(runMicros, 0.5);
    state.counters["frame_us_p99"] = Percentile(runMicros, 0.99);
    state.counters["reloads"] = reloads;
    state.counters["reload_allocs"] = reloads > 0 ? reloadAllocs / reloads : 0;
    state.counters["reload_ms"] = reloads > 0 ? reloadMs / reloads : 0;
    state.counters["reload_old_objects"] = reloads > 0 ? reloadObjects / reloads : 0;
    state.counters["goal_p99_allocs_ratio"] = p99 / 1.0;
}

// 120 game seconds: at level 50 that is a few runs with their deaths and End Run reloads (20: the
// smoke run in the tests).
// The reload alone, as End Run does it at the end of its frame (Engine::LoadSceneNow): the Main
// scene built from its file, the old scene torn down and the new one attached with its activation
// hooks. Beside it, the build alone (SceneFile::Build, the new scene's objects detached). A few
// frames run between reloads, clock stopped, so each reload tears down a started scene.
// GEMWAKE_TRACE_ALLOCS=N traces the first reload's allocations.
void BM_MainSceneReload(benchmark::State& state) {
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    const std::filesystem::path dir = DataDirAtLevel();
    IntroScene::ResetHandedOver();
    double n = 0, reloadNs = 0, buildNs = 0;
    uint64_t reloadAllocs = 0, buildAllocs = 0, reloadBytes = 0;
    {
        gw::EngineOptions eo;
        eo.headless = true;
        eo.seed = 1;
        eo.dataDir = dir.string();
        gw::Engine engine(eo, gw::Settings::Load());
        engine.LoadSceneNow("Main");
        for (int i = 0; i < 10; ++i) engine.Frame(1.0 / 60);
        const std::string path = gw::SceneFile::PathFor("Main");
        int trace = count_new::TraceWanted();
        for (auto _ : state) {
            uint64_t a = count_new::Count(), b = count_new::Bytes();
            count_new::TraceNext(trace);
            auto t0 = Clock::now();
            engine.LoadSceneNow("Main");
            reloadNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            count_new::TraceNext(0);
            trace = 0;
            reloadAllocs += count_new::Count() - a;
            reloadBytes += count_new::Bytes() - b;
            a = count_new::Count();
            t0 = Clock::now();
            std::vector<std::unique_ptr<gw::GameObject>> roots = gw::SceneFile::Build(path);
            buildNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
            buildAllocs += count_new::Count() - a;
            state.PauseTiming();
            roots.clear();
            for (int i = 0; i < 3; ++i) engine.Frame(1.0 / 60);
            state.ResumeTiming();
            ++n;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    n = std::max(1.0, n);
    state.counters["reload_allocs"] = static_cast<double>(reloadAllocs) / n;
    state.counters["reload_kb"] = static_cast<double>(reloadBytes) / n / 1024;
    state.counters["reload_ms"] = reloadNs / n / 1e6;
    state.counters["build_allocs"] = static_cast<double>(buildAllocs) / n;
    state.counters["build_ms"] = buildNs / n / 1e6;
}
BENCHMARK(BM_MainSceneReload)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_AutoplayFrameAllocs)->ArgName("game_s")->Arg(120)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
