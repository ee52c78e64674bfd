// Swarm bodies: the same flight and the same contacts as Box2D bodies, bit for bit, without
// entering Box2D's broad phase; they never meet each other; queries still see them.
#include <cstring>

#include "tests/engine/physics/PhysicsTestSupport.h"
#include "tests/support/CaseName.h"

namespace gw::test {
namespace {

using BT = Rigidbody2D::BodyType;

// Compares floats by their bit pattern: 0 and -0 differ, and a NaN equals an identical NaN,
// neither of which == gives. memcpy reads the bits without breaking the aliasing rules.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Builds the objects of a scene and logs their contact hooks as text, so that two flights can be
// compared by comparing logs.
class SwarmFixture : public PhysicsTest {
public:
    // A bullet: a light dynamic circle without gravity, frozen in rotation, steering each step
    // toward `desired` as the game's bullets do.
    Rigidbody2D& Bullet(const std::string& name, vec2 at, vec2 desired, bool swarm) {
        GameObject& o = Object(name, at);
        auto& rb = Body(o);
        rb.mass = 0.02f;
        rb.constraints = Rigidbody2D::FreezeRotation;
        rb.swarm = swarm;
        Circle(o, 0.09f);
        auto& probe = Logged(o);
        // The pull fades as the velocity nears `desired`; with a mass of 0.02 the difference acts
        // fifty-fold as acceleration. `desired` is copied because the parameter is gone when the
        // hook runs, while rb sits on the same object as the probe.
        probe.onPhysicsStep = [&rb, desired](ContactProbe&) { rb.AddForce(desired - rb.velocity()); };
        return rb;
    }
    // Something bullets meet.
    GameObject& Thing(const std::string& name, vec2 at, BT type, bool trigger, float radius = 0.3f) {
        GameObject& o = Object(name, at);
        Body(o, type);
        Circle(o, radius, trigger);
        Logged(o);
        return o;
    }
    // Returns the probe so that a caller can add further hooks to it, as Bullet does with its
    // steering.
    ContactProbe& Logged(GameObject& o) {
        auto& probe = o.AddComponent<ContactProbe>();
        probe.onCollision = [this](ContactProbe& p, const Collision& c) {
            Log(p, "collision", c.collider);
            // The normal goes into the log as bits, so comparing logs also compares contact
            // normals exactly.
            if (!c.contacts.empty())
                hooks.push_back("  normal " + std::to_string(Bits(c.contacts[0].normal.x)) + " " +
                                std::to_string(Bits(c.contacts[0].normal.y)));
            // Done after the entry is written, so the hit that ends an object is still in the log.
            if (goesOnContact.count(p.gameObject().name())) p.gameObject().SetActive(false);
        };
        probe.onTrigger = [this](ContactProbe& p, Collider& c) { Log(p, "trigger", &c); };
        return probe;
    }

