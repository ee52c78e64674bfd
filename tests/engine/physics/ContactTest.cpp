// Contacts: triggers, collisions and their normals, scale, layers, hooks that destroy things.
#include <nlohmann/json.hpp>

#include "engine/core/ContentError.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

namespace gw::test {
namespace {

using BT = Rigidbody2D::BodyType;

// Adds nothing to PhysicsTest, whose constructor has already replaced the engine's collision
// matrix with a default-constructed one. Layers matter here only in the test that installs a
// matrix of its own.
class ContactTest : public PhysicsTest {};

// The same walk runs once per body type. The probes' lists are never cleared, so their sizes count
// all entries since the scene was built: one after a long stay, two after leaving and returning.
TEST_F(ContactTest, ATriggerEnteredOnceReportsOnceOnBothSides) {
    // Dynamic bodies meet static triggers in Box2D; kinematic ones through our own pass.
    for (BT type : {BT::Dynamic, BT::Kinematic}) {
        SCOPED_TRACE(static_cast<int>(type));
        // Both rounds share one engine, so the scene is emptied first; otherwise the first round's
        // zone and player would still be there to be counted in the second.
        engine.ResetScene();
        GameObject& water = Object("water", {2, 0});
        auto& zone = Box(water, {2, 2}, true);
        auto& wp = water.AddComponent<ContactProbe>();
        GameObject& player = Object("player", {0, 0});
        auto& rb = Body(player, type);
        auto& body = Circle(player, 0.25f);
        auto& pp = player.AddComponent<ContactProbe>();
        // Run one frame with the player still outside: the zone's left edge is at x = 1 and the
        // player reaches only to 0.25, so the entry has to come from the walk.
        Frames(1);
        // Walk in and stay a while, resizing the zone and the player meanwhile.
        for (int i = 1; i <= 40; ++i) {
            // The target grows by 0.1 a frame and is capped at 2, the zone's centre. It gets there
            // at i = 20, which leaves twenty more frames of standing inside.
            rb.MovePosition({std::min(2.0f, 0.1f * static_cast<float>(i)), 0});
            // Both size changes come after the player has stopped inside the zone. The overlap
            // goes on through them, so neither may count as a new entry.
            if (i == 30) zone.size = {2.5f, 2.5f};
            if (i == 32) player.transform().SetLocalScale({0.8f, 0.8f, 1});
            Frames(1);
        }
        ASSERT_EQ(wp.triggers.size(), 1u);
        EXPECT_EQ(wp.triggers[0].Get(), &body);
        ASSERT_EQ(pp.triggers.size(), 1u);
        EXPECT_EQ(pp.triggers[0].Get(), &zone);
        EXPECT_TRUE(wp.collisions.empty());
        // Out and in again is a second entry.
        rb.MovePosition({-3, 0});
        // A requested move takes effect at a step and not at once, so frames must run between
        // leaving and returning, or the second request would simply replace the first.
        Frames(3);
        rb.MovePosition({2, 0});
        Frames(3);
        EXPECT_EQ(wp.triggers.size(), 2u);
        EXPECT_EQ(pp.triggers.size(), 2u);
    }
}

// Each case is driven until the first contact, once by velocity and once by position requests.
// Both kinds of body must report the same normal, the one pointing from the wall to the ball.
TEST_F(ContactTest, AContactWithAWallGivesTheWallsNormal) {
    struct Case {
        vec2 start, velocity, wallAt, wallSize, normal;
    };
    const Case cases[] = {
        {{0, 0}, {6, 0}, {2, 0}, {0.5f, 4}, {-1, 0}},   // wall to the right faces left
        {{0, 0}, {-6, 0}, {-2, 0}, {0.5f, 4}, {1, 0}},  // wall to the left faces right
        {{0, 3}, {0, -6}, {0, 0}, {6, 0.5f}, {0, 1}},   // floor faces up
    };
    for (BT type : {BT::Dynamic, BT::Kinematic}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "type " << static_cast<int>(type) << " normal " << c.normal.x << "," << c.normal.y);
            engine.ResetScene();
            GameObject& wall = Object("wall", c.wallAt);
            auto& wc = Box(wall, c.wallSize);
            auto& wallProbe = wall.AddComponent<ContactProbe>();
            GameObject& ball = Ball("ball", c.start, 0.25f);
            auto& rb = *ball.GetComponent<Rigidbody2D>();
            rb.bodyType = type;
            auto& bp = Probe(ball);
            // Stopping at the first collision keeps the ball from adding more, and the limit ends
            // the loop if none comes. At 0.12 a step the first case closes its gap of 1.5 in about
            // 13 frames and the floor case its gap of 2.5 in about 21.
            for (int i = 0; i < 40 && bp.collisions.empty(); ++i) {
                // A kinematic body is carried by position requests, 6 * 0.02 = 0.12 a step, which
                // equals the speed the dynamic body gets from its velocity.
                if (type == BT::Kinematic)
                    rb.MovePosition(rb.position() + c.velocity * 0.02f);
                else
                    rb.SetVelocity(c.velocity);
                Frames(1);
            }
            // The ASSERT forms leave the test on failure, which keeps the indexing below from
            // reading an empty list.
            ASSERT_EQ(bp.collisions.size(), 1u);
            const auto& hit = bp.collisions[0];
            EXPECT_EQ(hit.other.Get(), &wc);
            EXPECT_EQ(hit.ours.Get(), ball.GetComponent<CircleCollider2D>());
            EXPECT_EQ(hit.rigidbody, nullptr) << "the wall has no body of its own";
            ASSERT_FALSE(hit.contacts.empty());
            EXPECT_NEAR(hit.contacts[0].normal.x, c.normal.x, 1e-4f);
            EXPECT_NEAR(hit.contacts[0].normal.y, c.normal.y, 1e-4f);
            // The wall is told too, with the normal pointing back at it, and the ball's body.
            ASSERT_EQ(wallProbe.collisions.size(), 1u);
            EXPECT_EQ(wallProbe.collisions[0].rigidbody, &rb);
            EXPECT_NEAR(wallProbe.collisions[0].contacts[0].normal.x, -c.normal.x, 1e-4f);
            EXPECT_NEAR(wallProbe.collisions[0].contacts[0].normal.y, -c.normal.y, 1e-4f);
        }
    }
}

