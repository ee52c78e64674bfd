// Arc bullets, which are made and destroyed rather than pooled. BM_ArcBulletsInFlight: S arc
// enemies at level 50 (speed 20, count 20, no pause between patterns) run their real firing loops
// until about 2,000 bullets are in flight, then per frame: bullets made and destroyed, time in the
// bullets' steps and Box2D, in the firing loops (which instantiate), in the end-of-frame
// destructions, and heap allocations. BM_ArcBulletCreate / BM_ArcBulletDestroy: one bullet's
// instantiation with its set-up, and its destruction, with the heap allocations of each.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "CountingNew.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/arcs/ArcGeometry.h"
#include "game/arcs/BulletSpawner.h"
#include "game/arcs/OldBullet.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/enemies/EnemyController.h"

namespace {

using Clock = std::chrono::steady_clock;
// Elapsed time comes back in nanoseconds as a double, so the totals in Split are nanoseconds too
// and get divided by 1000 where a counter reports microseconds.
double Since(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }
// A running total, meaningful only as the difference between two readings taken around the code
// being measured.
uint64_t Allocs() { return count_new::Count(); }

// Each bullet fired costs its enemy one health, so this has to outlast the whole run while still
// fitting a 32-bit int. The health lost doubles as the count of bullets made.
constexpr int kHealth = 1'000'000'000;

// Running totals in nanoseconds. TimedFrame only adds to them, so a measurement starts from zero
// by passing a fresh Split, as is done after the warm-up.
struct Split {
    double bulletSteps = 0, box2d = 0, loops = 0, frameWalk = 0, destructions = 0;
};

// Engine::Frame without rendering, with clocks around the parts we report.
void TimedFrame(gw::Engine& e, double dt, Split& s) {
    gw::Clock& clock = e.clock();
    gw::Scheduler& sched = e.scheduler();
    gw::Scene& scene = e.scene();
    clock.BeginFrame(dt);
    sched.BeginFrame(clock.frameCount(), clock.time(), clock.realTime());
    e.input().BeginFrame();
    scene.RunPendingStarts();
    // A frame may run no physics step or several, so the per-frame figures are averages over
    // however many steps fell due.
    while (clock.TakePhysicsStep()) {
        sched.BeginPhysicsStep(clock.physicsStepCount());
        // Inside a step the scheduler is given the fixed time, so the loops resumed below see the
        // step's time. The BeginFrame after the steps puts the frame's own time back.
        sched.BeginFrame(clock.frameCount(), clock.fixedTime(), clock.realTime());
        auto t = Clock::now();
        scene.RunPhysicsStep();
        s.bulletSteps += Since(t);
        t = Clock::now();
        e.physics().PhysicsStep(static_cast<float>(gw::Clock::kPhysicsStep));
        s.box2d += Since(t);
        t = Clock::now();
        sched.ResumePhysicsWaiters();
        s.loops += Since(t);
    }
    clock.EndPhysicsSteps();
    sched.BeginFrame(clock.frameCount(), clock.time(), clock.realTime());
    e.input().AfterPhysics();
    scene.RunPendingStarts();
    auto t = Clock::now();
    scene.RunFrame();
    // RunFrame's time is what gets reported as lifetime_checks_us_per_frame.
    s.frameWalk += Since(t);
    t = Clock::now();
    sched.ResumeFrameWaiters();
    // Firing loops can wait on a physics step or on a frame, so both resumptions add to the same
    // total.
    s.loops += Since(t);
    t = Clock::now();
    scene.ProcessDestructions();
    s.destructions += Since(t);
}

// A scene with a camera `viewHalfHeight` units high each way, a player far below and the
// difficulty at `level` with the Main scene's per-level changes.
gw::Scene& ArcScene(gw::Engine& engine, float viewHalfHeight, int level) {
    gw::Scene& scene = engine.ResetScene("Bench");
    auto& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 0, -10});
    cam.AddComponent<gw::Camera>().orthographicSize = viewHalfHeight;
    auto& player = scene.CreateObject("Player");
    player.SetTag("Player");
    player.transform().SetPosition({0, -viewHalfHeight * 0.9f, 0});
    auto& d = scene.CreateObject("DifficultyController");
    d.SetTag("DifficultyController");
    // Kept inactive until its fields are set. The component itself stays disabled even after the
    // object is activated below.
    d.SetActive(false);
    auto& dc = d.AddComponent<ExperimentalDifficulty>();
    dc.SetEnabled(false);
    dc.bulletSpeedChange = 0.4f;
    dc.bulletFrequencyChange = 0.3f;
    dc.bulletCountChange = 0.4f;
    dc.curLevel = level;
    d.SetActive(true);
    return scene;
}