    // Kept in the order of the calls; the equivalence test compares it as a sequence, so a changed
    // order fails too.
    std::vector<std::string> hooks;
    std::set<std::string> goesOnContact;  // objects that deactivate on a collision, as bullets do

private:
    void Log(ContactProbe& p, const char* what, const Collider* other) {
        hooks.push_back(p.gameObject().name() + " " + what + " " + (other ? other->gameObject().name() : "?"));
    }
};

// One scene to fly two or three times. The scene is reset between flights, so `build` must create
// everything again and `at` may only rely on the bodies it is handed.
struct SwarmCase {
    std::string name;
    int steps;
    // Builds the scene (bullets swarm or not); returns the bodies to trace. `at` runs before each
    // step with the step's number.
    std::function<std::vector<Rigidbody2D*>(SwarmFixture&, bool swarm)> build;
    std::function<void(SwarmFixture&, std::vector<Rigidbody2D*>&, int step)> at;
    // Must match a whole log line as Log writes it, such as "player collision b"; left empty,
    // nothing is looked for.
    std::string mustSee = "";  // a hook the run must show, so the case shows what it is for
    // Also flown as steady bodies (settings left alone in flight; see Rigidbody2D::SetSteady).
    bool steadyToo = true;
};

// gtest finds this by its name and signature and prints the case's name in failures instead of raw
// bytes.
void PrintTo(const SwarmCase& c, std::ostream* os) { *os << c.name; }

// What one flight leaves behind: for each traced body and step five values, or a single marker
// while it is inactive. A body that goes inactive at another step therefore shifts or shortens
// `bits`.
struct Trace {
    std::vector<uint32_t> bits;
    std::vector<std::string> hooks;
    size_t members = 0;
};

class BodySwarmEquivalence : public SwarmFixture, public ::testing::WithParamInterface<SwarmCase> {
public:
    // Flies the case once from a clean start. One test calls this up to three times on the same
    // fixture, so the scene, the log and goesOnContact are all emptied first, before `build` fills
    // them again.
    Trace Run(bool swarm, bool steady = false) {
        engine.ResetScene();
        hooks.clear();
        goesOnContact.clear();
        const SwarmCase& c = GetParam();
        std::vector<Rigidbody2D*> bodies = c.build(*this, swarm);
        // Set only after `build` has given the bodies all their settings, as these are to be left
        // alone from here on.
        if (steady)
            for (Rigidbody2D* rb : bodies) rb->SetSteady(true);
        Trace t;
        for (int step = 0; step < c.steps; ++step) {
            if (c.at) c.at(*this, bodies, step);
            Frames(1);
            // Keeps the peak, since bullets that deactivate on a hit may have left the swarm by
            // the last step.
            t.members = std::max(t.members, physics().SwarmCount());
            for (Rigidbody2D* rb : bodies) {
                if (!rb->gameObject().activeInHierarchy()) {
                    t.bits.push_back(0xdeadu);
                    continue;
                }
                const vec3 p = rb->transform().position();
                for (float f : {p.x, p.y, rb->velocity().x, rb->velocity().y, rb->angularVelocity()})
                    t.bits.push_back(Bits(f));
            }
        }
        t.hooks = hooks;
        return t;
    }
};

TEST_P(BodySwarmEquivalence, FliesAndTouchesAsABox2DBodyDoesBitForBit) {
    const Trace box2d = Run(false);
    const Trace swarm = Run(true);
    // Without this the test would pass trivially if the flag were ignored and both flights ran in
    // Box2D.
    EXPECT_GT(swarm.members, 0u) << "the swarm was not used";
    EXPECT_EQ(swarm.hooks, box2d.hooks);
    // Looked up in the Box2D log alone; the comparison above already ties the swarm's log to it.
    const std::string& must = GetParam().mustSee;
    if (!must.empty()) {
        EXPECT_NE(std::find(box2d.hooks.begin(), box2d.hooks.end(), must), box2d.hooks.end()) << must;
    }
    // Has to stop the test on a mismatch, because the loop indexes both vectors with one counter.
    ASSERT_EQ(swarm.bits.size(), box2d.bits.size());
    for (size_t i = 0; i < swarm.bits.size(); ++i)
        ASSERT_EQ(swarm.bits[i], box2d.bits[i]) << "value " << i << " (step " << i / 5 << "-ish)";
    if (!GetParam().steadyToo) return;
    const Trace steady = Run(true, true);
    EXPECT_EQ(steady.hooks, box2d.hooks);
    ASSERT_EQ(steady.bits, box2d.bits) << "steady bodies";
}

const SwarmCase kCases[] = {
    {"steering toward their headings", 80,
     [](SwarmFixture& f, bool swarm) {
         return std::vector<Rigidbody2D*>{&f.Bullet("a", {0, 0}, {3, 1}, swarm),
                                          &f.Bullet("b", {1, -2}, {-0.7f, 5.3f}, swarm),
                                          &f.Bullet("c", {-3, 4}, {0.001f, -9.99f}, swarm)};
     },
     nullptr},
    {"falling with gravity, drag and a spin", 60,
     [](SwarmFixture& f, bool swarm) {
         GameObject& o = f.Object("rock", {0, 5});
         auto& rb = f.Body(o, BT::Dynamic, 1.0f);
         rb.mass = 0.5f;
         rb.drag = 0.7f;
         rb.angularDrag = 0.3f;
         rb.swarm = swarm;
         f.Circle(o, 0.2f);
         rb.SetVelocity({4, 2});
         // Unlike Bullet, this body is not given FreezeRotation here, so the angular velocity in
         // the trace has something to show.
         rb.SetAngularVelocity(90);
         return std::vector<Rigidbody2D*>{&rb};
     },
     nullptr},
    {"moved by code, by a move request and given a velocity mid-flight", 40,
     [](SwarmFixture& f, bool swarm) {
         return std::vector<Rigidbody2D*>{&f.Bullet("a", {0, 0}, {2, 2}, swarm)};
     },
     [](SwarmFixture&, std::vector<Rigidbody2D*>& b, int step) {
         // The three interventions come ten steps apart, so the trace covers the flight after each
         // one before the next.
         if (step == 10) b[0]->transform().SetPosition({5, -1, 0});
         if (step == 20) b[0]->MovePosition({-2, 3});
         if (step == 30) b[0]->SetVelocity({-8, 0.5f});
     }},
    {"hitting a dynamic character, which the hits push", 90,
     [](SwarmFixture& f, bool swarm) {
         GameObject& player = f.Thing("player", {2, 0}, BT::Dynamic, false, 0.28f);
         f.goesOnContact = {"a", "b"};
         auto& a = f.Bullet("a", {0, 0.05f}, {6, 0}, swarm);
         auto& b = f.Bullet("b", {2.1f, -3}, {0, 7}, swarm);
         // The player is traced as well, so the push it takes from each hit must match bit for
         // bit, not only the bullets' paths.
         return std::vector<Rigidbody2D*>{player.GetComponent<Rigidbody2D>(), &a, &b};
     },
     nullptr, "player collision b"},
    {"flying through a trigger and a trigger's own body", 80,
     [](SwarmFixture& f, bool swarm) {
         // The zone spans x 0.9 to 2.1 and the wave 3.1 to 3.9. The bullet crosses the first to
         // reach the second, so the hook looked for also proves that a trigger does not stop it.
         f.Thing("zone", {1.5f, 0}, BT::Static, true, 0.6f);
         f.Thing("wave", {3.5f, 0}, BT::Kinematic, true, 0.4f);
         return std::vector<Rigidbody2D*>{&f.Bullet("a", {0, 0}, {5, 0}, swarm)};
     },
     nullptr, "a trigger wave"},
    {"leaving and coming back inside a trigger", 30,
     [](SwarmFixture& f, bool swarm) {
         f.Thing("zone", {0, 0}, BT::Static, true, 2.0f);
         // Starts at the centre of a zone of radius 2 and steers for a speed of only 0.5, so it is
         // switched off and on again inside the zone and not at its edge.
         return std::vector<Rigidbody2D*>{&f.Bullet("a", {0, 0}, {0.5f, 0}, swarm)};
     },
     [](SwarmFixture&, std::vector<Rigidbody2D*>& b, int step) {
         // Inactive for steps 10 and 11, which leaves two markers in the trace.
         if (step == 10) b[0]->gameObject().SetActive(false);
         if (step == 12) b[0]->gameObject().SetActive(true);
     },
     "zone trigger a"},
    {"changing sides mid-flight, with a force waiting", 40,
     [](SwarmFixture& f, bool swarm) {
         return std::vector<Rigidbody2D*>{&f.Bullet("a", {0, 0}, {4, -1}, swarm)};
     },
     [](SwarmFixture&, std::vector<Rigidbody2D*>& b, int step) {
         // Each flight uses both kinds: the one that starts in Box2D is in the swarm from step 15
         // to 24, the other does the reverse. The steering hook keeps adding forces, so a switch
         // that lost one would show in the velocity.
         if (step == 15 || step == 25) b[0]->swarm = !b[0]->swarm;
     },
     "", false},  // a steady body's `swarm` is a setting left alone in flight
    {"a kinematic swarm body meeting a static wall", 40,
     [](SwarmFixture& f, bool swarm) {
         GameObject& wall = f.Object("wall", {2, 0});
         f.Box(wall, {0.5f, 4});
         f.Logged(wall);
         GameObject& o = f.Object("mover", {0, 0});
         auto& rb = f.Body(o, BT::Kinematic);
         rb.swarm = swarm;
         f.Circle(o, 0.2f);
         f.Logged(o);
         return std::vector<Rigidbody2D*>{&rb};
     },
     [](SwarmFixture&, std::vector<Rigidbody2D*>& b, int step) {
         // Asks for 0.1 more each step: x = 0.1 at step 0, 2.0 at step 19, where the wall stands,
         // and 4.0 at step 39. The path thus leads in on one side and out on the other.
         b[0]->MovePosition({0.1f * static_cast<float>(step + 1), 0});
     },
     "wall collision mover"},
};

// The case names contain spaces and commas, which gtest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Cases, BodySwarmEquivalence, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return CaseName(info.param.name); });

class BodySwarmTest : public SwarmFixture {};

TEST_F(BodySwarmTest, ASteadyBodyReadsItsSettingsAgainOnlyWhenAskedTo) {
    GameObject& o = Object("rock", {0, 0});
    auto& rb = Body(o, BT::Dynamic, 0.0f);
    rb.swarm = true;
    Circle(o, 0.2f);
    rb.SetSteady(true);
    Frames(2);
    ASSERT_EQ(physics().SwarmCount(), 1u);
    rb.gravityScale = 1;  // left alone in flight: not seen
    Frames(3);
    // Exactly zero: gravity was off when the settings were read and nothing else pushes the body.
    EXPECT_EQ(rb.velocity(), vec2(0));
    rb.SetSteady(true);  // read again at the next step
    Frames(3);
    EXPECT_LT(rb.velocity().y, 0);
    // Moved by code it still goes where it was put.
    o.transform().SetPosition({7, 1, 0});
    Frames(1);
    EXPECT_NEAR(rb.position().x, 7, 1e-3);
}

TEST_F(BodySwarmTest, SwarmBodiesNeverMeetEachOtherButOrdinaryOnesDo) {
    // Every layer meets every other here; two overlapping bullets still pass through each other.
    for (bool swarm : {false, true}) {
        SCOPED_TRACE(swarm);
        engine.ResetScene();
        hooks.clear();
        Bullet("a", {0, 0}, {1, 0}, swarm);
        // Centres 0.1 apart with radii of 0.09 overlap from the start, and the two steer toward
        // each other.
        Bullet("b", {0.1f, 0}, {-1, 0}, swarm);
        Frames(10);
        // One check for both rounds: ordinary bullets must have logged a contact, swarm bullets
        // none.
        EXPECT_EQ(hooks.empty(), swarm);
        EXPECT_EQ(physics().SwarmCount(), swarm ? 2u : 0u);
    }
}

TEST_F(BodySwarmTest, TheCollisionMatrixDecidesWhatTheyMeet) {
    auto m = CollisionMatrix::FromSettings(nlohmann::json::parse(R"({
        "layers": {"0": "Default", "8": "Player", "9": "Bullet"},
        "collisionMatrix": {"Bullet": ["Player"]}})"));
    physics().SetCollisionMatrix(m);
    // Left on layer 0, which the matrix does not pair with Bullet. It spans x 0 to 2, so the
    // bullet starts at its edge and flies through it without a hook.
    GameObject& floor = Thing("floor", {1, 0}, BT::Static, true, 1.0f);
    GameObject& player = Thing("player", {3, 0}, BT::Static, true, 0.5f);
    player.SetLayer(8);
    auto& rb = Bullet("a", {0, 0}, {6, 0}, true);
    rb.gameObject().SetLayer(9);
    (void)floor;
    Frames(40);
    // Which side hears of the contact first is not the point here, so the log is sorted before
    // comparing.
    std::sort(hooks.begin(), hooks.end());
    EXPECT_EQ(hooks, (std::vector<std::string>{"a trigger player", "player trigger a"}));
}

TEST_F(BodySwarmTest, QueriesSeeSwarmBodies) {
    // With a desired velocity of zero the steering force is zero too, so the bullet stays at (1,
    // 1) and the distances below are exact.
    auto& rb = Bullet("a", {1, 1}, {0, 0}, true);
    Frames(1);
    Collider* c = rb.gameObject().GetComponent<Collider>();
    EXPECT_TRUE(c->hasShape());
    EXPECT_EQ(physics().OverlapPoint({1.05f, 1}), c);
    EXPECT_EQ(physics().OverlapPoint({1.5f, 1}), nullptr);
    // The query circle reaches left to 1.05 and the bullet right to 1.09, so they overlap although
    // neither centre lies in the other.
    EXPECT_EQ(physics().OverlapCircle({1.2f, 1}, 0.15f), c);
    auto hit = physics().Linecast({-1, 1}, {3, 1});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider, c);
    // Coming from the left, the line enters at 1 - 0.09 = 0.91, and the normal points back against
    // it.
    EXPECT_NEAR(hit->point.x, 0.91f, 1e-4f);
    EXPECT_NEAR(hit->normal.x, -1.0f, 1e-4f);
    EXPECT_TRUE(c->OverlapPoint({0.95f, 1}));
    EXPECT_NEAR(c->bounds().min().x, 0.91f, 1e-4f);
    EXPECT_NEAR(c->bounds().max().y, 1.09f, 1e-4f);
}

TEST_F(BodySwarmTest, TensOfThousandsInOnePlaceStepWithoutBox2D) {
    // Box2D's broad phase gave out at about 23,000 bullets in one spot.
    GameObject& player = Thing("player", {0, 0.5f}, BT::Dynamic, false, 0.28f);
    // All at one spot, with no probes and no steering: this is about the load, not about hooks.
    for (int i = 0; i < 24000; ++i) {
        GameObject& o = Object("b", {0, -2});
        auto& rb = Body(o);
        rb.mass = 0.02f;
        rb.swarm = true;
        Circle(o, 0.09f);
    }
    Frames(3);
    EXPECT_EQ(physics().SwarmCount(), 24000u);
    // The bullets must not be counted as bodies here, which leaves only the player and a little
    // slack.
    EXPECT_LT(physics().BodyCount(), 10u);
    EXPECT_TRUE(player.activeSelf());
}

}  // namespace
}  // namespace gw::test