TEST_F(ContactTest, ACircleOnAnObjectScaledDownMissesWhatItTouchedAtFullScale) {
    // Radii 0.5 + 0.5 reach across 0.9 at full scale; 0.3 + 0.5 at scale 0.6 do not.
    for (float scale : {1.0f, 0.6f}) {
        SCOPED_TRACE(scale);
        engine.ResetScene();
        GameObject& target = Object("target", {0.9f, 0});
        Circle(target, 0.5f, true);
        auto& tp = target.AddComponent<ContactProbe>();
        GameObject& holder = Object("holder", {0, 0});  // the scale comes from a parent: world scale
        GameObject& ball = Ball("ball", {0, 0}, 0.5f);
        ball.SetParent(&holder);
        // Only the holder's scale is set; the ball's own local scale is left alone. A radius
        // computed from local scale would therefore still touch the target in the 0.6 round.
        holder.transform().SetLocalScale({scale, scale, 1});
        Frames(3);
        EXPECT_EQ(tp.triggers.size(), scale == 1.0f ? 1u : 0u);
    }
}

// The point at x = 0.45 tells the two sizes apart: it lies inside a radius of 0.5 and outside 0.3.
// The Box2D shape's radius is read as well, so both the query and the fixture must have followed
// the change.
TEST_F(ContactTest, ScaleChangesRebuildTheShapeBeforeTheNextStep) {
    GameObject& ball = Ball("ball", {0, 0}, 0.5f);
    Frames(1);
    EXPECT_EQ(physics().OverlapPoint({0.45f, 0}), ball.GetComponent<CircleCollider2D>());
    ball.transform().SetLocalScale({0.6f, 0.6f, 1});
    Frames(1);
    const b2Fixture* f = ball.GetComponent<Rigidbody2D>()->body()->GetFixtureList();
    // World radius is the field times the scale: 0.5 * 0.6 = 0.3.
    EXPECT_NEAR(f->GetShape()->m_radius, 0.3f, 1e-6f);
    EXPECT_EQ(physics().OverlapPoint({0.45f, 0}), nullptr);
    // And a radius changed by code.
    ball.GetComponent<CircleCollider2D>()->radius = 1;
    Frames(1);
    // The scale is still 0.6, so the new radius of 1 becomes 0.6 in the world.
    EXPECT_NEAR(f->GetShape()->m_radius, 0.6f, 1e-6f);
}

