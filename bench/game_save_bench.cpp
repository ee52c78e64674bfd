// What a save costs the frame: the whole write on the frame loop (temporary file, fsync, rename,
// fsync of the folder), against handing the snapshot to the writer, which writes it on its own
// thread. The folder is $GEMWAKE_BENCH_DIR, else the system's temporary folder (which may be in
// memory, where fsync is free: point it at a real disk to see the difference).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/progress/SaveStore.h"
#include "game/progress/SaveWriter.h"

namespace {

std::filesystem::path BenchDir() {
    const char* base = std::getenv("GEMWAKE_BENCH_DIR");
    std::filesystem::path dir = base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    dir /= "gemwake-save-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_SaveOnTheFrame(benchmark::State& state) {
    const auto dir = BenchDir();
    SaveStore store(dir);
    Save s;
    std::string error;
    for (auto _ : state) {
        ++s.curGemCount;
        if (!store.Save(s, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove_all(dir);
}

void BM_SaveHandedToTheWriter(benchmark::State& state) {
    const auto dir = BenchDir();
    SaveWriter writer;
    Save s;
    for (auto _ : state) {
        ++s.curGemCount;
        writer.Submit(dir.string(), s);
    }
    writer.Flush();  // not timed: the loop is over
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_SaveOnTheFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveHandedToTheWriter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
