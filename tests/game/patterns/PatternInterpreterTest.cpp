// What fire tags mean: timing, repeat blocks sharing one cursor, the Sequence mode, sequence
// speed, aiming at the player, parameter flow, and faults that end only their own routine.
#include <gtest/gtest.h>

#include "tests/game/patterns/PatternFixture.h"
#include "tests/support/CaseName.h"

using namespace patterns_test;

namespace {

class PatternInterpreter : public PatternFixture {
protected:
    // Frames (counted from the start) at which shots were fired, over `frames` frames.
    std::vector<int> ShotFrames(BulletPattern& p, int frames) {
        std::vector<int> out;
        uint64_t last = p.shotsFired;
        for (int f = 1; f <= frames; ++f) {
            Step();
            for (; last < p.shotsFired; ++last) out.push_back(f);
        }
        return out;
    }
};

TEST_F(PatternInterpreter, FireWaitTenWithPauseFiveFiresEveryFifteenFrames) {
    auto& p = MakePattern({{FFire(), FWait(10)}});
    p.waitBeforeRepeating = 5;
    Start(p);
    EXPECT_EQ(p.shotsFired, 1u);  // the first step runs at once
    std::vector<int> frames = ShotFrames(p, 61);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], 15);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], 15);
}

// Activation starts only a started pattern. One left unstarted fires nothing, also well past the
// one-second wait an unstarted run would open with and its fire tag's own first wait, and also
// when it is activated again.
TEST_F(PatternInterpreter, NotStartedFiresNothing) {
    auto& p = MakePattern({{FWait(10), FFire(), FWait(1)}});
    p.started = false;
    Start(p);
    Step(150);
    EXPECT_EQ(p.shotsFired, 0u);
    EXPECT_FALSE(p.started);
    p.gameObject().SetActive(false);
    p.gameObject().SetActive(true);
    Step(150);
    EXPECT_EQ(p.shotsFired, 0u);
    EXPECT_TRUE(Bullets().empty());
}

TEST_F(PatternInterpreter, NestedBlocksFireThreeThenThreeSharingOneCursor) {
    auto& p = MakePattern({{FRepeat(2), FRepeat(3), FFire(), FEnd(), FWait(5), FEnd(), FWait(100)}});
    Start(p);
    EXPECT_EQ(p.shotsFired, 3u);
    std::vector<int> frames = ShotFrames(p, 20);
    EXPECT_EQ(frames, (std::vector<int>{5, 5, 5}));
    // After the outer block the cursor is past it: the final wait, then nothing more this run.
    Step(60);
    EXPECT_EQ(p.shotsFired, 6u);
}

TEST_F(PatternInterpreter, RankedRepeatCountAndBlocksThatRunNoTimes) {
    pool->rank = 1.5f;
    FireAction ranked = FRepeat(3);
    ranked.repeatCount.y = 1;
    ranked.rankRepeat = true;
    auto& p = MakePattern({{ranked, FFire(), FEnd(), FWait(100)}});
    Start(p);
    EXPECT_EQ(p.shotsFired, 4u);

    // A count below one skips the block and leaves the cursor at 0: the tag goes on from its
    // second action, which here is the block's own Fire, then meets a stray EndRepeat (skipped).
    auto& q = MakePattern({{FRepeat(-0.5f), FFire(), FEnd(), FWait(100)}});
    Start(q);
    EXPECT_EQ(q.shotsFired, 1u);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(PatternInterpreter, SequenceShotsStepTenDegreesAndTheNextRunContinues) {
    auto& p = MakePattern({{FRepeat(36), FFire(DirectionType::Sequence, 10), FEnd(), FWait(10)}});
    p.waitBeforeRepeating = 0;
    Start(p);
    auto bullets = Bullets();
    ASSERT_EQ(bullets.size(), 36u);
    // The tracker is seeded with the new bullet's rotation, the pattern's own (heading 180).
    for (size_t i = 0; i < 36; ++i)
        EXPECT_NEAR(gw::DeltaAngle(HeadingOf(bullets[i]->transform()), gw::WrapDegrees(180 + 10.0f * (i + 1))), 0, 1e-2)
            << "shot " << i;
    Step(12);
    bullets = Bullets();
    ASSERT_EQ(bullets.size(), 72u);
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(bullets[36]->transform()), 180 + 370), 0, 1e-2);
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(bullets[71]->transform()), 180 + 720), 0, 1e-2);
}

