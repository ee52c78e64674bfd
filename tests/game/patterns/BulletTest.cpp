// Scripted bullets: changes over a duration and at once, the vertical drift, repeat blocks in a
// script, the pool, when a bullet counts as avoided, and script faults.
#include <gtest/gtest.h>

#include "game/progress/CurrentRunMetrics.h"
#include "tests/game/patterns/PatternFixture.h"

using namespace patterns_test;

namespace {

class BulletScripts : public PatternFixture {
public:
    // One bullet fired down the screen with the given script and speed; returns it.
    Bullet& FireOne(std::vector<BulletAction> script, float speed = 2) {
        auto& p = MakePattern({{FFire(DirectionType::Absolute, 180), FWait(10000)}}, {Tag(std::move(script), speed)});
        Start(p);
        return *Bullets().back();
    }
    // Runs frames until `steps` physics steps have passed.
    void PhysicsSteps(int steps) {
        uint64_t target = clock().physicsStepCount() + static_cast<uint64_t>(steps);
        while (clock().physicsStepCount() < target) Step();
    }
    static BulletAction Speed(BulletActionType t, float to, float frames, bool wait = false) {
        BulletAction a = BAct(t, frames);
        a.speed = {to, 0, 0};
        a.waitForChange = wait;
        return a;
    }
    static BulletAction Turn(DirectionType d, float angle, float frames, bool wait = false) {
        BulletAction a = BAct(BulletActionType::ChangeDirection, frames);
        a.direction = d;
        a.angle = {angle, 0, 0};
        a.waitForChange = wait;
        return a;
    }
};

TEST_F(BulletScripts, ChangeSpeedOverADurationIsLinearAndEndsExactly) {
    Bullet& b = FireOne({Speed(BulletActionType::ChangeSpeed, 8, 30)});
    EXPECT_FLOAT_EQ(b.speed, 2);  // the first step of the change runs at once, at fraction 0
    // 30 frames = 0.4998 s = 25 physics steps.
    PhysicsSteps(12);
    EXPECT_NEAR(b.speed, 5, 0.3);
    PhysicsSteps(14);
    EXPECT_FLOAT_EQ(b.speed, 8);

    Bullet& c = FireOne({Speed(BulletActionType::ChangeSpeed, 8, 0)});
    EXPECT_FLOAT_EQ(c.speed, 8);
}

TEST_F(BulletScripts, RankedSpeedChangeKeepsItsDuration) {
    pool->rank = 2;
    BulletAction a = Speed(BulletActionType::ChangeSpeed, 8, 30, true);
    a.speed.z = 1;
    a.rankSpeed = true;
    Bullet& b = FireOne({a, BAct(BulletActionType::Deactivate)});
    PhysicsSteps(24);
    EXPECT_TRUE(b.InFlight());
    PhysicsSteps(2);
    EXPECT_FLOAT_EQ(b.speed, 10);
    EXPECT_FALSE(b.InFlight());  // the script waited for the change, then removed the bullet
}

TEST_F(BulletScripts, ChangeDirectionAtOnceAndOverADuration) {
    Bullet& b = FireOne({Turn(DirectionType::Absolute, 90, 0)});
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(b.transform()), 90), 0, 1e-2);

    Bullet& c = FireOne({Turn(DirectionType::Absolute, 90, 10)});  // 10 frames: about 9 steps
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(c.transform()), 180), 0, 1e-2);
    PhysicsSteps(4);
    float mid = HeadingOf(c.transform());
    EXPECT_GT(mid, 100);
    EXPECT_LT(mid, 170);
    PhysicsSteps(6);
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(c.transform()), 90), 0, 1e-2);

    Bullet& d = FireOne({Turn(DirectionType::Relative, -30, 0)});
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(d.transform()), 150), 0, 1e-2);

    player->transform().SetPosition({5, 0, 0});
    Bullet& e = FireOne({Turn(DirectionType::TargetPlayer, 10, 0)});
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(e.transform()), 100), 0, 1e-2);
}

TEST_F(BulletScripts, SequenceTurnSpinsEveryPhysicsStep) {
    // 60 frames = 0.9996 s: 50 steps of 2 degrees, the first at once.
    Bullet& b = FireOne({Turn(DirectionType::Sequence, 2, 60)});
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(b.transform()), 182), 0, 1e-2);
    PhysicsSteps(10);
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(b.transform()), 202), 0, 1e-2);
    PhysicsSteps(60);
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(b.transform()), 280), 0, 1e-2);
}

