// One seed, one script, headless fixed steps: the same positions every run; another seed differs.
#include <gtest/gtest.h>

#include <bit>

#include "engine/math/Random.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

// Drifts randomly, spawns drifters on a timer, and retires the old ones.
class Drifter : public Component {
public:
    vec3 velocity{0};
    int age = 0;
    // Each draw here and below comes from the one global generator, so the order in which objects
    // start and run is part of the result being tested.
    void OnStart() override {
        Random& r = Random::Global();
        velocity = vec3(r.InsideUnitCircle(), 0) * r.Range(0.5f, 2.0f);
        StartSequence(Spawn());
    }
    void OnPhysicsStep() override { transform().Translate(velocity * Time::deltaTime()); }
    void OnFrame() override {
        transform().SetLocalEulerAngles({0, 0, static_cast<float>(Random::Global().Range(0, 360))});
        // A drifter goes in its 91st frame. The Root object starts at age -100000, so it outlives
        // the run and keeps spawning.
        if (++age > 90) gameObject().scene()->Destroy(&gameObject());
    }
    Sequence Spawn() {
        for (;;) {
            co_await GameSeconds(Random::Global().Range(0.05f, 0.3f));
            // At 40 roots no drifter is made, but the loop goes on waiting and drawing numbers, so
            // spawning resumes once old ones retire.
            if (gameObject().scene()->roots().size() < 40) {
                GameObject& o = gameObject().scene()->CreateObject("D");
                o.transform().SetPosition(transform().position() + vec3(Random::Global().InsideUnitCircle(), 0));
                o.AddComponent<Drifter>();
            }
        }
    }
};

uint64_t RunAndHash(uint64_t seed, int frames) {
    EngineOptions o;
    o.seed = seed;
    // A new engine for each run, so that two runs with the same arguments differ in nothing the
    // test controls.
    Engine engine(o);
    engine.ResetScene();
    engine.scene().CreateObject("Root").AddComponent<Drifter>().age = -100000;
    // Game time now passes at a different rate from real time: 600 frames are 10 s real and 7 s of
    // game.
    engine.clock().SetTimeScale(0.7f);
    for (int i = 0; i < frames; ++i) engine.Frame(1.0 / 60.0);
    uint64_t h = 1469598103934665603ull;  // FNV-1a over every coordinate's bits
    auto mix = [&h](float f) {
        // Hashing the bits instead of a rounded value makes a difference in the last place count.
        uint32_t b = std::bit_cast<uint32_t>(f);
        for (int i = 0; i < 4; ++i) {
            h ^= (b >> (8 * i)) & 0xff;
            h *= 1099511628211ull;
        }
    };
    size_t count = 0;
    engine.scene().ForEachObject([&](GameObject& g) {
        ++count;
        vec3 p = g.transform().position();
        quat q = g.transform().rotation();
        // The drifters turn about z only, so the x and y parts of the rotation carry nothing and
        // are left out.
        mix(p.x), mix(p.y), mix(p.z), mix(q.w), mix(q.z);
    });
    // Two nearly empty scenes would hash alike too, which would make the comparison worthless.
    EXPECT_GT(count, 5u) << "the script should have spawned drifters";
    return h;
}

TEST(DeterminismTest, ASeededScriptedSceneGivesTheSameHashTwiceAndAnotherSeedAnother) {
    uint64_t a = RunAndHash(5, 600);
    uint64_t b = RunAndHash(5, 600);
    uint64_t c = RunAndHash(6, 600);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace gw::test