TEST_F(ContactTest, TheCollisionMatrixStopsContactsBetweenLayersItSeparates) {
    // Naming a layer as a key limits it to the layers in its list: Bullet meets Player only, not
    // even another Bullet. Layers without a key, such as 8 and 10 or 0 and 10, still meet each
    // other.
    auto settings = nlohmann::json::parse(R"({
        "layers": {"0": "Default", "8": "Player", "9": "Bullet", "10": "Wall"},
        "collisionMatrix": {"Bullet": ["Player"]}
    })");
    physics().SetCollisionMatrix(CollisionMatrix::FromSettings(settings));
    struct Case {
        int a, b;
        bool meet;
    };
    for (Case c : {Case{9, 8, true}, Case{9, 10, false}, Case{9, 9, false}, Case{9, 0, false}, Case{8, 10, true},
                   Case{0, 10, true}}) {
        SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
        engine.ResetScene();
        GameObject& a = Ball("a", {0, 0});
        // Two radii of 0.5 across a distance of 0.9 overlap by 0.1 from the start, so the layers
        // alone decide whether a contact is reported.
        GameObject& b = Ball("b", {0.9f, 0});
        a.SetLayer(c.a);
        b.SetLayer(c.b);
        Frames(3);
        EXPECT_EQ(Probe(a).collisions.size(), c.meet ? 1u : 0u);
        EXPECT_EQ(Probe(b).collisions.size(), c.meet ? 1u : 0u);
    }
    // A layer changed at run time is filtered again.
    engine.ResetScene();
    GameObject& bullet = Ball("bullet", {0, 0});
    bullet.SetLayer(9);
    // The wall spans x from 0.35 to 0.85 and the ball reaches to 0.5, so they overlap while their
    // layers are kept apart.
    GameObject& wall = Object("wall", {0.6f, 0});
    wall.SetLayer(10);
    Box(wall, {0.5f, 3});
    Frames(3);
    EXPECT_TRUE(Probe(bullet).collisions.empty());
    // Nothing moves here. The contact must come from the layer change alone, on a pair that was
    // already overlapping and had been filtered out.
    wall.SetLayer(8);
    Frames(3);
    EXPECT_EQ(Probe(bullet).collisions.size(), 1u);
}