TEST_F(PatternInterpreter, SequenceSpeedSumsThenResets) {
    auto fast = [](bool sequence, float s) {
        FireAction a = FFire();
        a.overwriteBulletSpeed = true;
        a.speed = {s, 0, 0};
        a.useSequenceSpeed = sequence;
        return a;
    };
    BulletTag tag = Tag({}, 7);
    auto& p = MakePattern({{fast(true, 2), fast(true, 2), fast(true, 2), fast(false, 3), FFire(), FWait(100)}}, {tag});
    Start(p);
    auto b = Bullets();
    ASSERT_EQ(b.size(), 5u);
    EXPECT_FLOAT_EQ(b[0]->speed, 2);
    EXPECT_FLOAT_EQ(b[1]->speed, 4);
    EXPECT_FLOAT_EQ(b[2]->speed, 6);
    EXPECT_FLOAT_EQ(b[3]->speed, 3);
    EXPECT_FLOAT_EQ(b[4]->speed, 7);  // the tag's own speed leaves the sequence speed alone
    EXPECT_FLOAT_EQ(p.sequenceSpeed, 0);
}

struct AimCase {
    gw::vec3 player;
    float facing;  // of the pattern
    float angle;
    float expected;
};

TEST_F(PatternInterpreter, TargetPlayerAimsAtThePlayerThenTurnsClockwise) {
    const AimCase cases[] = {
        {{3, -4, 0}, 180, 0, 143.1301f},   {{3, -4, 0}, 180, 15, 158.1301f}, {{-3, -4, 0}, 180, 0, 216.8699f},
        {{-3, -4, 0}, 180, 15, 231.8699f}, {{0, 5, 0}, 180, 0, 0},           {{-3, -4, 0}, 0, 15, 231.8699f},
        {{3, -4, 2}, 90, 0, 143.1301f},  // a player off the screen plane does not tilt the aim
    };
    for (const auto& c : cases) {
        player->transform().SetPosition(c.player);
        auto& p = MakePattern({{FFire(DirectionType::TargetPlayer, c.angle), FWait(100)}}, {BulletTag{}}, {0, 0, 0},
                              c.facing);
        size_t before = Bullets().size();
        Start(p);
        auto b = Bullets();
        ASSERT_EQ(b.size(), before + 1);
        EXPECT_NEAR(gw::DeltaAngle(HeadingOf(b.back()->transform()), c.expected), 0, 1e-2)
            << "player " << c.player.x << "," << c.player.y << " facing " << c.facing << " angle " << c.angle;
        scene().DestroyImmediate(&p);
    }
}

TEST_F(PatternInterpreter, RelativeAndAbsoluteShots) {
    auto& p = MakePattern({{FFire(DirectionType::Relative, 30), FFire(DirectionType::Absolute, 30), FWait(100)}},
                          {BulletTag{}}, {0, 0, 0}, 90);
    Start(p);
    auto b = Bullets();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(b[0]->transform()), 120), 0, 1e-2);
    EXPECT_NEAR(gw::DeltaAngle(HeadingOf(b[1]->transform()), 30), 0, 1e-2);
}

TEST_F(PatternInterpreter, ParameterFlowThroughCallsAndShots) {
    // Fire tag 1 calls tag 2 with a parameter; tag 2 fires with its parameter as the angle and
    // hands it (or a random one) to its bullets.
    struct Case {
        bool callRandom, callPassed;
        bool fireRandom, firePassed;
        float callerParam;
        float expectTagParamLo, expectTagParamHi;
        float expectBulletLo, expectBulletHi;
    };
    const Case cases[] = {
        {true, false, false, true, 0, 40, 50, 40, 50},  // random to the tag, tag's own to the bullet
        {false, true, false, true, 7, 7, 7, 7, 7},      // caller's param passed down
        {true, true, false, true, 7, 40, 50, 40, 50},   // CallFireTag with both: the random one
        {false, true, true, true, 7, 7, 7, 7, 7},       // Fire with both: the routine's own param
        {false, true, true, false, 7, 7, 7, 100, 200},  // Fire with passParam only: random
        {false, true, false, false, 7, 7, 7, -3, -3},   // neither: the bullet keeps what it had
    };
    for (const auto& c : cases) {
        FireAction call = FCall(2);
        call.passParam = c.callRandom;
        call.passPassedParam = c.callPassed;
        call.paramRange = {40, 50};
        FireAction fire = FFire(DirectionType::Absolute);
        fire.useParam = true;
        fire.passParam = c.fireRandom;
        fire.passPassedParam = c.firePassed;
        fire.paramRange = {100, 200};
        auto& p = MakePattern({{call, FWait(100)}, {fire}});
        p.fireTags[0].param = c.callerParam;
        // A free bullet carrying an old parameter is what the shot reuses.
        if (!Bullets().empty()) Bullets()[0]->param = -3;
        Start(p);
        float tagParam = p.fireTags[1].param;
        EXPECT_GE(tagParam, c.expectTagParamLo);
        EXPECT_LE(tagParam, c.expectTagParamHi);
        Bullet* b = Bullets()[0];
        EXPECT_GE(b->param, c.expectBulletLo);
        EXPECT_LE(b->param, c.expectBulletHi);
        EXPECT_NEAR(gw::DeltaAngle(HeadingOf(b->transform()), tagParam), 0, 1e-2);  // useParam
        scene().DestroyImmediate(&p);
        b->Deactivate();
    }
}

