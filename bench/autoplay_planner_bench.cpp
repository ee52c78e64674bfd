// The autopilot's planner, one decision per iteration, on situations like those of a real run:
// a calm straight stretch, a corner about to turn, and a crowded screen of N bullets around the
// character (N = 0, 30, 100, 300), each flying straight at 3-9 units a second. Items per second
// are decisions; a 60 Hz run makes one decision a frame, so 1 s / (60 x the time per decision) is
// the most game time per second the planner alone leaves room for.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "apps/gemwake/autoplay/Planner.h"

using namespace autoplay;
using gw::vec2;

namespace {

const Box kView{{-5.4f, -9.6f}, {5.4f, 9.6f}};

// The course as the autopilot sees it: tile boxes 30.72 long and 7.68 wide, one after the other.
Snapshot Straight(int bullets, uint32_t seed) {
    Snapshot s;
    s.player = {0.4f, -3.0f};
    s.view = kView;
    for (int i = -1; i < 4; ++i)
        s.path.push_back(
            Box{{-3.84f, -15.36f + 30.72f * static_cast<float>(i)}, {3.84f, 15.36f + 30.72f * static_cast<float>(i)}});
    s.courseVelocity = {0, -8};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(-5.4f, 5.4f), y(-9.6f, 9.6f), speed(3, 9), turn(0, 6.2831853f);
    for (int i = 0; i < bullets; ++i) {
        float a = turn(rng);
        s.bullets.push_back({{x(rng), y(rng)}, speed(rng) * vec2(std::cos(a), std::sin(a)), 0.15f});
    }
    s.gems = {{1.5f, 2.0f}, {-2.0f, 5.0f}};
    return s;
}

Snapshot Corner() {
    Snapshot s;
    s.player = {0, -2};
    s.view = kView;
    s.path = {Box{{-3.84f, -200.0f}, {3.84f, 15.7f}}, Box{{-3.84f, 8.0f}, {200.0f, 15.7f}}};
    s.courseVelocity = {0, -8};
    s.turnIn = 1.2f;
    s.velocityAfterTurn = {-8, 0};
    s.hasGoal = true;
    s.goal = {0, 11.84f};
    return s;
}

void BM_ChooseTargetCrowd(benchmark::State& state) {
    const Snapshot s = Straight(static_cast<int>(state.range(0)), 7);
    for (auto _ : state) benchmark::DoNotOptimize(ChooseTarget(s));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChooseTargetCrowd)->Arg(0)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_ChooseTargetCorner(benchmark::State& state) {
    const Snapshot s = Corner();
    for (auto _ : state) benchmark::DoNotOptimize(ChooseTarget(s));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChooseTargetCorner)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