TEST_F(BulletScripts, VerticalChangeSpeedTurnsTheDriftOn) {
    // A reused bullet starts each flight without drift, whatever its last flight left.
    Bullet& first = FireOne({Speed(BulletActionType::VerticalChangeSpeed, 5, 0)});
    EXPECT_TRUE(first.useVertical);
    first.Deactivate();

    Bullet& b = FireOne({Speed(BulletActionType::VerticalChangeSpeed, 3, 30)}, 0);
    EXPECT_EQ(&b, &first);
    EXPECT_TRUE(b.useVertical);
    EXPECT_FLOAT_EQ(b.verticalSpeed, 0);
    gw::vec3 start = b.transform().position();
    PhysicsSteps(40);
    EXPECT_FLOAT_EQ(b.verticalSpeed, 3);
    EXPECT_GT(b.transform().position().y, start.y + 1);  // drifting up the screen at speed 0
    EXPECT_NEAR(b.transform().position().x, start.x, 1e-4);
}

TEST_F(BulletScripts, NestedBlocksInAScriptFireTwoGroupsOfThree) {
    BulletAction fire = BAct(BulletActionType::Fire);
    fire.direction = DirectionType::Absolute;
    fire.bulletTagIndex = 2;
    BulletAction outer = BAct(BulletActionType::StartRepeat), inner = BAct(BulletActionType::StartRepeat);
    outer.repeatCount = {2, 0};
    inner.repeatCount = {3, 0};
    std::vector<BulletAction> script = {outer,
                                        inner,
                                        fire,
                                        BAct(BulletActionType::EndRepeat),
                                        BAct(BulletActionType::Wait, 10),
                                        BAct(BulletActionType::EndRepeat)};
    auto& p = MakePattern({{FFire(DirectionType::Absolute, 180), FWait(10000)}}, {Tag(script), BulletTag{}});
    Start(p);
    EXPECT_EQ(p.shotsFired, 4u);
    Step(9);
    EXPECT_EQ(p.shotsFired, 4u);
    Step(1);
    EXPECT_EQ(p.shotsFired, 7u);
    Step(30);
    EXPECT_EQ(p.shotsFired, 7u);
}

TEST_F(BulletScripts, BulletShotsUseTheBulletsOwnTrackerAndParam) {
    BulletAction spin = BAct(BulletActionType::Fire);
    spin.direction = DirectionType::Sequence;
    spin.angle = {90, 0, 0};
    spin.bulletTagIndex = 2;
    spin.passPassedParam = true;
    BulletAction rep = BAct(BulletActionType::StartRepeat);
    rep.repeatCount = {4, 0};
    std::vector<BulletAction> script = {BAct(BulletActionType::Wait, 1), rep, spin, BAct(BulletActionType::EndRepeat)};
    FireAction shot = FFire(DirectionType::Absolute, 0);
    shot.passParam = true;
    shot.paramRange = {12, 12};
    auto& p = MakePattern({{shot, FWait(10000)}}, {Tag(script), BulletTag{}});
    Start(p);
    Step(2);
    auto b = Bullets();
    ASSERT_EQ(b.size(), 5u);
    // The carrier points up; its tracker is seeded with the child's old rotation (a new child:
    // the carrier's), so the children go 90, 180, 270, 0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(gw::DeltaAngle(HeadingOf(b[1 + i]->transform()), 90.0f * (i + 1)), 0, 1e-2) << i;
        EXPECT_FLOAT_EQ(b[1 + i]->param, 12);
    }
}

TEST_F(BulletScripts, BulletWhosePatternIsGoneFliesOnWithoutFiring) {
    BulletAction fire = BAct(BulletActionType::Fire);
    fire.bulletTagIndex = 1;
    fire.direction = DirectionType::Absolute;
    auto& p = MakePattern({{FFire(DirectionType::Absolute, 180), FWait(10000)}},
                          {Tag({BAct(BulletActionType::Wait, 5), fire}, 3)});
    Start(p);
    Bullet& b = *Bullets()[0];
    scene().Destroy(&p.gameObject());
    Step(10);
    EXPECT_EQ(Bullets().size(), 1u);
    EXPECT_TRUE(b.InFlight());
    EXPECT_LT(b.transform().position().y, -0.4f);
    EXPECT_EQ(Errors(), 0);
}

// ---- the pool --------------------------------------------------------------------------------

