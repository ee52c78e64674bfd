// Start-up, measured in a fresh process each time (so no asset is cached and the peak memory is
// the run's own), headless at fixed 1/60 s frames:
//   - Direct: the Main scene built at once, every asset decoded on the main thread while it builds,
//     as start-up did before the asset loader.
//   - ThroughLoader: the Loading scene first (its loading screen drawn at once), Main's sprites,
//     sounds and templates decoded on the loader's workers while the bar fills, then Main built
//     from warm caches.
// Reported: time to the first drawn frame (the benchmark's time), to the menu (intro skipped as a
// player may, with GameData's three game seconds behind the loading screen included), the wall time
// of the loading alone, and the peak resident memory. And the raw decode of Main's assets by the
// loader with 0 workers (the main thread) against its default workers.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/data/Settings.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/services/AssetLoader.h"
#include "engine/ui/Button.h"
#include "game/GameComponents.h"

namespace {

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Result {
    double firstFrameMs = 0, loadedMs = 0, menuMs = 0;
    int ok = 0;
};

std::string FreshDataDir() {
    char tmpl[] = "/tmp/gemwake-bench-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

// The game's settings, with the loader's workers replaced when `workers` >= 0.
gw::Settings SettingsWithWorkers(int workers) {
    if (workers < 0) return gw::Settings::Load();
    nlohmann::json j = gw::Settings::Load().json();
    j["loader"]["workers"] = workers;
    return gw::Settings::FromJson(std::move(j), "settings.json (bench)");
}

// One start-up in this process: `scene` first, frames until Main's menu is up.
Result StartUp(const std::string& scene, int workers, bool headless = true) {
    Result r;
    const auto t0 = Clock::now();
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    gw::EngineOptions o;
    o.headless = headless;
    o.dataDir = FreshDataDir();
    gw::Engine engine(o, SettingsWithWorkers(workers));
    engine.LoadSceneNow(scene);
    engine.Frame(1.0 / 60.0);
    r.firstFrameMs = MsSince(t0);
    bool introWasUp = false;
    for (int f = 0; f < 5000; ++f) {
        gw::Scene& s = engine.scene();
        if (s.name() == "Main" && r.loadedMs == 0) r.loadedMs = MsSince(t0);
        // The skip a player taps once the intro is up (from its second frame, when it has started).
        gw::GameObject* skip = s.Find("Canvas/Intro/Skip");
        const bool introUp = skip && skip->activeInHierarchy();
        if (introUp && introWasUp) skip->GetComponent<gw::Button>()->Click();
        introWasUp = introUp;
        if (gw::GameObject* menu = s.Find("Canvas/MainMenu"); menu && menu->activeInHierarchy()) {
            r.menuMs = MsSince(t0);
            r.ok = 1;
            break;
        }
        engine.Frame(1.0 / 60.0);
    }
    std::error_code ec;
    std::filesystem::remove_all(o.dataDir, ec);
    return r;
}

// Runs `fn` in a child process; its Result comes back through a pipe, its peak memory from wait4.
template <class F>
bool InChild(F fn, Result& out, long& peakKb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        Result r = fn();
        ssize_t n = write(fds[1], &r, sizeof r);
        _exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    ssize_t n = read(fds[0], &out, sizeof out);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKb = usage.ru_maxrss;
    return n == static_cast<ssize_t>(sizeof out) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Report(benchmark::State& state, const std::string& scene, int workers, bool headless = true) {
    double menu = 0, loaded = 0, peak = 0;
    int runs = 0;
    for (auto _ : state) {
        Result r;
        long kb = 0;
        if (!InChild([&] { return StartUp(scene, workers, headless); }, r, kb) || !r.ok) {
            state.SkipWithError("start-up did not reach the menu");
            return;
        }
        state.SetIterationTime(r.firstFrameMs / 1000.0);
        menu += r.menuMs, loaded += r.loadedMs, peak = std::max(peak, static_cast<double>(kb));
        ++runs;
    }
    state.counters["to_menu_ms"] = menu / runs;
    state.counters["main_built_ms"] = loaded / runs;
    state.counters["peak_rss_mb"] = peak / 1024.0;
}

void BM_StartUp_Direct(benchmark::State& state) { Report(state, "Main", -1); }
void BM_StartUp_ThroughLoader(benchmark::State& state) { Report(state, "Loading", -1); }
void BM_StartUp_ThroughLoaderOnTheMainThread(benchmark::State& state) { Report(state, "Loading", 0); }
// In a window (registered only where there is a display, e.g. under xvfb-run): the first frame is
// drawn, so the loading screen's sprites are rasterised at their drawn size before it shows.
void BM_StartUp_WindowThroughLoader(benchmark::State& state) { Report(state, "Loading", -1, false); }

// The loader alone on Main's assets, workers as given (0: decoded in the pump on this thread).
void BM_DecodeMainAssets(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Result r;
        long kb = 0;
        const bool ok = InChild(
            [&] {
                Result x;
                gw::RegisterEngineComponents();
                RegisterGameComponents();
                gw::Engine engine;
                gw::AssetLoader::Options o = engine.loader().options();
                o.workers = workers;
                gw::AssetLoader loader(o);
                const auto t0 = Clock::now();
                for (const std::string& p : gw::AssetLoader::ReferencedAssets("scenes/Main.json")) loader.Load(p);
                loader.Drain();
                x.loadedMs = MsSince(t0);
                x.ok = 1;
                return x;
            },
            r, kb);
        if (!ok) {
            state.SkipWithError("decoding failed");
            return;
        }
        state.SetIterationTime(r.loadedMs / 1000.0);
        state.counters["peak_rss_mb"] = static_cast<double>(kb) / 1024.0;
    }
}

}  // namespace

BENCHMARK(BM_StartUp_Direct)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartUp_ThroughLoader)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartUp_ThroughLoaderOnTheMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeMainAssets)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        benchmark::RegisterBenchmark("BM_StartUp_WindowThroughLoader", BM_StartUp_WindowThroughLoader)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