// Looks only at root objects with this exact name and skips those already marked for destruction.
// It walks every root, which is why the benchmark calls it while timing is paused.
int CountBullets(gw::Scene& scene) {
    int n = 0;
    for (auto& r : scene.roots()) n += r->name() == "ArcBullet" && !r->IsDestroyed();
    return n;
}

void BM_ArcBulletsInFlight(benchmark::State& state) {
    const int spawners = static_cast<int>(state.range(0));
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    gw::Engine engine;
    const float half = 50;
    gw::Scene& scene = ArcScene(engine, half, 50);
    gw::TemplateRef bullet = gw::TemplateRef::Load("templates/arcs/ArcBullet.json");
    std::vector<EnemyController*> enemies;
    for (int i = 0; i < spawners; ++i) {
        auto& e = scene.CreateObject("ArcEnemy");
        // Inactive while being built, so that health and the bullet template are in place before
        // activation.
        e.SetActive(false);
        e.SetTag("Enemy");
        // Spreads the enemies evenly over the middle half of the view's height measure: with 19 of
        // them x runs from -25 to 25 in steps of 50 / 18, about 2.8. The max keeps a single enemy
        // from dividing by zero.
        float x = -half * 0.5f + half * static_cast<float>(i) / static_cast<float>(std::max(1, spawners - 1));
        e.transform().SetPosition({x, half * 0.8f, 0});
        auto& ec = e.AddComponent<EnemyController>();
        ec.health = kHealth;
        e.AddComponent<BulletSpawner>().bulletTemplate = bullet;
        e.SetActive(true);
        enemies.push_back(&ec);
    }
    auto made = [&] {
        int64_t n = 0;
        for (EnemyController* ec : enemies) n += kHealth - ec->health;  // one health a bullet
        return n;
    };

    const double dt = 1.0 / 60.0;
    Split warm;
    // 720 frames, 12 game seconds, bring the scene to its steady crowd; their timings go to a
    // Split that is never reported.
    for (int i = 0; i < 60 * 12; ++i) TimedFrame(engine, dt, warm);

    Split split;
    uint64_t frames = 0, allocs = 0, inFlight = 0;
    // Baselines taken after the warm-up, so that only bullets made and lost during the measured
    // frames count.
    const int64_t made0 = made();
    const int live0 = CountBullets(scene);
    for (auto _ : state) {
        uint64_t a0 = Allocs();
        TimedFrame(engine, dt, split);
        allocs += Allocs() - a0;
        ++frames;
        state.PauseTiming();
        inFlight += static_cast<uint64_t>(CountBullets(scene));
        state.ResumeTiming();
    }
    const double f = static_cast<double>(frames);
    const double created = static_cast<double>(made() - made0);
    // Destructions are not counted directly: they are the bullets made less the growth in live
    // ones. With 100 made and the crowd going from 2,000 to 2,010, 90 were destroyed.
    const double destroyed = created - static_cast<double>(CountBullets(scene) - live0);
    state.counters["in_flight"] = static_cast<double>(inFlight) / f;
    state.counters["made_per_frame"] = created / f;
    state.counters["destroyed_per_frame"] = destroyed / f;
    state.counters["bullet_steps_us_per_frame"] = split.bulletSteps / f / 1000;
    state.counters["box2d_us_per_frame"] = split.box2d / f / 1000;
    state.counters["firing_loops_us_per_frame"] = split.loops / f / 1000;
    state.counters["lifetime_checks_us_per_frame"] = split.frameWalk / f / 1000;
    state.counters["destructions_us_per_frame"] = split.destructions / f / 1000;
    // Charges all the time in the firing loops to the bullets made, including resumptions that
    // fired nothing.
    state.counters["firing_ns_per_bullet_made"] = created > 0 ? split.loops / created : 0;
    state.counters["destruction_ns_per_bullet"] = destroyed > 0 ? split.destructions / destroyed : 0;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / f;
    state.counters["allocs_per_bullet_made"] = created > 0 ? static_cast<double>(allocs) / created : 0;
}

