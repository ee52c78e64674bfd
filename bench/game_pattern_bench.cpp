// The spiral: S sequence shots a frame (Arg), each bullet turning 90 degrees over 120 frames,
// speeding up over 60 and vanishing after 500, so about 500 x S bullets are in flight (1,000 at
// 2 shots, 10,000 at 20, 50,000 at 100). In the same run, frame by frame beside ours, the same
// spiral in libbulletml with a bare mover (when libbulletml-dev was found at configure time).
//
// Per bullet and frame: the whole cost of ours (the engine frame: scripts, bullet steps with the
// view test, physics with contacts) and the peer's, and their ratio; the frame in ms; where our
// time goes; heap allocations per frame once warm (a counting operator new); heap bytes per
// pooled bullet (what the heap holds more once the pool has grown: its blocks, the large lists it
// maps and the recycled keep's arenas, divided by the bullets the pool made); and the
// goals as ratios, goal_*_ratio (at most 1 meets the goal).
//
//   build/release/bench/game_pattern_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#ifdef GEMWAKE_HAVE_BULLETML
// clang-format off
#include <bulletml/bulletmlparser.h>
#include <bulletml/bulletmlparser-tinyxml.h>
#include <bulletml/bulletmlrunner.h>
// clang-format on
#endif

#include "CountingNew.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/sequence/Recycled.h"
#include "game/GameComponents.h"
#include "game/common/Heading.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double, std::nano>(Clock::now() - t).count(); }

constexpr int kTurnFrames = 120, kSpeedFrames = 60, kLifeFrames = 500;
constexpr float kSequenceDegrees = 7.3f;

struct Split {
    double scripts = 0, bulletStep = 0, physics = 0, rest = 0, frame = 0;
};

// Engine::Frame, step by step, with clocks around the parts we report.
void TimedFrame(gw::Engine& e, double dt, Split& s) {
    const auto start = Clock::now();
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
        s.physics += Since(t);
        t = Clock::now();
        sched.ResumePhysicsWaiters();
        s.scripts += Since(t);
    }
    clock.EndPhysicsSteps();
    sched.BeginFrame(clock.frameCount(), clock.time(), clock.realTime());
    e.input().AfterPhysics();
    scene.RunPendingStarts();
    scene.RunFrame();
    auto t = Clock::now();
    sched.ResumeFrameWaiters();
    s.scripts += Since(t);
    scene.ProcessDestructions();
    const double total = Since(start);
    s.frame += total;
}

BulletAction Act(BulletActionType type, float frames) {
    BulletAction a;
    a.type = type;
    a.waitTime = {frames, 0, 0};
    return a;
}

// Our spiral: one pattern firing S shots every frame.
struct Ours {
    gw::Engine engine;
    BulletManager* pool = nullptr;

    explicit Ours(int shots) {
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
        pool = &poolObject.AddComponent<BulletManager>();
        pool->bulletTemplates = {gw::TemplateRef::Load("templates/bullets/small_magenta.json")};
        pool->player = &player;
        pool->MainCam = &cam;
        poolObject.SetActive(true);

        auto& po = scene.CreateObject("Pattern");
        po.SetActive(false);
        po.transform().SetRotation(Heading::Absolute(180));
        auto& pattern = po.AddComponent<BulletPattern>();
        FireAction rep;
        rep.type = FireActionType::StartRepeat;
        rep.repeatCount = {static_cast<float>(shots), 0};
        FireAction fire;
        fire.type = FireActionType::Fire;
        fire.direction = DirectionType::Sequence;
        fire.angle = {kSequenceDegrees, 0, 0};
        fire.bulletTagIndex = 1;
        FireAction end;
        end.type = FireActionType::EndRepeat;
        pattern.fireTags.resize(1);
        pattern.fireTags[0].actions = {rep, fire, end};
        BulletAction turn = Act(BulletActionType::ChangeDirection, kTurnFrames);
        turn.direction = DirectionType::Relative;
        turn.angle = {90, 0, 0};
        BulletAction faster = Act(BulletActionType::ChangeSpeed, kSpeedFrames);
        faster.speed = {4, 0, 0};
        BulletTag tag;
        tag.speed = {1, 0, 0};
        tag.actions = std::make_shared<const std::vector<BulletAction>>(std::vector<BulletAction>{
            turn, faster, Act(BulletActionType::Wait, kLifeFrames), Act(BulletActionType::Deactivate, 0)});
        pattern.bulletTags = {tag};
        pattern.started = true;
        pattern.waitBeforeRepeating = 1;
        po.SetActive(true);
    }
};