TEST_F(BulletScripts, PoolReusesTheFirstFreeBulletAndGrowsByOne) {
    auto& p = MakePattern({{FFire(), FWait(10000)}});
    p.fireTags[0].actions = {FFire(), FFire(), FFire(), FWait(10000)};
    Start(p);
    auto b = Bullets();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(InFlight(), 3);
    for (Bullet* x : b) EXPECT_EQ(x->gameObject().parent(), &pool->gameObject());
    b[0]->Deactivate();
    b[2]->Deactivate();
    b[2]->Deactivate();  // twice is once
    EXPECT_EQ(InFlight(), 1);

    auto& q = MakePattern({{FFire(), FWait(10000)}});
    Start(q);
    EXPECT_TRUE(b[0]->InFlight());  // bullet 1 of the free 1 and 3
    EXPECT_FALSE(b[2]->InFlight());
    auto& r = MakePattern({{FFire(), FFire(), FFire(), FWait(10000)}});
    Start(r);
    EXPECT_EQ(Bullets().size(), 5u);  // one reused, two new
    EXPECT_EQ(InFlight(), 5);
}

TEST_F(BulletScripts, DeactivatingThePoolFreesEveryBulletOnce) {
    auto& p = MakePattern({{FFire(), FFire(), FFire(), FWait(10000)}});
    Start(p);
    pool->gameObject().SetActive(false);
    EXPECT_EQ(InFlight(), 0);
    for (Bullet* b : Bullets()) EXPECT_FALSE(b->gameObject().activeSelf());
    pool->gameObject().SetActive(true);
    auto& q = MakePattern({{FFire(), FWait(10000)}});
    Start(q);
    EXPECT_EQ(Bullets().size(), 3u);
    EXPECT_EQ(InFlight(), 1);
}

// ---- leaving the view -----------------------------------------------------------------------

class AvoidedBullets : public BulletScripts {
protected:
    AvoidedBullets() {
        auto& o = scene().CreateObject("GameController");
        metrics = &o.AddComponent<CurrentRunMetrics>();
        pool->metrics = metrics;
    }
    CurrentRunMetrics* metrics = nullptr;
};

TEST_F(AvoidedBullets, CountOnlyWhenLeavingAfterBeingSeenOrOutlivingTheirLifespan) {
    // Seen, then out of view: gone in the first step out, counted.
    Bullet& seen = FireOne({});
    PhysicsSteps(3);
    g_inView = false;
    PhysicsSteps(1);
    EXPECT_FALSE(seen.InFlight());
    EXPECT_EQ(metrics->bulletsAvoided, 1);
    EXPECT_FALSE(seen.wasVisible);

    // Never seen: goes after bulletLifespan (5 s = 250 steps), counted.
    Bullet& unseen = FireOne({});
    PhysicsSteps(249);
    EXPECT_TRUE(unseen.InFlight());
    PhysicsSteps(2);
    EXPECT_FALSE(unseen.InFlight());
    EXPECT_EQ(metrics->bulletsAvoided, 2);

    // In view: never removed for its age.
    g_inView = true;
    Bullet& old = FireOne({});
    PhysicsSteps(400);
    EXPECT_TRUE(old.InFlight());
    old.Deactivate();

    // Removed by its script or by hitting the player: not avoided.
    Bullet& scripted = FireOne({BAct(BulletActionType::Wait, 2), BAct(BulletActionType::Deactivate)});
    Step(3);
    EXPECT_FALSE(scripted.InFlight());
    Bullet& hit = FireOne({});
    hit.HitPlayer(*player);
    EXPECT_FALSE(hit.InFlight());
    EXPECT_EQ(metrics->bulletsAvoided, 2);
    EXPECT_EQ(InFlight(), 0);
}

TEST_F(BulletScripts, OtherObjectsDoNotStopABullet) {
    Bullet& b = FireOne({});
    auto& wall = scene().CreateObject("Wall");
    wall.SetTag("Wall");
    b.HitPlayer(wall);
    EXPECT_TRUE(b.InFlight());
}

// ---- changes the pool steps ---------------------------------------------------------------

// A change the script does not await is stepped by the pool; one it awaits by the bullet's own
// routine. Both must give the very same values at every step.
struct ChangeCase {
    const char* name;
    BulletAction (*make)(bool wait);
};

