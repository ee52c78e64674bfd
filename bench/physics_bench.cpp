// 10,000 dynamic circle bodies stepped through our physics layer against the same bodies in a bare
// Box2D world. Each benchmark sets its world up, lets it settle for 50 steps, then times a fixed
// number of steps, so both time the same trajectory. Two layouts: "pile" (falling onto a floor,
// contact-heavy) and "spread" (apart, drifting, few contacts: our per-body cost shows most).
// Layer/box2dOnly:1 steps the b2World inside our layer directly: Box2D alone, with our listener
// and filter installed, to tell our per-body work from the step itself.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>

#include "engine/app/Engine.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Scene.h"

namespace {

constexpr int kBodies = 10000;
constexpr int kColumns = 100;
constexpr float kRadius = 0.1f;
constexpr float kSpacing = 0.25f;
constexpr float kDt = 0.02f;
constexpr int kSettle = 50;
constexpr int kTimedSteps = 200;

struct Layout {
    bool pile;
    b2Vec2 Position(int i) const {
        float x = static_cast<float>(i % kColumns) * kSpacing - kColumns * kSpacing * 0.5f;
        float y = static_cast<float>(i / kColumns) * kSpacing + 1.0f;
        return pile ? b2Vec2(x, y) : b2Vec2(x * 4, y * 4);
    }
    b2Vec2 Velocity(int i) const { return pile ? b2Vec2(0, 0) : b2Vec2(0.3f * static_cast<float>(i % 7 - 3), 0.5f); }
    float gravity() const { return pile ? 1.0f : 0.0f; }
};

void Bare(benchmark::State& state) {
    Layout layout{state.range(0) != 0};
    b2World world(b2Vec2(0, gw::PhysicsWorld::kGravity));
    world.SetAllowSleeping(false);
    if (layout.pile) {
        b2BodyDef gd;
        gd.position.Set(0, -0.5f);
        b2PolygonShape floor;
        floor.SetAsBox(kColumns * kSpacing, 0.5f);
        world.CreateBody(&gd)->CreateFixture(&floor, 0);
    }
    b2CircleShape circle;
    circle.m_radius = kRadius;
    for (int i = 0; i < kBodies; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = layout.Position(i);
        def.linearVelocity = layout.Velocity(i);
        def.gravityScale = layout.gravity();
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
    Layout layout{state.range(0) != 0};
    gw::Engine engine;
    gw::Scene& scene = engine.ResetScene();
    gw::PhysicsWorld& physics = engine.physics();
    physics.SetCollisionMatrix(gw::CollisionMatrix{});
    if (layout.pile) {
        gw::GameObject& floor = scene.CreateObject("floor");
        floor.transform().SetPosition({0, -0.5f, 0});
        floor.AddComponent<gw::BoxCollider2D>().size = {kColumns * kSpacing * 2, 1};
    }
    for (int i = 0; i < kBodies; ++i) {
        gw::GameObject& o = scene.CreateObject("ball");
        b2Vec2 p = layout.Position(i);
        o.transform().SetPosition({p.x, p.y, 0});
        auto& rb = o.AddComponent<gw::Rigidbody2D>();
        rb.gravityScale = layout.gravity();
        b2Vec2 v = layout.Velocity(i);
        rb.SetVelocity({v.x, v.y});
        o.AddComponent<gw::CircleCollider2D>().radius = kRadius;
    }
    for (int i = 0; i < kSettle; ++i) physics.PhysicsStep(kDt);
    if (state.range(1))
        for (auto _ : state) physics.world().Step(kDt, 8, 3);
    else
        for (auto _ : state) physics.PhysicsStep(kDt);
    state.counters["bodies"] = kBodies;
}

}  // namespace

BENCHMARK(Bare)->Arg(1)->Arg(0)->ArgName("pile")->Iterations(kTimedSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(Layer)->Args({1, 0})->Args({0, 0})->Args({0, 1})->ArgNames({"pile", "box2dOnly"})->Iterations(kTimedSteps)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