// Each action runs inside OnTrigger, while other entries of the same step are still to be
// reported. All four bullets must be reported whatever the hook did to an earlier one.
TEST_F(ContactTest, DestroyingInATriggerHookIsSafe) {
    struct Case {
        const char* name;
        std::function<void(Scene&, Collider&)> act;
    };
    const Case cases[] = {
        {"destroy the other object", [](Scene& s, Collider& other) { s.Destroy(&other.gameObject()); }},
        {"remove the other collider at once", [](Scene& s, Collider& other) { s.DestroyImmediate(&other); }},
        {"remove the other body at once",
         [](Scene& s, Collider& other) { s.DestroyImmediate(other.attachedRigidbody()); }},
        {"deactivate the other", [](Scene&, Collider& other) { other.gameObject().SetActive(false); }},
        {"spawn a body",
         [](Scene& s, Collider&) {
             GameObject& o = s.CreateObject("spawned");
             // The new object is moved far from the zone before it gets its body and collider, so
             // it cannot become a fifth entry.
             o.transform().SetPosition({50, 0, 0});
             o.AddComponent<Rigidbody2D>();
             o.AddComponent<CircleCollider2D>();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ResetScene();
        GameObject& zone = Object("zone", {0, 0});
        Box(zone, {4, 4}, true);
        auto& zp = zone.AddComponent<ContactProbe>();
        // The hook holds c by reference, which works because cases outlives the frames run below.
        zp.onTrigger = [&](ContactProbe&, Collider& other) { c.act(scene(), other); };
        // Several bullets enter in the same step.
        std::vector<GameObject*> bullets;
        // Centres 0.3 apart with radius 0.1 leave gaps of 0.1, so the bullets do not touch each
        // other, and the last one at x = 0.9 is still well inside the zone, which reaches to 2.
        for (int i = 0; i < 4; ++i) bullets.push_back(&Ball("bullet" + std::to_string(i), {0.3f * i, 0}, 0.1f));
        Frames(3);
        EXPECT_EQ(zp.triggers.size(), 4u);
        EXPECT_EQ(Errors(), 0);
    }
}

// The bullet overlaps both zones from the start, so both pairs come up together. Its hook switches
// it off on the first, and the second must then not be reported, whichever zone comes first.
TEST_F(ContactTest, APairWhoseColliderWasDeactivatedEarlierInTheStepIsSkipped) {
    GameObject& bullet = Ball("bullet", {0, 0}, 0.2f);
    for (float x : {-0.1f, 0.1f}) {
        GameObject& zone = Object("zone", {x, 0});
        Box(zone, {0.5f, 0.5f}, true);
        zone.AddComponent<ContactProbe>();
    }
    Probe(bullet).onTrigger = [](ContactProbe& self, Collider&) { self.gameObject().SetActive(false); };
    Frames(3);
    EXPECT_EQ(Probe(bullet).triggers.size(), 1u);
}

// The bullet at x = 1.2 lies inside the wave, which spans 0.5 to 1.5, and clear of the player's
// own circle, which ends at 0.3. Whatever the player's probe hears therefore came through the
// child.
TEST_F(ContactTest, ShapesOnChildrenBelongToTheAncestorsBodyAndTellBothObjects) {
    GameObject& player = Object("player", {0, 0});
    auto& rb = Body(player, BT::Kinematic);
    Circle(player, 0.3f);
    auto& playerProbe = player.AddComponent<ContactProbe>();
    GameObject& wave = Object("wave", {0, 0}, &player);
    wave.transform().SetLocalPosition({1, 0, 0});
    auto& waveCol = Circle(wave, 0.5f, true);
    auto& waveProbe = wave.AddComponent<ContactProbe>();
    GameObject& bullet = Ball("bullet", {1.2f, 0}, 0.1f);
    Frames(3);
    EXPECT_EQ(waveCol.attachedRigidbody(), &rb);
    // Two fixtures on the player's body, its own circle and the wave's, show that the child did
    // not get a body to itself.
    int fixtures = 0;
    for (const b2Fixture* f = rb.body()->GetFixtureList(); f; f = f->GetNext()) ++fixtures;
    EXPECT_EQ(fixtures, 2);
    EXPECT_EQ(waveProbe.triggers.size(), 1u);
    ASSERT_EQ(playerProbe.triggers.size(), 1u) << "the body's object hears its child's contacts";
    EXPECT_EQ(playerProbe.triggers[0].Get(), bullet.GetComponent<CircleCollider2D>());
    // The child's shape follows the body (moved kinematically) and its own local placement.
    rb.MovePosition({5, 0});
    Frames(1);
    // The wave's centre is now at 5 + 1 = 6 and its edge at 6.5, so 6.4 is inside only if the
    // shape came along with the body.
    EXPECT_EQ(physics().OverlapPoint({6.4f, 0}), &waveCol);
    wave.transform().SetLocalPosition({0, 2, 0});
    Frames(1);
    EXPECT_EQ(physics().OverlapPoint({5, 2.4f}), &waveCol);
}

// No frame runs between a switch and its check, so the shape must go and come back at once and not
// at the next step. Deactivating the whole object has the same effect on queries as disabling the
// collider.
TEST_F(ContactTest, ADisabledColliderHasNoShape) {
    GameObject& zone = Object("zone", {0, 0});
    auto& col = Box(zone, {2, 2}, true);
    Frames(1);
    EXPECT_EQ(physics().OverlapPoint({0, 0}), &col);
    col.SetEnabled(false);
    EXPECT_FALSE(col.hasShape());
    EXPECT_EQ(physics().OverlapPoint({0, 0}), nullptr);
    col.SetEnabled(true);
    EXPECT_EQ(physics().OverlapPoint({0, 0}), &col);
    zone.SetActive(false);
    EXPECT_EQ(physics().OverlapPoint({0, 0}), nullptr);
}

TEST(CollisionMatrixTest, BadSettingsNameTheField) {
    struct Case {
        const char* json;
        // The path the message must contain. For a repeated layer name it is the later entry,
        // layers.2, and for an unknown name inside a list it is the key that owns the list.
        const char* field;
    };
    const Case cases[] = {
        {R"({"layers": {"32": "Far"}})", "layers.32"},
        {R"({"layers": {"x": "Bad"}})", "layers.x"},
        {R"({"layers": {"1": "A", "2": "A"}})", "layers.2"},
        {R"({"layers": {"1": 5}})", "layers.1"},
        {R"({"layers": {"8": "Player"}, "collisionMatrix": {"Ghost": []}})", "collisionMatrix.Ghost"},
        {R"({"layers": {"8": "Player"}, "collisionMatrix": {"Player": ["Ghost"]}})", "collisionMatrix.Player"},
        {R"({"layers": {"8": "Player"}, "collisionMatrix": {"Player": "Player"}})", "collisionMatrix.Player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            CollisionMatrix::FromSettings(nlohmann::json::parse(c.json));
            // Reached only when nothing was thrown. Without it, settings that were wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            EXPECT_NE(std::string(e.what()).find("settings.json"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
        }
    }
}

// Uses a plain Engine because the PhysicsTest constructor would overwrite the matrix this test
// wants to read.
TEST(CollisionMatrixTest, TheShippedSettingsKeepBulletsForThePlayer) {
    Engine engine;
    const CollisionMatrix& m = engine.physics().collisionMatrix();
    int player = m.NameToLayer("Player"), bullet = m.NameToLayer("Bullet");
    EXPECT_EQ(player, 8);
    EXPECT_EQ(bullet, 9);
    // Goes through all 32 layers, so unnamed ones and Bullet itself are covered: the result must
    // be true for Player and false for the rest.
    for (int l = 0; l < 32; ++l) EXPECT_EQ(m.Meet(bullet, l), l == player) << l;
    EXPECT_EQ(m.GetMask({"Player", "Bullet"}), (1u << 8) | (1u << 9));
    // An unknown name must throw; quietly leaving it out would give a mask that matches nothing.
    EXPECT_THROW(m.GetMask({"Nope"}), EngineError);
}

}  // namespace
}  // namespace gw::test
