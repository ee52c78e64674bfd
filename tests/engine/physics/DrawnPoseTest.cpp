// Drawn poses: what physics moves is drawn between its last two steps, so it moves every frame
// whatever the time scale; a requested move is drawn at once; nothing the game reads changes.
#include <cstring>

#include "tests/engine/physics/PhysicsTestSupport.h"

namespace gw::test {
namespace {

class DrawnPoseTest : public PhysicsTest, public ::testing::WithParamInterface<bool> {
public:
    // A body flying right at 3 units a second; a swarm body when the parameter says so.
    Rigidbody2D& Flyer() {
        GameObject& o = Object("flyer", {0, 0});
        auto& rb = Body(o);
        rb.swarm = GetParam();
        Circle(o, 0.1f);
        rb.SetVelocity({3, 0});
        return rb;
    }
    void Frame() {
        engine.Frame(1.0 / 60.0);
        engine.PrepareDrawnPoses();
    }
};

TEST_P(DrawnPoseTest, ASlowedBodyIsDrawnFurtherOnEveryFrameBetweenItsLastTwoSteps) {
    auto& rb = Flyer();
    clock().SetTimeScale(0.2f);  // a step every sixth frame
    for (int i = 0; i < 12; ++i) Frame();
    const Transform& t = rb.transform();
    float lastDrawn = t.drawnPosition().x;
    int stepsSeen = 0;
    float lastSimulated = t.position().x;
    for (int i = 0; i < 18; ++i) {
        Frame();
        const float drawn = t.drawnPosition().x, simulated = t.position().x;
        EXPECT_GT(drawn, lastDrawn) << "frame " << i;
        EXPECT_LE(drawn, simulated) << "drawn between the last two steps, never ahead";
        EXPECT_GE(drawn, simulated - 3.0f * 0.02f - 1e-5f);
        if (simulated != lastSimulated) ++stepsSeen;
        lastDrawn = drawn;
        lastSimulated = simulated;
    }
    EXPECT_EQ(stepsSeen, 3);
}

TEST_P(DrawnPoseTest, ChildrenAreDrawnWithTheirBody) {
    auto& rb = Flyer();
    GameObject& sprite = Object("sprite", {0, 0.5f}, &rb.gameObject());
    clock().SetTimeScale(0.2f);
    for (int i = 0; i < 9; ++i) Frame();
    const vec3 body = rb.transform().drawnPosition() - rb.transform().position();
    const vec3 child = sprite.transform().drawnPosition() - sprite.transform().position();
    EXPECT_LT(body.x, -1e-4f) << "the frame is drawn between steps";
    EXPECT_NEAR(child.x, body.x, 1e-5f);
    EXPECT_NEAR(child.y, body.y, 1e-5f);
    const mat4 m = sprite.transform().drawMatrix();
    EXPECT_NEAR(m[3][0], sprite.transform().drawnPosition().x, 1e-5f);
}

TEST_P(DrawnPoseTest, AMoveRequestedThisFrameIsDrawnThereNow) {
    auto& rb = Flyer();
    Frames(1);  // one step; then a finger drags the body in the frame's own work
    rb.MovePosition({5, 2});
    engine.PrepareDrawnPoses();
    EXPECT_EQ(rb.transform().drawnPosition(), vec3(5, 2, 0)) << "drawn at the finger, not a frame late";
    EXPECT_NEAR(rb.transform().position().x, 0.06f, 1e-5f) << "the body itself goes there at the next step";
}

TEST_P(DrawnPoseTest, ABodyPlacedByCodeIsDrawnWhereItIs) {
    auto& rb = Flyer();
    clock().SetTimeScale(0.2f);
    for (int i = 0; i < 8; ++i) Frame();
    rb.transform().SetPosition({-4, 1, 0});  // a pooled bullet fired again, say
    engine.PrepareDrawnPoses();
    Frame();
    EXPECT_EQ(rb.transform().drawnPosition(), rb.transform().position());
}

TEST_P(DrawnPoseTest, DrawingChangesNothingTheGameReads) {
    std::vector<float> runs[2];
    for (int drawn = 0; drawn < 2; ++drawn) {
        engine.ResetScene();
        auto& rb = Flyer();
        Probe(Ball("ball", {1, 0.3f})).onPhysicsStep = [&rb](ContactProbe&) { rb.AddForce({0, 1}); };
        clock().SetTimeScale(0.2f);
        for (int i = 0; i < 90; ++i) {
            engine.Frame(1.0 / 60.0);
            if (drawn) engine.PrepareDrawnPoses();
            for (float f : {rb.transform().position().x, rb.transform().position().y, rb.velocity().x})
                runs[drawn].push_back(f);
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

INSTANTIATE_TEST_SUITE_P(Bodies, DrawnPoseTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Swarm" : "Box2D"; });

}  // namespace
}  // namespace gw::test