// A fixed 600 frames, 10 game seconds, makes every run measure the same stretch of the firing.
BENCHMARK(BM_ArcBulletsInFlight)->Arg(19)->Unit(benchmark::kMicrosecond)->Iterations(600);

// One bullet as the spawner places it: instantiated facing its arc's centre, then set up.
void Place(const gw::TemplateRef& t, int i) {
    // The slot repeats every 20 bullets, so bullet 23 lands where bullet 3 did.
    ArcGeometry arc;
    gw::vec3 c{0, 0, 0};
    gw::vec3 at = arc.Position(c, 2, i % 20, 20);
    gw::GameObject& b = gw::Instantiate(t, at, ArcGeometry::FacingCenter(at, c));
    b.GetComponent<OldBullet>()->BulletSetup(false, 20, OldBullet::movementType::Angular);
}

// Walks the roots while calling Destroy, so it relies on Destroy leaving that list unchanged until
// ProcessDestructions runs.
void DestroyAll(gw::Scene& scene) {
    for (auto& r : scene.roots())
        if (r->name() == "ArcBullet") scene.Destroy(r.get());
}

// Bullets live at least a frame: started, their bodies in the world, stepped once.
void LiveAFrame(gw::Engine& engine) {
    Split ignored;
    TimedFrame(engine, 1.0 / 30.0, ignored);
}

// Bullets per iteration, enough to make the cost of pausing and resuming the timer small beside
// the work. The reported time is for the whole batch: 100 us would mean 0.5 us a bullet.
constexpr int kBatch = 200;

void BM_ArcBulletCreate(benchmark::State& state) {
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    gw::Engine engine;
    gw::Scene& scene = ArcScene(engine, 10, 50);
    gw::TemplateRef t = gw::TemplateRef::Load("templates/arcs/ArcBullet.json");
    uint64_t allocs = 0, bullets = 0;
    for (auto _ : state) {
        uint64_t a0 = Allocs();
        for (int i = 0; i < kBatch; ++i) Place(t, i);
        allocs += Allocs() - a0;
        bullets += kBatch;
        // Clearing the batch is untimed and happens every iteration, so each one starts without
        // bullets left from the last.
        state.PauseTiming();
        LiveAFrame(engine);
        DestroyAll(scene);
        scene.ProcessDestructions();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(bullets));
    state.counters["allocs_per_bullet"] = static_cast<double>(allocs) / static_cast<double>(bullets);
}

void BM_ArcBulletDestroy(benchmark::State& state) {
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    gw::Engine engine;
    gw::Scene& scene = ArcScene(engine, 10, 50);
    gw::TemplateRef t = gw::TemplateRef::Load("templates/arcs/ArcBullet.json");
    uint64_t allocs = 0, bullets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBatch; ++i) Place(t, i);
        LiveAFrame(engine);
        state.ResumeTiming();
        // Read after the batch is built and has lived its frame, so only the allocations of
        // destroying are counted. The timed part covers both the marking in DestroyAll and the
        // removal in ProcessDestructions.
        uint64_t a0 = Allocs();
        DestroyAll(scene);
        scene.ProcessDestructions();
        allocs += Allocs() - a0;
        bullets += kBatch;
    }
    state.SetItemsProcessed(static_cast<int64_t>(bullets));
    state.counters["allocs_per_bullet"] = static_cast<double>(allocs) / static_cast<double>(bullets);
}

BENCHMARK(BM_ArcBulletCreate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArcBulletDestroy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