TEST_F(PatternInterpreter, CallOfAnEmptyTagIsSkippedButItsParamIsWritten) {
    FireAction call = FCall(2);
    call.passPassedParam = true;
    auto& p = MakePattern({{call, FFire(), FWait(100)}, {}});
    p.fireTags[0].param = 4;
    Start(p);
    EXPECT_EQ(p.shotsFired, 1u);
    EXPECT_EQ(p.fireTags[1].param, 4);
    EXPECT_EQ(Errors(), 0);
}

struct FaultCase {
    const char* name;
    std::vector<std::vector<FireAction>> tags;
    int templateIndex;
    const char* message;  // part of the one error line
    uint64_t shotsBeforeFault;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name << ": fire tags " << c.tags.size() << ", template " << c.templateIndex << ", shots before the fault "
        << c.shotsBeforeFault << ", error with \"" << c.message << '"';
}

class PatternFaults : public PatternInterpreter, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PatternFaults, EndOnlyTheirRoutineAndLogOnce) {
    const FaultCase& c = GetParam();
    BulletTag tag;
    tag.templateIndex = c.templateIndex;
    auto& broken = MakePattern(c.tags, {tag});
    broken.waitBeforeRepeating = 2;
    auto& healthy = MakePattern({{FFire(DirectionType::Absolute, 0), FWait(2)}}, {BulletTag{}});
    healthy.waitBeforeRepeating = 0;
    healthy.gameObject().SetName("Healthy");
    Start(broken);
    Start(healthy);
    EXPECT_EQ(broken.shotsFired, c.shotsBeforeFault) << c.name;
    Step(60);
    // The fault is met on every rerun but logged once, and nothing else stops.
    EXPECT_EQ(Errors(), 1) << c.name;
    bool found = false;
    for (auto& l : gw::Log::All()) found |= l.text.find(c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.name << ": " << LastLogLine();
    EXPECT_GT(healthy.shotsFired, 15u);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, PatternFaults,
    ::testing::Values(
        FaultCase{"empty main tag", {{}}, 0, "no actions", 0},
        FaultCase{
            "bullet tag index 0", {{FFire(), FFire(DirectionType::Absolute, 0, 0), FFire()}}, 0, "bullet tags", 1},
        FaultCase{"bullet tag index past the end", {{FFire(DirectionType::Absolute, 0, 2)}}, 0, "bullet tags", 0},
        FaultCase{"fire tag index past the end", {{FFire(), FCall(3), FFire()}}, 0, "fire tags", 1},
        FaultCase{"template index past the pools", {{FFire()}}, 1, "templateIndex", 0},
        FaultCase{"negative template index", {{FFire()}}, -1, "templateIndex", 0},
        FaultCase{"block without EndRepeat", {{FRepeat(2), FFire(), FFire()}}, 0, "past the end", 2},
        FaultCase{"fire tag calling itself", {{FFire(), FCall(1)}}, 0, "deep", 64}),
    gw::test::ByName{});

TEST_F(PatternInterpreter, AFaultInACalledTagLetsTheCallerGoOn) {
    auto& p = MakePattern({{FCall(2), FFire(), FWait(100)}, {FFire(DirectionType::Absolute, 0, 9)}});
    Start(p);
    EXPECT_EQ(p.shotsFired, 1u);  // the caller's own Fire after the broken call
    EXPECT_EQ(Errors(), 1);
}

TEST_F(PatternInterpreter, DeactivationStopsTheRoutinesAndKeepsTheirState) {
    auto& p = MakePattern({{FRepeat(100), FFire(DirectionType::Sequence, 10), FWait(5), FEnd()}});
    Start(p);
    Step(12);
    uint64_t shots = p.shotsFired;
    p.gameObject().SetActive(false);
    Step(30);
    EXPECT_EQ(p.shotsFired, shots);
    EXPECT_EQ(p.SequenceCount(), 0u);
    p.gameObject().SetActive(true);
    // Restarted from its first action, with the tracker carried over.
    EXPECT_EQ(p.shotsFired, shots + 1);
    EXPECT_NEAR(
        gw::DeltaAngle(HeadingOf(Bullets()[shots]->transform()), HeadingOf(Bullets()[shots - 1]->transform()) + 10), 0,
        1e-2);
}

}  // namespace