class PooledChanges : public BulletScripts, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PooledChanges, StepThePoolTakesMatchTheBulletsOwnRoutineBitForBit) {
    Bullet& awaited = FireOne({GetParam().make(true), BAct(BulletActionType::Wait, 10000)});
    Bullet& pooled = FireOne({GetParam().make(false), BAct(BulletActionType::Wait, 10000)});
    EXPECT_EQ(pool->TweensRunning(), 1u);
    for (int step = 0; step < 40; ++step) {
        ASSERT_EQ(awaited.speed, pooled.speed) << "step " << step;
        ASSERT_EQ(awaited.verticalSpeed, pooled.verticalSpeed) << "step " << step;
        const gw::quat a = awaited.transform().localRotation(), p = pooled.transform().localRotation();
        ASSERT_TRUE(a.w == p.w && a.x == p.x && a.y == p.y && a.z == p.z) << "step " << step;
        PhysicsSteps(1);
    }
    EXPECT_EQ(pool->TweensRunning(), 0u);  // every change here is over within 40 steps
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PooledChanges,
    ::testing::Values(
        ChangeCase{"Speed", [](bool w) { return BulletScripts::Speed(BulletActionType::ChangeSpeed, 8, 30, w); }},
        ChangeCase{"Vertical",
                   [](bool w) { return BulletScripts::Speed(BulletActionType::VerticalChangeSpeed, -3, 30, w); }},
        ChangeCase{"Turn", [](bool w) { return BulletScripts::Turn(DirectionType::Relative, 75, 30, w); }},
        ChangeCase{"Aim", [](bool w) { return BulletScripts::Turn(DirectionType::TargetPlayer, 5, 30, w); }},
        ChangeCase{"Spin", [](bool w) { return BulletScripts::Turn(DirectionType::Sequence, 3, 30, w); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BulletScripts, AChangeEndsWithItsFlight) {
    // Returned to the pool halfway through a change and fired again: the new flight keeps its
    // own speed, and the pool lets go of the old change.
    Bullet& b = FireOne({Speed(BulletActionType::ChangeSpeed, 8, 60)});
    PhysicsSteps(10);
    b.Deactivate();
    Bullet& again = FireOne({}, 3);
    ASSERT_EQ(&again, &b);
    PhysicsSteps(20);
    EXPECT_FLOAT_EQ(again.speed, 3);
    EXPECT_EQ(pool->TweensRunning(), 0u);
}

TEST_F(BulletScripts, ABulletDestroyedDuringAChangeLeavesThePoolClean) {
    Bullet& b = FireOne({Turn(DirectionType::Sequence, 2, 60)});
    Bullet& other = FireOne({Speed(BulletActionType::ChangeSpeed, 8, 60)});
    EXPECT_EQ(pool->TweensRunning(), 2u);
    scene().Destroy(&b.gameObject());
    PhysicsSteps(5);  // the destruction takes effect at the end of the first frame
    EXPECT_EQ(pool->TweensRunning(), 1u);
    EXPECT_GT(other.speed, 2);  // the other bullet's change runs on
}

// ---- faults -------------------------------------------------------------------------------

TEST_F(BulletScripts, ScriptFaultsEndOnlyThatScript) {
    BulletAction badFire = BAct(BulletActionType::Fire);
    badFire.bulletTagIndex = 5;
    BulletAction rep = BAct(BulletActionType::StartRepeat);
    rep.repeatCount = {2, 0};
    BulletAction change = Speed(BulletActionType::ChangeSpeed, 6, 20);
    // A change started before the fault keeps running; the rest of the script does not.
    Bullet& a = FireOne({change, BAct(BulletActionType::Wait, 1), badFire, BAct(BulletActionType::Deactivate)});
    Bullet& b = FireOne({rep, BAct(BulletActionType::Wait, 1)});  // block with no EndRepeat
    Bullet& healthy = FireOne({BAct(BulletActionType::Wait, 20), BAct(BulletActionType::Deactivate)});
    Step(30);
    EXPECT_TRUE(a.InFlight());
    EXPECT_FLOAT_EQ(a.speed, 6);
    EXPECT_TRUE(b.InFlight());
    EXPECT_FALSE(healthy.InFlight());
    EXPECT_EQ(Errors(), 2) << LastLogLine();

    // The same fault in a hundred bullets of one pattern is logged once.
    auto& p = MakePattern({{FRepeat(100), FFire(DirectionType::Absolute, 180), FEnd(), FWait(10000)}},
                          {Tag({BAct(BulletActionType::Wait, 1), badFire})});
    Start(p);
    Step(3);
    EXPECT_EQ(Errors(), 3);
}

TEST_F(BulletScripts, EndlessChainWithinOneStepIsCut) {
    BulletAction again = BAct(BulletActionType::Fire);
    again.bulletTagIndex = 1;
    again.direction = DirectionType::Relative;
    auto& p = MakePattern({{FFire(), FWait(10000)}}, {Tag({again})});
    Start(p);
    EXPECT_LE(Bullets().size(), 20u);
    EXPECT_GE(Errors(), 1);
    Step(5);
}

}  // namespace