#ifdef GEMWAKE_HAVE_BULLETML
// The same spiral in libbulletml: every frame the top runner and each bullet's runner run, then
// a bare mover moves each bullet along its direction and speed.
const char* kSpiralXml = R"(<?xml version="1.0" ?>
<bulletml type="vertical">
<action label="top">
  <repeat><times>1000000</times><action>
    <repeat><times>$1</times><action>
      <fire><direction type="sequence">7.3</direction><speed>1</speed><bulletRef label="spin"/></fire>
    </action></repeat>
    <wait>1</wait>
  </action></repeat>
</action>
<bullet label="spin"><action>
  <changeDirection><direction type="relative">90</direction><term>120</term></changeDirection>
  <changeSpeed><speed>4</speed><term>60</term></changeSpeed>
  <wait>500</wait>
  <vanish/>
</action></bullet>
</bulletml>
)";

struct Peer {
    struct Shot {
        double x = 0, y = 0, dir = 0, speed = 0;
        BulletMLRunner* runner = nullptr;
        bool gone = false;
    };
    class Runner : public BulletMLRunner {
    public:
        Runner(BulletMLParser* p, Peer& w, size_t self) : BulletMLRunner(p), self_(self), world_(w) {}
        Runner(BulletMLState* s, Peer& w, size_t self) : BulletMLRunner(s), self_(self), world_(w) {}
        double getBulletDirection() override { return self_ == kTop ? 180 : world_.shots[self_].dir; }
        double getAimDirection() override { return 180; }
        double getBulletSpeed() override { return self_ == kTop ? 0 : world_.shots[self_].speed; }
        double getDefaultSpeed() override { return 1; }
        double getRank() override { return 0; }
        void createSimpleBullet(double d, double s) override { world_.Add(d, s, nullptr); }
        void createBullet(BulletMLState* state, double d, double s) override { world_.Add(d, s, state); }
        int getTurn() override { return world_.turn; }
        void doVanish() override {
            if (self_ != kTop) world_.shots[self_].gone = true;
        }
        void doChangeDirection(double d) override { world_.shots[self_].dir = d; }
        void doChangeSpeed(double s) override { world_.shots[self_].speed = s; }
        static constexpr size_t kTop = ~size_t{0};
        size_t self_;

    private:
        Peer& world_;
    };

    std::vector<Shot> shots;
    int turn = 0;
    BulletMLParser* parser = nullptr;
    Runner* top = nullptr;
    std::string file;

    explicit Peer(int perFrame) {
        std::string xml = kSpiralXml;
        xml.replace(xml.find("$1"), 2, std::to_string(perFrame));
        char name[] = "/tmp/gemwake_spiral_XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) return;
        if (write(fd, xml.data(), xml.size()) != static_cast<ssize_t>(xml.size())) {}
        close(fd);
        file = name;
        parser = new BulletMLParserTinyXML(file.c_str());
        parser->build();
        top = new Runner(parser, *this, Runner::kTop);
    }
    ~Peer() {
        for (Shot& s : shots) delete s.runner;
        delete top;
        delete parser;
        if (!file.empty()) std::remove(file.c_str());
    }
    void Add(double d, double s, BulletMLState* state) {
        Shot shot;
        shot.dir = d;
        shot.speed = s;
        size_t self = shots.size();
        if (state) shot.runner = new Runner(state, *this, self);
        shots.push_back(shot);
    }
    void Frame() {
        top->run();
        for (size_t i = 0; i < shots.size();) {
            Shot& s = shots[i];
            if (s.runner && !s.runner->isEnd()) s.runner->run();
            if (s.gone) {
                delete s.runner;
                s = shots.back();
                shots.pop_back();
                if (i < shots.size() && shots[i].runner) static_cast<Runner*>(shots[i].runner)->self_ = i;
                continue;
            }
            const double r = s.dir * M_PI / 180.0;
            s.x += std::sin(r) * s.speed;
            s.y -= std::cos(r) * s.speed;
            ++i;
        }
        ++turn;
    }
};
#endif

