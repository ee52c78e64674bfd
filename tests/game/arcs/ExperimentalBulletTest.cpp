// Curve bullets: the wait before they move, their primary motion along the up axis and their
// lateral motion along the right axis, measured by the distance they have come.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/Rigidbody2D.h"
#include "game/arcs/ExperimentalBullet.h"
#include "tests/game/arcs/ArcFixture.h"
#include "tests/support/CaseName.h"

namespace {

using Primary = ExperimentalBullet::PrimaryDirection;
using Lateral = ExperimentalBullet::LateralDirection;
constexpr float kStep = 0.02f;

class CurveBullet : public arcs_test::ArcWorld {
protected:
    // A curve bullet at `at` turned `spin` degrees anticlockwise, under `parent` if given.
    ExperimentalBullet& Make(gw::vec3 at, float spin = 0, gw::GameObject* parent = nullptr) {
        gw::GameObject& o = scene().CreateObject("Curve", parent);
        o.SetActive(false);
        o.transform().SetPosition(at);
        o.transform().SetRotation(gw::RotationZ(spin));
        auto& rb = o.AddComponent<gw::Rigidbody2D>();
        rb.bodyType = gw::Rigidbody2D::BodyType::Kinematic;
        rb.gravityScale = 0;
        rb.constraints = gw::Rigidbody2D::FreezeRotation;
        auto& b = o.AddComponent<ExperimentalBullet>();
        o.SetActive(true);
        return b;
    }
    gw::vec2 Pos(const ExperimentalBullet& b) { return gw::vec2(b.transform().position()); }
};

TEST_F(CurveBullet, WithTheDefaultsItWaitsAQuarterSecondThenMovesUpOneStepAFrame) {
    ExperimentalBullet& b = Make({1, 2, 0});
    Step(14);  // 0.233 s
    EXPECT_EQ(Pos(b), gw::vec2(1, 2));
    Step(60);
    // Each frame asks for one physics step's worth (1 x 0.02) of travel; a frame without a
    // step hands its request on, so the bullet covers 0.02 per step: 1 unit a second.
    EXPECT_NEAR(Pos(b).x, 1.0f, 1e-5f);
    EXPECT_GT(Pos(b).y, 2.0f + 0.9f);
    EXPECT_LT(Pos(b).y, 2.0f + 1.05f);
    EXPECT_EQ(Errors(), 0);
}

struct MotionCase {
    const char* name;
    Primary primary;
    Lateral lateral;
    float spin;
    gw::vec2 axis;  // the way it should go, unit
};
void PrintTo(const MotionCase& c, std::ostream* os) { *os << c.name; }

class StraightMotion : public CurveBullet, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(StraightMotion, FollowsItsOwnAxes) {
    const MotionCase& c = GetParam();
    ExperimentalBullet& b = Make({0, 0, 0}, c.spin);
    b.primaryDirection = c.primary;
    b.lateralDirection = c.lateral;
    b.speed = 3;
    b.movementDelay = 0;
    Step(61);
    gw::vec2 moved = Pos(b);
    EXPECT_GT(glm::length(moved), 2.5f);
    EXPECT_NEAR(glm::dot(glm::normalize(moved), c.axis), 1.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StraightMotion,
    ::testing::Values(MotionCase{"ForwardsFliesAlongUp", Primary::Forwards, Lateral::none, 0, {0, 1}},
                      MotionCase{"BackwardsFliesAgainstUp", Primary::Backwards, Lateral::none, 0, {0, -1}},
                      // Turned a quarter anticlockwise, up is -x.
                      MotionCase{"BackwardsTurned", Primary::Backwards, Lateral::none, 90, {1, 0}},
                      MotionCase{"ForwardsTurned", Primary::Forwards, Lateral::none, 90, {-1, 0}}),
    gw::test::ByName{});

TEST_F(CurveBullet, StandardSinWeavesAboutItsPath) {
    ExperimentalBullet& b = Make({0, 0, 0});
    b.lateralDirection = Lateral::StandardSin;
    b.speed = 3;
    b.curveMultiplier = 2;
    b.movementDelay = 0;
    // The sideways speed is sin(2 d): it starts at 0, swings right, changes sign every pi / 2 of
    // distance, so the bullet sways out and back again and again.
    int turns = 0;
    float last = 0, lastStep = 0, widest = 0;
    for (int f = 0; f < 240; ++f) {
        Step();
        float x = Pos(b).x, d = x - last;
        if (std::fabs(d) > 1e-5f) {
            if (lastStep != 0 && (d > 0) != (lastStep > 0)) ++turns;
            lastStep = d;
        }
        widest = std::max(widest, x);
        last = x;
        EXPECT_GT(x, -0.1f) << "it weaves on the right of its line, back to it each time";
    }
    EXPECT_GT(Pos(b).y, 10.0f) << "it still goes its way";
    EXPECT_GT(widest, 0.2f);
    EXPECT_GE(turns, 4);
}

TEST_F(CurveBullet, StandardSinWithMultiplierZeroHasNoLateralMotion) {
    ExperimentalBullet& b = Make({0, 0, 0});
    b.lateralDirection = Lateral::StandardSin;
    b.curveMultiplier = 0;
    b.movementDelay = 0;
    Step(90);
    EXPECT_NEAR(Pos(b).x, 0.0f, 1e-6f);
    EXPECT_GT(Pos(b).y, 1.0f);
}

TEST_F(CurveBullet, ACustomCurveThatStartsAtZeroLeavesSlowly) {
    ExperimentalBullet& b = Make({0, 0, 0});
    b.primaryDirection = Primary::CustomCurve;
    b.primaryCurve = gw::AnimationCurve::Linear(0, 0, 1, 1);
    b.speed = 4;
    b.movementDelay = 0.25f;
    Step(30);  // 0.25 s since it began to move: the curve at about a quarter
    float early = Pos(b).y;
    Step(60);
    float later = Pos(b).y - early;
    EXPECT_LT(early, 0.3f);
    EXPECT_GT(later, 2.0f);
}

TEST_F(CurveBullet, ACustomLateralCurveOfTheDistanceSwaysIt) {
    ExperimentalBullet& b = Make({0, 0, 0});
    b.lateralDirection = Lateral::CustomCurve;
    b.lateralCurve = gw::AnimationCurve::Constant(0, 100, -2);
    b.curveMultiplier = 0.5f;
    b.speed = 1;
    b.movementDelay = 0;
    Step(61);
    // Sideways -1 a second along the right axis, forwards 1.
    EXPECT_NEAR(Pos(b).x / Pos(b).y, -1.0f, 0.02f);
}

TEST(CurveVelocity, IsTheSumOfItsParts) {
    ExperimentalBullet b;
    b.speed = 2;
    b.curveMultiplier = 0.5f;
    b.primaryDirection = Primary::CustomCurve;
    b.primaryCurve = gw::AnimationCurve::Constant(0, 10, 3);
    b.lateralDirection = Lateral::StandardSin;
    gw::vec2 v = b.Velocity({0, 1}, {1, 0}, 1.0f, 3.14159265f);  // sin(pi / 2) = 1
    EXPECT_NEAR(v.x, 1.0f, 1e-5f);
    EXPECT_NEAR(v.y, 6.0f, 1e-5f);
}

// Under a parent standing elsewhere the distance is still the one travelled: the bullet starts
// without any sideways motion, as at the root.
TEST_F(CurveBullet, UnderAParentItWeavesAsAtTheRoot) {
    gw::GameObject& parent = scene().CreateObject("Lane");
    parent.transform().SetPosition({3, 1, 0});
    ExperimentalBullet& child = Make({3, 1, 0}, 0, &parent);
    ExperimentalBullet& root = Make({-3, 1, 0});
    for (ExperimentalBullet* b : {&child, &root}) {
        b->lateralDirection = Lateral::StandardSin;
        b->speed = 3;
        b->movementDelay = 0;
    }
    Step(1);
    EXPECT_EQ(child.startingY, gw::vec2(3, 1));
    for (int f = 0; f < 120; ++f) {
        Step();
        EXPECT_NEAR(Pos(child).x - 3.0f, Pos(root).x + 3.0f, 1e-4f) << "frame " << f;
        EXPECT_NEAR(Pos(child).y, Pos(root).y, 1e-4f) << "frame " << f;
    }
}

TEST_F(CurveBullet, WithoutABodyItSaysSoOnceAndStays) {
    gw::GameObject& o = scene().CreateObject("Bodyless");
    o.AddComponent<ExperimentalBullet>().movementDelay = 0;
    Step(30);
    EXPECT_EQ(Errors(), 1);
    EXPECT_EQ(o.transform().position(), gw::vec3(0, 0, 0));
}

}  // namespace
