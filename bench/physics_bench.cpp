// 10,000 dynamic circle bodies stepped through our physics layer against the same bodies in a bare
// Box2D world. Each benchmark sets its world up, lets it settle for 50 steps, then times a fixed
// number of steps, so both time the same trajectory. The bodies start apart and drift at mixed
// speeds, so rows run into each other now and then: every body moves every step (our per-body
// work shows in full) and contacts are begun and reported. A stacked pile of 10,000 circles was
// tried and dropped: Box2D alone needs over a second per step for it on this machine.
// Layer/box2dOnly:1 steps the b2World inside our layer directly: Box2D alone, with our listener
// and filter installed, to tell our per-body work from the step itself.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>

#include "engine/app/Engine.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Scene.h"

namespace {

constexpr int kBodies = 10000;
constexpr int kColumns = 100;
constexpr float kRadius = 0.1f;
constexpr float kSpacing = 1.0f;
constexpr float kDt = 0.02f;
constexpr int kSettle = 50;
constexpr int kTimedSteps = 200;

b2Vec2 StartPosition(int i) {
    float col = static_cast<float>(i % kColumns), row = static_cast<float>(i / kColumns);
    return b2Vec2((col - kColumns * 0.5f) * kSpacing, row * kSpacing + 1);
}
b2Vec2 StartVelocity(int i) { return b2Vec2(0.3f * static_cast<float>(i % 7 - 3), 0.5f); }

void Bare(benchmark::State& state) {
    b2World world(b2Vec2(0, gw::PhysicsWorld::kGravity));
    world.SetAllowSleeping(false);
    b2CircleShape circle;
    circle.m_radius = kRadius;
    for (int i = 0; i < kBodies; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = StartPosition(i);
        def.linearVelocity = StartVelocity(i);
        def.gravityScale = 0;
        def.angularDamping = 0.05f;
        def.allowSleep = false;
        b2FixtureDef fd;
        fd.shape = &circle;
        fd.density = 1.0f / (b2_pi * kRadius * kRadius);  // mass 1, as the component asks
        world.CreateBody(&def)->CreateFixture(&fd);
    }
    for (int i = 0; i < kSettle; ++i) world.Step(kDt, 8, 3);
    for (auto _ : state) world.Step(kDt, 8, 3);
    state.counters["bodies"] = kBodies;
}

void Layer(benchmark::State& state) {
    gw::Engine engine;
    gw::Scene& scene = engine.ResetScene();
    gw::PhysicsWorld& physics = engine.physics();
    physics.SetCollisionMatrix(gw::CollisionMatrix{});
    for (int i = 0; i < kBodies; ++i) {
        gw::GameObject& o = scene.CreateObject("ball");
        b2Vec2 p = StartPosition(i);
        o.transform().SetPosition({p.x, p.y, 0});
        auto& rb = o.AddComponent<gw::Rigidbody2D>();
        rb.gravityScale = 0;
        b2Vec2 v = StartVelocity(i);
        rb.SetVelocity({v.x, v.y});
        o.AddComponent<gw::CircleCollider2D>().radius = kRadius;
    }
    for (int i = 0; i < kSettle; ++i) physics.PhysicsStep(kDt);
    if (state.range(0))
        for (auto _ : state) physics.world().Step(kDt, 8, 3);
    else
        for (auto _ : state) physics.PhysicsStep(kDt);
    state.counters["bodies"] = kBodies;
}

}  // namespace

BENCHMARK(Bare)->Iterations(kTimedSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(Layer)->Arg(0)->Arg(1)->ArgName("box2dOnly")->Iterations(kTimedSteps)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