void BM_Spiral(benchmark::State& state) {
    const int shots = static_cast<int>(state.range(0));
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    Ours ours(shots);
    const double dt = 1.0 / 60.0;
    Split warm;
    struct mallinfo2 before = mallinfo2();
    const size_t arenaBefore = gw::recycled::ArenaBytes();
    for (int i = 0; i < kLifeFrames + 200; ++i) TimedFrame(ours.engine, dt, warm);
    struct mallinfo2 after = mallinfo2();
    const size_t arenaAfter = gw::recycled::ArenaBytes();
    const size_t pooled = ours.pool->bullets[0].bl.size();

#ifdef GEMWAKE_HAVE_BULLETML
    Peer peer(shots);
    for (int i = 0; i < kLifeFrames + 200; ++i) peer.Frame();
    double peerNs = 0, peerBullets = 0;
#endif

    count_new::TraceNext(count_new::TraceWanted());
    Split split;
    uint64_t frames = 0, allocs = 0, inFlight = 0;
    for (auto _ : state) {
        uint64_t a0 = count_new::Count();
        TimedFrame(ours.engine, dt, split);
        allocs += count_new::Count() - a0;
        ++frames;
        inFlight += static_cast<uint64_t>(ours.pool->bulletCount);
#ifdef GEMWAKE_HAVE_BULLETML
        state.PauseTiming();
        auto t = Clock::now();
        peer.Frame();
        peerNs += Since(t);
        peerBullets += static_cast<double>(peer.shots.size());
        state.ResumeTiming();
#endif
    }
    const double f = static_cast<double>(frames);
    const double bullets = static_cast<double>(inFlight) / f;
    const double perBulletFrame = split.frame / f / bullets;
    state.counters["in_flight"] = bullets;
    state.counters["frame_ms"] = split.frame / f / 1e6;
    state.counters["ns_per_bullet"] = perBulletFrame;
    state.counters["scripts_ns"] = split.scripts / f / bullets;
    state.counters["bullet_step_ns"] = split.bulletStep / f / bullets;
    state.counters["physics_ns"] = split.physics / f / bullets;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / f;
    state.counters["heap_bytes_per_bullet"] = static_cast<double>(after.uordblks + after.hblkhd - before.uordblks -
                                                                  before.hblkhd + (arenaAfter - arenaBefore)) /
                                              static_cast<double>(pooled);
    state.counters["pooled"] = static_cast<double>(pooled);
    // The goals as ratios (1 or less meets one): 50,000 bullets in 8 ms a frame, 512 bytes a
    // pooled bullet, and beside the peer at most 1.0x its cost at 20 shots and 0.5x at 100.
    state.counters["goal_frame_ratio"] = split.frame / f / 1e6 / (8.0 * bullets / 50000.0);
    state.counters["goal_heap_ratio"] = state.counters["heap_bytes_per_bullet"] / 512.0;
#ifdef GEMWAKE_HAVE_BULLETML
    const double peerPer = peerNs / peerBullets;
    state.counters["peer_in_flight"] = peerBullets / f;
    state.counters["peer_ns_per_bullet"] = peerPer;
    state.counters["vs_peer"] = perBulletFrame / peerPer;
    state.counters["goal_peer_ratio"] = perBulletFrame / peerPer / (shots >= 100 ? 0.5 : 1.0);
#endif
}

BENCHMARK(BM_Spiral)->ArgName("shots")->Arg(2)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
