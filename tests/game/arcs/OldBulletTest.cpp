// The arc spawner's bullet on its own: set-up by movement type, straight flight, wall bounces
// and the course's sideways rule, the layers that decide what it meets, and its four other ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/arcs/OldBullet.h"
#include "game/common/Heading.h"
#include "tests/game/arcs/ArcFixture.h"
#include "tests/support/CaseName.h"

namespace {

using Move = OldBullet::movementType;
using Dir = ExperimentalPathing::Directions;

// Runs the bullet in a bare arc world, without the real character, and reads its public fields
// between steps. Fire creates a bullet and sets it up at once, while MakeBullet alone leaves it
// without set-up. Direction is chosen during set-up, whereas bouncing, the course's rule and
// removal show only after stepping, so the cases advance by frames or up to the next physics step.
// Where a bullet may vanish, a reference to its object is kept, since the plain C++ reference must
// not be used afterwards.
class OldBulletTest : public arcs_test::ArcWorld {
protected:
    gw::GameObject& AddPlayer(gw::vec3 at) {
        gw::GameObject& p = scene().CreateObject("Player");
        // The bullet's aim finds the player by this tag. The object has no body or collider, so it
        // is a position to aim at and nothing that can be hit.
        p.SetTag("Player");
        p.transform().SetPosition(at);
        return p;
    }
    // A bullet at `at` whose up axis points along `up`, set up at once.
    OldBullet& Fire(gw::vec3 at, gw::vec2 up, bool bounce, float speed, Move how = Move::Angular) {
        OldBullet& b = MakeBullet(at, Heading::UpAlong(up));
        b.BulletSetup(bounce, speed, how);
        return b;
    }
};

// One row of the set-up table: the way the bullet is fired and the unit vector expected in
// curDirection.
struct SetupCase {
    const char* name;
    Move how;
    Dir course;
    gw::vec2 up;        // the bullet's up axis as fired
    gw::vec3 playerAt;  // the bullet stands at (1, 1)
    gw::vec2 direction;
};
// GoogleTest finds this by argument lookup and prints the row's name in a failure message instead
// of its raw bytes.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.name; }

class Setup : public OldBulletTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(Setup, ChoosesTheDirectionOnce) {
    const SetupCase& c = GetParam();
    AddCourse().curDirection = c.course;
    AddPlayer(c.playerAt);
    OldBullet& b = MakeBullet({1, 1, 0}, Heading::UpAlong(c.up));
    gw::Ref<gw::GameObject> self = b.BulletSetup(true, 6, c.how);
    EXPECT_EQ(self.Get(), &b.gameObject());
    EXPECT_TRUE(b.initialized);
    EXPECT_FLOAT_EQ(b.speed, 6.0f);
    // Read before the first step on purpose: in the rows where the course runs Left or Right, a
    // physics step clears canBounce.
    EXPECT_TRUE(b.canBounce);
    EXPECT_EQ(b.curMovement, c.how);
    EXPECT_NEAR(b.curDirection.x, c.direction.x, 1e-5f);
    EXPECT_NEAR(b.curDirection.y, c.direction.y, 1e-5f);
    EXPECT_NEAR(glm::length(b.curDirection), 1.0f, 1e-5f);
    // The player's position is recorded as the target for each movement type, not just for Homing.
    EXPECT_EQ(b.target, gw::vec2(c.playerAt));
    // Fixed at set-up: the player moving away changes nothing.
    scene().FindWithTag("Player")->transform().SetPosition({-7, 3, 0});
    // Three frames are 0.05 s, long enough for two physics steps of 0.02 s.
    Step(3);
    EXPECT_NEAR(b.curDirection.x, c.direction.x, 1e-5f);
    EXPECT_NEAR(b.curDirection.y, c.direction.y, 1e-5f);
}

// The homing row with the player at (4, 5) and the bullet at (1, 1) gives the offset (3, 4) of
// length 5, hence (0.6, 0.8). The Directional rows keep the same up axis and player, so that the
// course alone accounts for their different results.
INSTANTIATE_TEST_SUITE_P(
    Table, Setup,
    ::testing::Values(
        // Against its up axis: the spawner points it back at the arc's centre.
        SetupCase{"AngularFliesAgainstItsUpAxis", Move::Angular, Dir::Up, {0, 1}, {0, -5, 0}, {0, -1}},
        SetupCase{"AngularTurned", Move::Angular, Dir::Up, {-1, 0}, {0, -5, 0}, {1, 0}},
        SetupCase{"HomingFliesAtThePlayer", Move::Homing, Dir::Up, {0, 1}, {4, 5, 0}, {0.6f, 0.8f}},
        SetupCase{"HomingBelow", Move::Homing, Dir::Up, {0, 1}, {1, -4, 0}, {0, -1}},
        // Nothing to aim at: it flies as an Angular bullet would instead of standing still.
        SetupCase{"HomingOnThePlayerFliesAngular", Move::Homing, Dir::Up, {1, 0}, {1, 1, 0}, {-1, 0}},
        SetupCase{"DirectionalCourseUp", Move::Directional, Dir::Up, {0, 1}, {0, -5, 0}, {0, -1}},
        SetupCase{"DirectionalCourseDown", Move::Directional, Dir::Down, {0, 1}, {0, -5, 0}, {0, 1}},
        SetupCase{"DirectionalCourseLeft", Move::Directional, Dir::Left, {0, 1}, {0, -5, 0}, {1, 0}},
        SetupCase{"DirectionalCourseRight", Move::Directional, Dir::Right, {0, 1}, {0, -5, 0}, {-1, 0}}),
    gw::test::ByName{});

// A homing bullet ends up with its up axis along its flight, the reverse of an Angular one. It
// starts pointing down, so the turn to (0.6, 0.8) must come from set-up.
TEST_F(OldBulletTest, HomingTurnsItsUpAxisAtThePlayer) {
    AddPlayer({4, 5, 0});
    OldBullet& b = Fire({1, 1, 0}, {0, -1}, false, 5, Move::Homing);
    gw::vec3 up = b.transform().up();
    EXPECT_NEAR(up.x, 0.6f, 1e-5f);
    EXPECT_NEAR(up.y, 0.8f, 1e-5f);
}

TEST_F(OldBulletTest, SetMovementTypeFallsBackToAngular) {
    OldBullet& b = MakeBullet({0, 0, 0});
    // The row for 3 follows the one for 2, so a call that merely ignored an unknown number would
    // leave Homing in place and fail.
    const std::pair<int, Move> rows[] = {
        {0, Move::Angular}, {1, Move::Directional}, {2, Move::Homing}, {3, Move::Angular}, {-1, Move::Angular}};
    for (auto [i, want] : rows) {
        b.SetMovementType(i);
        EXPECT_EQ(b.curMovement, want) << i;
    }
}

TEST_F(OldBulletTest, FliesStraightAtItsSpeedByKinematicMoves) {
    OldBullet& b = Fire({0, 0, 0}, {-1, 0}, false, 5);  // flies right
    EXPECT_EQ(b.rb->gravityScale, 0.0f);
    Step(60);  // one second: 50 physics steps of 0.02 s
    gw::vec3 p = b.transform().position();
    // Each physics step moves it 5 * 0.02 = 0.1 units, and 50 of them make 5.0. That is still
    // inside the view, so the bullet exists when it is read.
    EXPECT_NEAR(p.x, 5.0f, 1e-3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(OldBulletTest, AStillBulletDoesNotMove) {
    OldBullet& b = Fire({0, 0, 0}, {-1, 0}, false, 5);
    // Cleared after set-up, so the bullet has a direction and a speed and would otherwise travel
    // 2.5 units in these 30 frames.
    b.move = false;
    Step(30);
    EXPECT_EQ(b.transform().position(), gw::vec3(0, 0, 0));
}

// One wall and one shot at it. The wall is given by its centre and full size, so the row with
// centre 4 and width 2 has its near face at x = 3.
struct WallCase {
    const char* name;
    gw::vec2 wallCentre, wallSize;
    gw::vec2 from;
    gw::vec2 direction;  // into the wall, diagonally
    gw::vec2 reflected;
};
void PrintTo(const WallCase& c, std::ostream* os) { *os << c.name; }

class WallBounce : public OldBulletTest, public ::testing::WithParamInterface<WallCase> {};

// d - 2 (d . n) n: the component along the wall's normal turns round, the other stays.
TEST_P(WallBounce, ReflectsAboutTheWallsNormal) {
    const WallCase& c = GetParam();
    AddWall(c.wallCentre, c.wallSize);
    // The up axis is the negated direction because an Angular bullet flies against it.
    OldBullet& b = Fire({c.from, 0}, -glm::normalize(c.direction), true, 4);
    // The lambda stops the stepping at the first bounce, before the bullet can cross to anything
    // else. A result above 0 means the condition held within 120 frames.
    int frames = StepUntil([&] { return b.bounceCount > 0; }, 120);
    ASSERT_GT(frames, 0) << "it reached the wall";
    EXPECT_EQ(b.bounceCount, 1);
    EXPECT_NEAR(b.curDirection.x, c.reflected.x, 1e-4f);
    EXPECT_NEAR(b.curDirection.y, c.reflected.y, 1e-4f);
    EXPECT_EQ(b.gameObject().layer(), OldBullet::kBouncingLayer);
    gw::vec2 before(b.transform().position());
    Step(20);
    gw::vec2 moved = gw::vec2(b.transform().position()) - before;
    // At 45 degrees the old and the new direction are perpendicular, so a bullet that kept its old
    // course would give a product of about 0 and fail.
    EXPECT_GT(glm::dot(moved, c.reflected), 0.0f) << "and flies off along the reflection";
    EXPECT_FALSE(b.gameObject().IsDestroyed());
}

// Half the square root of two, the size of both components of a unit diagonal.
constexpr float kD = 0.70710678f;
// For the right wall d = (kD, kD) and n = (-1, 0), so d . n = -kD and the result is (kD - 2 kD,
// kD) = (-kD, kD). The side walls turn x round, the top and bottom ones turn y.
INSTANTIATE_TEST_SUITE_P(Table, WallBounce,
                         ::testing::Values(WallCase{"Right", {4, 0}, {2, 12}, {2, 0}, {kD, kD}, {-kD, kD}},
                                           WallCase{"Left", {-4, 0}, {2, 12}, {-2, 0}, {-kD, -kD}, {kD, -kD}},
                                           WallCase{"Top", {0, 6}, {10, 2}, {0, 3.5f}, {-kD, kD}, {-kD, -kD}},
                                           WallCase{"Bottom", {0, -6}, {10, 2}, {0, -3.5f}, {kD, -kD}, {kD, kD}}),
                         gw::test::ByName{});

// The inner wall faces are at x = -2 and x = 2. The bullet flies right first, bounces there, then
// on the left, and meets the right wall again for its last contact.
TEST_F(OldBulletTest, SurvivesTwoBouncesAndIsGoneOnTheThird) {
    AddWall({-3, 0}, {2, 12});
    AddWall({3, 0}, {2, 12});
    OldBullet& b = Fire({0, 0, 0}, {-1, 0}, true, 8);
    gw::Ref<gw::GameObject> self = &b.gameObject();
    ASSERT_GT(StepUntil([&] { return b.bounceCount == 2; }, 120), 0);
    Step();
    EXPECT_TRUE(self) << "two bounces: it flies on";
    EXPECT_FALSE(self->IsDestroyed());
    // The object can be marked destroyed while the reference still holds, so both states count as
    // the end. The step after it lets the removal finish before the reference is checked.
    ASSERT_GT(StepUntil([&] { return !self || self->IsDestroyed(); }, 120), 0);
    Step();
    EXPECT_FALSE(self) << "the third wall contact ends it";
    EXPECT_EQ(Errors(), 0);
}

TEST_F(OldBulletTest, ABulletSetUpNotToBounceGoesThroughWalls) {
    AddWall({3, 0}, {2, 12});
    OldBullet& b = Fire({0, 0, 0}, {-1, 0}, false, 8);
    // Forty frames at speed 8 carry it about 5.3 units: past the wall's far face at x = 4, yet
    // short of 5.58, where it would leave the view and be removed.
    Step(40);
    EXPECT_EQ(b.bounceCount, 0);
    EXPECT_GT(b.transform().position().x, 4.0f);
    EXPECT_EQ(b.gameObject().layer(), OldBullet::kFlyingLayer);
}

// The course is sideways for a single physics step and then turns back up, which shows that the
// bullet remembers it. At speed 4 the bullet is still far from the wall face at x = 2 when this
// happens, so no bounce can come first.
TEST_F(OldBulletTest, OnceTheCourseRanSidewaysNoBulletBouncesAgain) {
    ExperimentalPathing& course = AddCourse();
    AddWall({3, 0}, {2, 12});
    OldBullet& b = Fire({0, 0, 0}, {-1, 0}, true, 4);
    UntilPhysicsStep();
    EXPECT_EQ(b.gameObject().layer(), OldBullet::kBouncingLayer);
    course.curDirection = Dir::Left;
    UntilPhysicsStep();
    course.curDirection = Dir::Up;  // and back: it stays so
    UntilPhysicsStep();
    EXPECT_FALSE(b.canBounce);
    EXPECT_EQ(b.gameObject().layer(), OldBullet::kFlyingLayer);
    gw::Ref<OldBullet> bullet = &b;
    int bounces = 0;
    StepUntil(
        [&] {
            // The count is copied out while the bullet lives, because it cannot be read once the
            // bullet is gone.
            if (OldBullet* o = bullet.Get()) bounces = o->bounceCount;
            return !bullet;
        },
        300);
    EXPECT_FALSE(bullet) << "through the wall and out of the view";
    EXPECT_EQ(bounces, 0);
}

// Here the course is already sideways when the bullet is set up to bounce. The request is accepted
// and then withdrawn by the first physics step.
TEST_F(OldBulletTest, TheCourseRunningRightAlsoStopsBouncing) {
    AddCourse().curDirection = Dir::Right;
    OldBullet& b = Fire({0, 0, 0}, {0, 1}, true, 4);
    UntilPhysicsStep();
    EXPECT_FALSE(b.canBounce);
}

TEST_F(OldBulletTest, EndsWhenItsLifetimeIsOver) {
    OldBullet& b = Fire({0, 0, 0}, {0, 1}, false, 0);
    // The lifetime is changed after set-up and still takes effect. Half a second is 30 frames, so
    // the bullet must exist after 29 and be gone after 32. Speed 0 keeps it in the view, leaving
    // time as the reason it ends.
    b.lifeTime = 0.5f;
    gw::Ref<gw::GameObject> self = &b.gameObject();
    Step(29);
    EXPECT_TRUE(self);
    EXPECT_FALSE(self->IsDestroyed());
    Step(3);
    EXPECT_FALSE(self) << "half a second of game time";
}

TEST_F(OldBulletTest, AnIntermissionEndsItAtOnce) {
    ExperimentalPathing& course = AddCourse();
    OldBullet& b = Fire({0, 0, 0}, {0, 1}, true, 0);  // standing still in the view: it would stay
    gw::Ref<gw::GameObject> self = &b.gameObject();
    Step(5);
    ASSERT_TRUE(self);
    // The five frames before this show that the bullet stays by itself, so its end within the next
    // two is due to the flag.
    course.Intermission = true;
    Step(2);
    EXPECT_FALSE(self) << "the quiet stretch starts with no arcs about";
}

TEST_F(OldBulletTest, EndsWhenItsSpriteLeavesTheView) {
    // The view's right edge is at x = 5.4 and the sprite is 0.36 wide: gone once x > 5.58.
    OldBullet& b = Fire({5.0f, 0, 0}, {-1, 0}, false, 3);
    gw::Ref<gw::GameObject> self = &b.gameObject();
    float lastSeen = 0;
    StepUntil(
        [&] {
            // Position is sampled only while the object is alive, so the last value kept is where
            // it was just before its removal.
            if (self && !self->IsDestroyed()) lastSeen = self->transform().position().x;
            return !self;
        },
        120);
    EXPECT_FALSE(self);
    // Steps of 3 * 0.02 = 0.06 units from 5.0 give 5.54 and then 5.60, the first beyond 5.58. The
    // bounds leave room for either to be the last one seen.
    EXPECT_GT(lastSeen, 5.5f);
    EXPECT_LT(lastSeen, 5.65f);
}

TEST_F(OldBulletTest, NoMainCameraMeansNoViewToStayIn) {
    scene().Destroy(gw::Camera::main() ? &gw::Camera::main()->gameObject() : nullptr);
    // The camera's removal is completed before the bullet is fired, so the bullet never sees a
    // view.
    Step();
    OldBullet& b = Fire({0, 0, 0}, {0, 1}, false, 1);
    gw::Ref<gw::GameObject> self = &b.gameObject();
    // At speed 1 the bullet is still near the origin after two frames, so leaving the view by
    // distance is ruled out.
    Step(2);
    EXPECT_FALSE(self);
}

// Without BulletSetup the bullet has no chosen direction, so it must go rather than hang in the
// scene. It does so without logging an error.
TEST_F(OldBulletTest, ABulletNeverSetUpRemovesItselfAtItsFirstPhysicsStep) {
    OldBullet& b = MakeBullet({0, 0, 0});
    gw::Ref<gw::GameObject> self = &b.gameObject();
    EXPECT_FALSE(b.initialized);
    UntilPhysicsStep();
    EXPECT_FALSE(self) << "gone at the end of the frame of its first physics step";
    EXPECT_EQ(Errors(), 0);
}

// Which layers meet which, as settings.json has it: walls meet bouncing bullets only, so the
// player leaves the view through them; bullets meet the player.
TEST_F(OldBulletTest, TheCollisionMatrixKeepsWallsForBouncingBulletsOnly) {
    const gw::CollisionMatrix& m = engine.physics().collisionMatrix();
    int player = m.NameToLayer("Player"), bullet = m.NameToLayer("Bullet"), wall = m.NameToLayer("Wall");
    int bouncing = m.NameToLayer("BouncingBullet");
    // The bullet switches layers by these constants, while the matrix goes by the names in the
    // settings. If the two drift apart, the checks below would describe the wrong layers, so the
    // test stops here.
    ASSERT_EQ(bullet, OldBullet::kFlyingLayer);
    ASSERT_EQ(bouncing, OldBullet::kBouncingLayer);
    // The mask of layer a has bit b set when the two meet. For b = 8 the bit tested is 1 << 8 =
    // 256.
    auto meets = [&](int a, int b) { return (m.MaskOf(a) & (1u << b)) != 0; };
    EXPECT_FALSE(meets(player, wall));
    EXPECT_FALSE(meets(wall, player));
    EXPECT_TRUE(meets(bouncing, wall));
    EXPECT_TRUE(meets(bouncing, player));
    EXPECT_TRUE(meets(bullet, player));
    EXPECT_FALSE(meets(bullet, wall));
    EXPECT_FALSE(meets(bullet, bouncing)) << "bullets never meet each other";
    EXPECT_FALSE(meets(bouncing, bouncing));
    EXPECT_FALSE(meets(wall, m.NameToLayer("Water")));
}

TEST_F(OldBulletTest, ABodyOnThePlayerLayerPassesThroughAWall) {
    AddWall({3, 0}, {2, 12});
    gw::GameObject& p = scene().CreateObject("Mover");
    p.SetLayer(8);
    auto& rb = p.AddComponent<gw::Rigidbody2D>();
    // Without gravity the body keeps its height, so it crosses the wall instead of falling past
    // it.
    rb.gravityScale = 0;
    p.AddComponent<gw::CircleCollider2D>().radius = 0.3f;
    Step();
    for (int i = 0; i < 90; ++i) {
        // The target is measured from the present position each frame, so a frame without a
        // physics step asks for the same place again. Ninety frames hold about 75 physics steps,
        // which makes about 7.5 units, well past the far face at x = 4.
        rb.MovePosition(gw::vec2(p.transform().position()) + gw::vec2(0.1f, 0));
        Step();
    }
    EXPECT_GT(p.transform().position().x, 5.0f) << "nothing holds it inside";
}

}  // namespace
