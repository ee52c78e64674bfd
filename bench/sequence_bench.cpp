// 100,000 sequences each waiting one frame in a loop: the cost of one resume, and the heap
// allocations a warm frame makes (counted by replacing the global operator new).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"

// Our operator new is malloc underneath, so free is its match; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<size_t> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Ticker : public gw::Component {
public:
    long long ticks = 0;
    gw::Sequence Tick() {
        for (;;) {
            ++ticks;
            co_await gw::NextFrame{};
        }
    }
};

void BM_ResumeOneFrameWaits(benchmark::State& state) {
    const int sequences = static_cast<int>(state.range(0));
    const int perComponent = 1000;
    gw::Log::SetEcho(false);
    gw::Engine engine;
    gw::Scene& scene = engine.ResetScene();
    for (int i = 0; i < sequences; i += perComponent) {
        auto& t = scene.CreateObject("T").AddComponent<Ticker>();
        for (int k = 0; k < perComponent && i + k < sequences; ++k) t.StartSequence(t.Tick());
    }
    for (int i = 0; i < 10; ++i) engine.Frame(1.0 / 60.0);  // warm the queues and pools

    size_t before = g_allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        engine.Frame(1.0 / 60.0);
        ++frames;
    }
    size_t allocations = g_allocations.load() - before;
    state.SetItemsProcessed(frames * sequences);
    // Rate of (resumes / 1e9), inverted: nanoseconds per resume.
    state.counters["ns_per_resume"] = benchmark::Counter(static_cast<double>(frames * sequences) / 1e9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    gw::Log::SetEcho(true);
}
BENCHMARK(BM_ResumeOneFrameWaits)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
