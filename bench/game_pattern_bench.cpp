// A pattern that keeps N bullets in flight: N / 500 sequence shots a frame (20 for N = 10,000),
// each bullet turning 90 degrees over 120 frames, speeding up over 60 and vanishing after 500.
// Per frame: time in scripts and sequences, in the bullets' physics work and Box2D, in the view
// test; heap allocations once warm; heap bytes per pooled bullet; and, in the same run, a bare
// Box2D world stepping N bodies at the same velocities.
// The counting operator new below pairs malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <execinfo.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/common/Heading.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"

namespace {
std::atomic<uint64_t> g_allocs{0};
int g_trace = 0;  // GEMWAKE_TRACE_ALLOCS: print where the first few warm allocations come from
}  // namespace
void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (g_trace > 0) {
        --g_trace;
        int keep = g_trace;
        g_trace = 0;
        void* frames[12];
        int depth = backtrace(frames, 12);
        backtrace_symbols_fd(frames, depth, 2);
        g_trace = keep;
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

struct Split {
    double scripts = 0, bulletStep = 0, box2d = 0, frameWalk = 0;
    uint64_t steps = 0;
};

// Engine::Frame, step by step, with clocks around the parts we report.
void TimedFrame(gw::Engine& e, double dt, Split& s) {
    gw::Clock& clock = e.clock();
    gw::Scheduler& sched = e.scheduler();
    gw::Scene& scene = e.scene();
    clock.BeginFrame(dt);
    sched.BeginFrame(clock.frameCount(), clock.time(), clock.realTime());
    e.input().BeginFrame();
    scene.RunPendingStarts();
    while (clock.TakePhysicsStep()) {
        sched.BeginPhysicsStep(clock.physicsStepCount());
        sched.BeginFrame(clock.frameCount(), clock.fixedTime(), clock.realTime());
        auto t = Clock::now();
        scene.RunPhysicsStep();
        s.bulletStep += Since(t);
        t = Clock::now();
        e.physics().PhysicsStep(static_cast<float>(gw::Clock::kPhysicsStep));
        s.box2d += Since(t);
        t = Clock::now();
        sched.ResumePhysicsWaiters();
        s.scripts += Since(t);
        ++s.steps;
    }
    clock.EndPhysicsSteps();
    sched.BeginFrame(clock.frameCount(), clock.time(), clock.realTime());
    e.input().AfterPhysics();
    scene.RunPendingStarts();
    auto t = Clock::now();
    scene.RunFrame();
    s.frameWalk += Since(t);
    t = Clock::now();
    sched.ResumeFrameWaiters();
    s.scripts += Since(t);
    scene.ProcessDestructions();
}

BulletAction Act(BulletActionType type, float frames) {
    BulletAction a;
    a.type = type;
    a.waitTime = {frames, 0, 0};
    return a;
}

void BM_PatternFlight(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int perFrame = n / 500;
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    gw::Engine engine;
    gw::Scene& scene = engine.ResetScene("Bench");

    auto& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 0, -10});
    cam.AddComponent<gw::Camera>().orthographicSize = 200;  // everything stays in view
    auto& player = scene.CreateObject("Player");
    player.SetTag("Player");
    player.transform().SetPosition({0, -500, 0});
    auto& poolObject = scene.CreateObject("BulletPool");
    poolObject.SetActive(false);
    auto& pool = poolObject.AddComponent<BulletManager>();
    pool.bulletTemplates = {gw::TemplateRef::Load("templates/bullets/small_magenta.json")};
    pool.player = &player;
    pool.MainCam = &cam;
    poolObject.SetActive(true);

    auto& po = scene.CreateObject("Pattern");
    po.SetActive(false);
    po.transform().SetRotation(Heading::Absolute(180));
    auto& pattern = po.AddComponent<BulletPattern>();
    FireAction rep;
    rep.type = FireActionType::StartRepeat;
    rep.repeatCount = {static_cast<float>(perFrame), 0};
    FireAction fire;
    fire.type = FireActionType::Fire;
    fire.direction = DirectionType::Sequence;
    fire.angle = {7.3f, 0, 0};
    fire.bulletTagIndex = 1;
    FireAction end;
    end.type = FireActionType::EndRepeat;
    pattern.fireTags.resize(1);
    pattern.fireTags[0].actions = {rep, fire, end};
    BulletAction turn = Act(BulletActionType::ChangeDirection, 120);
    turn.direction = DirectionType::Relative;
    turn.angle = {90, 0, 0};
    BulletAction faster = Act(BulletActionType::ChangeSpeed, 60);
    faster.speed = {4, 0, 0};
    BulletTag tag;
    tag.speed = {1, 0, 0};
    tag.actions = std::make_shared<const std::vector<BulletAction>>(std::vector<BulletAction>{
        turn, faster, Act(BulletActionType::Wait, 500), Act(BulletActionType::Deactivate, 0)});
    pattern.bulletTags = {tag};
    pattern.started = true;
    pattern.waitBeforeRepeating = 1;
    po.SetActive(true);

    const double dt = 1.0 / 60.0;
    Split warm;
    struct mallinfo2 before = mallinfo2();
    for (int i = 0; i < 700; ++i) TimedFrame(engine, dt, warm);
    struct mallinfo2 after = mallinfo2();
    const size_t pooled = pool.bullets[0].bl.size();

    // The bare world: N circle bodies like the bullets', driven at the bullets' velocities.
    b2World bare(b2Vec2(0, 0));
    std::vector<b2Body*> bareBodies;
    std::vector<gw::Rigidbody2D*> bodies;
    std::vector<Bullet*> flights;
    for (auto& r : pool.bullets[0].bl) {
        bodies.push_back(r->GetComponent<gw::Rigidbody2D>());
        flights.push_back(r.Get());
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.fixedRotation = true;
        def.allowSleep = false;
        def.position.Set(static_cast<float>(i % 100) * 0.5f, static_cast<float>(i / 100) * 0.5f);
        b2Body* b = bare.CreateBody(&def);
        b2CircleShape c;
        c.m_radius = 0.09f;
        b2FixtureDef fd;
        fd.shape = &c;
        fd.filter.categoryBits = 1u << 9;
        fd.filter.maskBits = 1u << 8;
        b->CreateFixture(&fd);
        b2MassData md{0.02f, b2Vec2(0, 0), 0};
        b->SetMassData(&md);
        bareBodies.push_back(b);
    }

    if (std::getenv("GEMWAKE_TRACE_ALLOCS")) g_trace = 3;
    Split split;
    double bareNs = 0, viewNs = 0;
    uint64_t frames = 0, allocs = 0, inFlight = 0;
    for (auto _ : state) {
        uint64_t a0 = g_allocs.load(std::memory_order_relaxed);
        TimedFrame(engine, dt, split);
        allocs += g_allocs.load(std::memory_order_relaxed) - a0;
        ++frames;
        inFlight += static_cast<uint64_t>(pool.bulletCount);

        state.PauseTiming();
        for (size_t i = 0; i < bodies.size(); ++i) {
            bool live = bodies[i]->gameObject().activeSelf();
            bareBodies[i]->SetEnabled(live);
            if (live) {
                gw::vec2 v = bodies[i]->velocity();
                bareBodies[i]->SetLinearVelocity(b2Vec2(v.x, v.y));
            }
        }
        state.ResumeTiming();
        auto t = Clock::now();
        bare.Step(static_cast<float>(gw::Clock::kPhysicsStep), 8, 3);
        bareNs += Since(t) * (static_cast<double>(split.steps) / static_cast<double>(frames));  // steps per frame

        // The view test alone, as the bullets run it in their step (planes once per step, then
        // each bullet's sprite box), after the bodies have moved them as in the real step.
        t = Clock::now();
        const Bullet::StepContext ctx = Bullet::StepContext::Current();
        int seen = 0;
        for (Bullet* b : flights)
            if (b->InFlight()) seen += b->InView(ctx);
        benchmark::DoNotOptimize(seen);
        viewNs += Since(t);
    }
    const double f = static_cast<double>(frames);
    const double bullets = static_cast<double>(inFlight) / f;
    state.counters["in_flight"] = bullets;
    state.counters["scripts_ns_per_bullet"] = split.scripts / f / bullets;
    state.counters["scripts_us_per_frame"] = split.scripts / f / 1000;
    state.counters["component_walk_us_per_frame"] = split.frameWalk / f / 1000;
    state.counters["bullet_step_us_per_frame"] = split.bulletStep / f / 1000;
    state.counters["view_test_us_per_frame"] = viewNs / f / 1000;
    state.counters["box2d_us_per_frame"] = split.box2d / f / 1000;
    state.counters["bare_box2d_us_per_frame"] = bareNs / f / 1000;
    state.counters["physics_vs_bare"] = (split.box2d + split.bulletStep - viewNs) / bareNs;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / f;
    state.counters["heap_bytes_per_bullet"] =
        static_cast<double>(after.uordblks - before.uordblks) / static_cast<double>(pooled);
    state.counters["pooled"] = static_cast<double>(pooled);
    state.counters["bullet_component_bytes"] = sizeof(Bullet);
}

BENCHMARK(BM_PatternFlight)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
