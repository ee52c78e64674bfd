// Bodies: forces, mass, moves, transform sync, constraints, pooling.
#include <cmath>

#include "engine/physics/PolygonCollider2D.h"
#include "tests/engine/physics/PhysicsTestSupport.h"

namespace gw::test {
namespace {

using BT = Rigidbody2D::BodyType;

class Rigidbody2DTest : public PhysicsTest {};

// The force equals the remaining gap, so a step changes the velocity by gap * 0.02 / 2, which is
// 1% of it. Each step must therefore leave 0.99 of the gap before it.
TEST_F(Rigidbody2DTest, ForceTowardDesiredVelocityClosesOnePercentOfTheGapPerStep) {
    GameObject& o = Ball("bullet", {0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    rb.mass = 2;
    const vec2 desired(10, -4);
    // The hook recomputes the force on every physics step from the current velocity; a force set
    // once would not shrink along with the gap.
    Probe(o).onPhysicsStep = [&](ContactProbe&) { rb.AddForce(desired - rb.velocity()); };
    Frames(1);  // OnStart, then the first step
    vec2 gap = desired - rb.velocity();
    for (int i = 0; i < 20; ++i) {
        Frames(1);
        vec2 next = desired - rb.velocity();
        EXPECT_NEAR(next.x / gap.x, 0.99f, 1e-5f) << "step " << i;
        EXPECT_NEAR(next.y / gap.y, 0.99f, 1e-5f) << "step " << i;
        gap = next;
    }
    // The first frame and the loop make 21 steps, hence the exponent.
    EXPECT_NEAR(glm::length(desired - rb.velocity()), glm::length(desired) * std::pow(0.99f, 21.0f), 1e-3f);
}

TEST_F(Rigidbody2DTest, HeadingTurnsOutOfThePlaneNeitherTeleportNorTurnTheBody) {
    // A bullet's heading is a 3D rotation whose x axis faces the camera: turning it must leave the
    // body alone (no teleport, no angle read from the noise).
    GameObject& o = Ball("bullet", {0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    rb.constraints = Rigidbody2D::FreezeRotation;
    rb.SetVelocity({3, 0});
    Frames(1);
    for (int i = 0; i < 30; ++i) {
        o.transform().SetRotation(EulerToQuat({270.0f - 7.0f * static_cast<float>(i), 270.0f, 0.0f}));
        Frames(1);
        EXPECT_NEAR(rb.body()->GetAngle(), 0.0f, 1e-6f) << "step " << i;
    }
    // One step before the loop and 30 in it, each 3 * 0.02 = 0.06, make 1.86. A teleport caused by
    // a rotation would show up as a different distance.
    EXPECT_NEAR(o.transform().position().x, 3.0f * 0.02f * 31, 1e-3f);
    EXPECT_NEAR(rb.velocity().x, 3.0f, 1e-4f);
}

TEST_F(Rigidbody2DTest, ForceIsAppliedForOneStepOnly) {
    GameObject& o = Ball("b", {0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    rb.AddForce({50, 0});  // mass 1: dv = 50 * 0.02
    Frames(3);
    // Three steps ran, but the speed is that of one: 50 * 0.02 = 1. A force that stayed on would
    // have given 3.
    EXPECT_NEAR(rb.velocity().x, 1.0f, 1e-5f);
}

// Box2D normally derives mass from shape area and density. Here the field must win exactly, with
// several shapes, a trigger, a child's shape or none at all.
TEST_F(Rigidbody2DTest, BodyMassIsExactlyTheFieldWhateverTheShapes) {
    struct Case {
        const char* name;
        float mass;
        std::function<void(PhysicsTest&, GameObject&)> shapes;
    };
    const Case cases[] = {
        {"circle", 2, [](PhysicsTest& t, GameObject& o) { t.Circle(o, 0.37f); }},
        {"box", 0.3f,
         [](PhysicsTest& t, GameObject& o) {
             t.Box(o, {2.3f, 0.7f});
         }},
        {"polygon", 7,
         [](PhysicsTest&, GameObject& o) {
             o.AddComponent<PolygonCollider2D>().points = {{0, 0}, {1.3f, 0}, {0.2f, 0.9f}};
         }},
        {"two shapes and a trigger", 5,
         [](PhysicsTest& t, GameObject& o) {
             t.Circle(o, 0.5f);
             t.Box(o, {1, 3});
             t.Circle(o, 4, true);
         }},
        {"shape on a child", 3,
         [](PhysicsTest& t, GameObject& o) {
             t.Circle(t.Object("child", {1, 0}, &o), 0.2f);
         }},
        {"no shape", 4, [](PhysicsTest&, GameObject&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject& o = Object(c.name, {0, 0});
        auto& rb = Body(o);
        rb.mass = c.mass;
        c.shapes(*this, o);
        Frames(1);
        EXPECT_EQ(rb.body()->GetMass(), c.mass);
        rb.mass = c.mass * 2;  // changed later by code
        // The scale changes together with the mass, so the shapes change size in the same frame,
        // and the mass must still equal the field.
        o.transform().SetLocalScale({2, 2, 1});
        Frames(1);
        EXPECT_EQ(rb.body()->GetMass(), c.mass * 2);
    }
}

TEST_F(Rigidbody2DTest, DragDampsLikeBox2DLinearDamping) {
    GameObject& o = Ball("b", {0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    rb.drag = 5;
    rb.SetVelocity({10, 0});
    Frames(1);
    // Box2D divides the velocity by 1 + step * damping: 10 / 1.1 is about 9.09.
    EXPECT_NEAR(rb.velocity().x, 10.0f / (1.0f + 0.02f * 5.0f), 1e-4f);
}

TEST_F(Rigidbody2DTest, GravityScalesTheWorldGravity) {
    GameObject& o = Ball("b", {0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    rb.gravityScale = 2;
    Frames(10);
    // Ten steps of 0.02 make 0.2 seconds, so the speed is 9.81 * 2 * 0.2 = 3.924 downward.
    EXPECT_NEAR(rb.velocity().y, -9.81f * 2 * 0.2f, 1e-4f);
}

// Requests wait for the next step and a later one replaces an earlier one, for all three body
// types, static included.
TEST_F(Rigidbody2DTest, MovePositionLastRequestBeforeAStepWins) {
    for (BT type : {BT::Kinematic, BT::Dynamic, BT::Static}) {
        SCOPED_TRACE(static_cast<int>(type));
        engine.ResetScene();
        GameObject& o = Object("mover", {0, 0});
        o.transform().SetPosition({0, 0, 4});
        auto& rb = Body(o, type);
        Circle(o, 0.5f);
        Frames(1);
        rb.MovePosition({1, 0});
        rb.MovePosition({2, 3});
        EXPECT_EQ(rb.position(), vec2(0, 0)) << "applied at the step, not at once";
        Frames(1);
        EXPECT_NEAR(rb.position().x, 2, 1e-5f);
        EXPECT_NEAR(rb.position().y, 3, 1e-5f);
        vec3 p = o.transform().position();
        EXPECT_NEAR(p.x, 2, 1e-5f);
        EXPECT_NEAR(p.y, 3, 1e-5f);
        EXPECT_EQ(p.z, 4) << "z is the game's, never physics'";
        // The move drives one step only.
        Frames(2);
        // Two more frames must leave the body in place and at rest. If the move went on driving
        // it, it would run past the target.
        EXPECT_NEAR(rb.position().x, 2, 1e-5f);
        EXPECT_NEAR(rb.velocity().x, 0, 1e-5f);
    }
}

// A transform changed by code takes priority over the body's position at the next step; the step
// then moves the body on from there.
TEST_F(Rigidbody2DTest, TransformMovedByCodeTeleportsTheBody) {
    GameObject& parent = Object("course", {0, 0});
    GameObject& o = Object("b", {1, 0}, &parent);
    auto& rb = Body(o);
    Circle(o, 0.5f);
    rb.SetVelocity({1, 0});
    Frames(1);
    o.transform().SetPosition({5, 5, 3});
    Frames(1);
    EXPECT_NEAR(rb.position().x, 5.02f, 1e-4f) << "teleported, then one step of its velocity";
    EXPECT_NEAR(rb.position().y, 5, 1e-4f);
    EXPECT_NEAR(rb.velocity().x, 1, 1e-5f) << "a teleport keeps the velocity";
    EXPECT_NEAR(o.transform().position().z, 3, 1e-5f);
    // Moving the parent moves the child's body.
    parent.transform().SetPosition({-10, 0, 0});
    Frames(1);
    // The child stood at 5.02 from its parent. Moving the parent to -10 puts it at -4.98, and one
    // step of 0.02 takes it to -4.96.
    EXPECT_NEAR(rb.position().x, -10 + 5.04f, 1e-3f);
    EXPECT_NEAR(o.transform().position().x, -10 + 5.04f, 1e-3f);
}

// Compares the quaternion exactly on every frame, since even a rewrite of the same angle could
// change its last bits or lose the tilt. The push against the block and the angular velocity both
// try to turn the body.
TEST_F(Rigidbody2DTest, FrozenRotationIsNeverWrittenBack) {
    GameObject& o = Ball("bullet", {0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    rb.constraints = Rigidbody2D::FreezeRotation;
    o.transform().SetRotation(EulerToQuat({30, 40, 50}));
    const quat heading = o.transform().rotation();
    // Off-centre hits on a static block would spin a free body.
    GameObject& block = Object("block", {0.8f, -1.4f});
    Box(block, {1, 1});
    rb.SetVelocity({0, -3});
    rb.SetAngularVelocity(200);
    for (int i = 0; i < 60; ++i) {
        rb.AddForce({3, -2});
        Frames(1);
        ASSERT_EQ(o.transform().rotation(), heading) << "frame " << i;
    }
    // Guards against an empty pass: a body that never moved would also have kept its rotation.
    EXPECT_GT(glm::length(o.transform().position()), 0.1f) << "the body did move";
}

TEST_F(Rigidbody2DTest, FreeRotationIsWrittenBackAboutZKeepingTilt) {
    GameObject& o = Ball("spinner", {0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    // Angular drag would slow the spin, and the sum below needs a constant 90 degrees a second.
    rb.angularDrag = 0;
    o.transform().SetLocalEulerAngles({0, 0, 10});
    rb.SetAngularVelocity(90);
    Frames(50);
    // Fifty steps are one second, so 10 + 90 = 100 degrees. The transform and the body must agree
    // on it.
    EXPECT_NEAR(o.transform().eulerAngles().z, 100, 0.05f);
    EXPECT_NEAR(rb.rotation(), 100, 0.05f);
}

TEST_F(Rigidbody2DTest, FrozenAxesHoldWhileOthersMove) {
    struct Case {
        int constraints;
        bool xMoves, yMoves;
    };
    for (Case c : {Case{Rigidbody2D::FreezePositionX, false, true}, Case{Rigidbody2D::FreezePositionY, true, false},
                   Case{Rigidbody2D::FreezeAll, false, false}}) {
        SCOPED_TRACE(c.constraints);
        engine.ResetScene();
        GameObject& o = Ball("b", {1, 1});
        auto& rb = *o.GetComponent<Rigidbody2D>();
        rb.constraints = c.constraints;
        // Gravity pulls along y and the force below pushes along x, so each axis has something
        // moving it unless it is frozen.
        rb.gravityScale = 1;
        for (int i = 0; i < 10; ++i) {
            rb.AddForce({20, 0});
            Frames(1);
        }
        vec3 p = o.transform().position();
        // Compared exactly with the start value of 1, so a frozen axis may not drift even by a
        // rounding error.
        EXPECT_EQ(p.x != 1.0f, c.xMoves);
        EXPECT_EQ(p.y != 1.0f, c.yMoves);
        // Code may still place a frozen body.
        o.transform().SetPosition({7, 8, 0});
        Frames(1);
        // Only frozen axes are checked: a free one has already moved on from the placed position
        // during that step.
        if (!c.xMoves) {
            EXPECT_EQ(rb.position().x, 7);
        }
        if (!c.yMoves) {
            EXPECT_EQ(rb.position().y, 8);
        }
    }
}

TEST_F(Rigidbody2DTest, DeactivationDisablesTheSameBodyAndReactivationPlacesIt) {
    GameObject& o = Ball("pooled", {0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    Frames(1);
    // The pointer is kept to show that the pooled object goes on using this body and does not get
    // a new one each round.
    b2Body* body = rb.body();
    ASSERT_NE(body, nullptr);
    size_t bodies = physics().BodyCount();
    for (int round = 0; round < 3; ++round) {
        rb.SetVelocity({3, 0});
        o.SetActive(false);
        EXPECT_FALSE(body->IsEnabled());
        // Moved while inactive: the frames that follow must not overwrite this position, and
        // reactivation must take the body to it.
        o.transform().SetPosition({10.0f + round, 2, 0});
        Frames(2);
        EXPECT_EQ(o.transform().position().x, 10.0f + round) << "an inactive body writes nothing back";
        o.SetActive(true);
        EXPECT_EQ(rb.body(), body);
        EXPECT_TRUE(body->IsEnabled());
        EXPECT_EQ(physics().BodyCount(), bodies);
        // Read before any frame runs, so SetActive itself must have placed the body and cleared
        // the velocity of 3 set above.
        EXPECT_EQ(rb.position(), vec2(10.0f + round, 2));
        EXPECT_EQ(rb.velocity(), vec2(0, 0)) << "back from the pool at rest";
        EXPECT_EQ(physics().OverlapPoint({10.0f + round, 2}), o.GetComponent<CircleCollider2D>())
            << "its shape is back";
        Frames(1);
    }
}

TEST_F(Rigidbody2DTest, BodyTypeAndFieldsChangedByCodeApplyAtTheNextStep) {
    GameObject& o = Ball("b", {0, 0});
    auto& rb = *o.GetComponent<Rigidbody2D>();
    Frames(1);
    rb.bodyType = BT::Kinematic;
    rb.gravityScale = 1;
    Frames(5);
    EXPECT_EQ(rb.body()->GetType(), b2_kinematicBody);
    // Five steps with gravityScale at 1 went by, so a body still treated as dynamic would be
    // falling by now.
    EXPECT_EQ(rb.velocity(), vec2(0, 0)) << "gravity does not pull kinematic bodies";
    rb.bodyType = BT::Dynamic;
    rb.mass = 3;
    Frames(1);
    EXPECT_EQ(rb.body()->GetType(), b2_dynamicBody);
    EXPECT_EQ(rb.body()->GetMass(), 3);
    EXPECT_LT(rb.velocity().y, 0);
}

TEST_F(Rigidbody2DTest, SceneUnloadClearsAllBodies) {
    Ball("a", {0, 0});
    GameObject& wall = Object("wall", {3, 0});
    Box(wall, {1, 5});
    Frames(1);
    // The wall has no Rigidbody2D and still counts, because its collider sits on a static body.
    EXPECT_GE(physics().BodyCount(), 2u);
    engine.ResetScene();
    // Checked right after the reset, without a frame in between, so the bodies must already be
    // gone.
    EXPECT_EQ(physics().BodyCount(), 0u);
    Ball("again", {0, 0});
    Frames(2);
    // Exactly one: the new ball's, with nothing carried over from the old scene.
    EXPECT_EQ(physics().BodyCount(), 1u);
}

TEST_F(Rigidbody2DTest, DestroyingABodyBeforeItsCollidersIsSafe) {
    // The body goes at once; the shapes that were on it fall back to static bodies of their own.
    GameObject& o = Object("ship", {0, 0});
    auto& rb = Body(o);
    auto& own = Circle(o, 0.5f);
    GameObject& child = Object("wing", {1, 0}, &o);
    auto& wing = Box(child, {0.5f, 0.5f});
    Frames(1);
    EXPECT_EQ(wing.attachedRigidbody(), &rb);
    // From here on rb refers to a destroyed component and must not be used; the two colliders live
    // on and are checked below.
    scene().DestroyImmediate(&rb);
    Frames(1);
    EXPECT_EQ(own.attachedRigidbody(), nullptr);
    EXPECT_TRUE(own.hasShape());
    EXPECT_TRUE(wing.hasShape());
    EXPECT_EQ(physics().OverlapPoint({1, 0}), &wing);
    // A whole tree at once.
    scene().Destroy(&o);
    Frames(1);
    // Zero also covers the static bodies the colliders had fallen back to, which must go when
    // their colliders do.
    EXPECT_EQ(physics().BodyCount(), 0u);
    EXPECT_EQ(Errors(), 0);
}

}  // namespace
}  // namespace gw::test
