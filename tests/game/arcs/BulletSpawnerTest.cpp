// The arc spawner on a real enemy: the patterns' arc sizes at a level, their geometry on a turned
// enemy, the health each bullet costs, and the firing loop's two kinds of pause.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/math/Random.h"
#include "game/arcs/BulletSpawner.h"
#include "game/enemies/EnemyController.h"
#include "tests/game/arcs/ArcFixture.h"
#include "tests/support/CaseName.h"

namespace {

using arcs_test::HeadingOf;

class SpawnerTest : public arcs_test::ArcWorld {
protected:
    SpawnerTest() {
        player = &scene().CreateObject("Player");
        player->SetTag("Player");
        player->transform().SetPosition({0, -6, 0});
    }
    // An enemy at `at` through its first frame, turned `spin` degrees anticlockwise, with
    // `health`. It does not turn toward the player (its controller's turning rate is 0), so its
    // arcs keep their bearing. Without `firing` its firing loop is stopped, so that a pattern
    // started by a test runs alone.
    BulletSpawner& AddEnemy(gw::vec3 at, float spin = 0, int health = 1000, bool firing = false) {
        gw::GameObject& e = scene().CreateObject("ArcEnemy");
        e.SetActive(false);
        e.SetTag("Enemy");
        e.transform().SetPosition(at);
        e.transform().SetRotation(gw::RotationZ(spin));
        auto& ec = e.AddComponent<EnemyController>();
        ec.speed = 0;
        ec.health = health;
        auto& s = e.AddComponent<BulletSpawner>();
        s.bulletTemplate = bulletTemplate;
        e.SetActive(true);
        enemy = &e;
        Step();  // before its first frame it finds its enemy and the level's values
        if (!firing) s.StopAllSequences();
        return s;
    }
    // The bullets placed since the last call, in placement order (bullets are not pooled: each
    // is a new object).
    std::vector<OldBullet*> NewBullets() {
        std::vector<OldBullet*> out;
        for (OldBullet* b : Bullets())
            if (seen_.insert(b->HandleIndex() * 4096ull + b->HandleGeneration()).second) out.push_back(b);
        return out;
    }
    // Runs the named pattern to its end, frame by frame; the size of each group of bullets
    // placed together (one frame's worth).
    std::vector<int> RunPattern(BulletSpawner& s, const char* name, int limit = 600) {
        std::vector<int> groups;
        s.StartSequence(name);
        for (int f = 0; f < limit; ++f) {
            auto placed = NewBullets();
            if (!placed.empty()) groups.push_back(static_cast<int>(placed.size()));
            if (!s.shooting) break;
            Step();
        }
        return groups;
    }

    gw::GameObject* player = nullptr;
    gw::GameObject* enemy = nullptr;
    std::set<unsigned long long> seen_;
};

struct LevelCase {
    const char* name;
    const char* pattern;
    int minArcs, maxArcs;    // groups of bullets placed together
    std::vector<int> sizes;  // allowed group sizes at level 0
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class AtLevelZero : public SpawnerTest, public ::testing::WithParamInterface<LevelCase> {};

// At level 0 the count is 3: every random arc has exactly 3 bullets, and the second arc of each
// double arc has 2.
TEST_P(AtLevelZero, ArcsHaveThreeBulletsAndTheEvenArcTwo) {
    const LevelCase& c = GetParam();
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 4, 0});
    s.curBulletCount = 3;
    s.curBulletSpeed = 4;
    std::vector<int> groups = RunPattern(s, c.pattern);
    EXPECT_FALSE(s.shooting);
    EXPECT_GE(static_cast<int>(groups.size()), c.minArcs);
    EXPECT_LE(static_cast<int>(groups.size()), c.maxArcs);
    for (size_t i = 0; i < groups.size(); ++i) {
        int want = c.sizes[i % c.sizes.size()];
        EXPECT_EQ(groups[i], want) << "arc " << i;
    }
    EXPECT_EQ(Errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, AtLevelZero,
                         ::testing::Values(LevelCase{"InstantArc", "SpawnInstantArcBullets", 1, 1, {3}},
                                           // One bullet at a time.
                                           LevelCase{"DelayedArc", "SpawnDelayedArcBullets", 3, 3, {1}},
                                           LevelCase{"MultiInstantArc", "SpawnMultiInstantArc", 3, 5, {3}},
                                           LevelCase{"OddEvenInstantArcs", "OddEvenInstantArcs", 6, 10, {3, 2}}),
                         gw::test::ByName{});

TEST_F(SpawnerTest, TheEvenArcOfTwoLiesAtBothEnds) {
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 4, 0});
    s.curBulletCount = 3;
    s.curBulletSpeed = 4;
    s.StartSequence("OddEvenInstantArcs");
    NewBullets();
    Step(16);  // past the 0.25 s pause: the arc of 2
    auto pair = NewBullets();
    ASSERT_EQ(pair.size(), 2u);
    gw::vec3 c = enemy->transform().position();
    EXPECT_NEAR(HeadingOf(c, pair[0]->transform().position()), 120.0f, 0.01f);
    EXPECT_NEAR(HeadingOf(c, pair[1]->transform().position()), 240.0f, 0.01f);
}

struct BearingCase {
    const char* name;
    float spin;
    std::vector<float> headings;
};
void PrintTo(const BearingCase& c, std::ostream* os) { *os << c.name; }

class ArcBearing : public SpawnerTest, public ::testing::WithParamInterface<BearingCase> {};

// An arc of three around an enemy turned by `spin`: where the bullets stand and where they fly
// (straight out from the centre).
TEST_P(ArcBearing, TurnsWithTheEnemy) {
    const BearingCase& c = GetParam();
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 2, 0}, c.spin);
    s.curBulletCount = 3;
    s.curBulletSpeed = 4;
    s.StartSequence("SpawnMultiInstantArc");
    auto arc = NewBullets();
    ASSERT_EQ(arc.size(), 3u);
    gw::vec3 centre = enemy->transform().position();
    for (size_t i = 0; i < 3; ++i) {
        gw::vec3 p = arc[i]->transform().position();
        EXPECT_NEAR(glm::length(gw::vec2(p - centre)), 1.0f, 1e-4f) << "radius 1";
        EXPECT_NEAR(gw::DeltaAngle(HeadingOf(centre, p), c.headings[i]), 0.0f, 0.01f) << "bullet " << i;
        gw::vec2 out = glm::normalize(gw::vec2(p - centre));
        EXPECT_NEAR(glm::dot(arc[i]->curDirection, out), 1.0f, 1e-4f) << "flies straight out";
        EXPECT_FLOAT_EQ(arc[i]->speed, 3.0f) << "0.75 of the level's speed";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ArcBearing,
                         ::testing::Values(BearingCase{"Upright", 0, {120, 180, 240}},
                                           BearingCase{"TurnedNinetyFiresRight", 90, {30, 90, 150}},
                                           BearingCase{"TurnedMinusNinetyFiresLeft", -90, {210, 270, 330}},
                                           BearingCase{"UpsideDownFiresUp", 180, {300, 0, 60}}),
                         gw::test::ByName{});

TEST_F(SpawnerTest, TheInstantArcIsAimedAtThePlayerWhereHeStood) {
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 3, 0});
    s.curBulletCount = 3;
    s.curBulletSpeed = 4;
    player->transform().SetPosition({-2, -5, 0});
    s.StartSequence("SpawnInstantArcBullets");
    auto arc = NewBullets();
    ASSERT_EQ(arc.size(), 3u);
    for (OldBullet* b : arc) {
        gw::vec2 to = glm::normalize(gw::vec2(-2, -5) - gw::vec2(b->transform().position()));
        EXPECT_NEAR(glm::dot(b->curDirection, to), 1.0f, 1e-4f);
        EXPECT_EQ(b->curMovement, OldBullet::movementType::Homing);
        EXPECT_FALSE(b->canBounce) << "no bullet of the spawner bounces";
        EXPECT_NEAR(glm::length(gw::vec2(b->transform().position()) - gw::vec2(0, 3)), 2.0f, 1e-4f);
    }
}

TEST_F(SpawnerTest, CountSixGivesArcsOfThreeToFiveNeverSix) {
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 3, 0});
    s.curBulletCount = 6;
    std::map<int, int> sizes;
    for (int i = 0; i < 60; ++i) {
        s.StartSequence("SpawnInstantArcBullets");
        ++sizes[static_cast<int>(NewBullets().size())];
        Step(2);
    }
    EXPECT_EQ(sizes.size(), 3u);
    EXPECT_GT(sizes[3], 0);
    EXPECT_GT(sizes[4], 0);
    EXPECT_GT(sizes[5], 0);
}

TEST_F(SpawnerTest, AnEnemyWithTwoHealthFiresAllFiveAndIsGoneAtTheFramesEnd) {
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 3, 0}, 0, 2);
    s.curBulletCount = 6;
    // A seed whose next draw from [3, 6) is 5.
    for (uint64_t seed = 1;; ++seed) {
        gw::Random probe(seed);
        if (probe.Range(3, 6) == 5) {
            gw::Random::Global().Seed(seed);
            break;
        }
    }
    gw::Ref<gw::GameObject> e = enemy;
    s.StartSequence("SpawnInstantArcBullets");
    EXPECT_EQ(NewBullets().size(), 5u) << "the health ran out after two, the arc goes on";
    EXPECT_EQ(e->GetComponent<EnemyController>()->health, -3);
    EXPECT_TRUE(e->IsDestroyed());
    Step();
    EXPECT_FALSE(e) << "gone at the end of the frame";
    EXPECT_EQ(Bullets().size(), 5u) << "its bullets fly on";
    EXPECT_EQ(Errors(), 0);
}

TEST_F(SpawnerTest, EveryBulletCostsOneHealth) {
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 3, 0}, 0, 100);
    s.curBulletCount = 3;
    RunPattern(s, "OddEvenInstantArcs");
    int fired = static_cast<int>(seen_.size());
    EXPECT_GE(fired, 15);
    EXPECT_EQ(enemy->GetComponent<EnemyController>()->health, 100 - fired);
}

TEST_F(SpawnerTest, TheDelayedArcPaysAfterEachPause) {
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 3, 0}, 0, 100);
    s.curBulletCount = 3;
    s.curBulletSpeed = 4;
    auto& ec = *enemy->GetComponent<EnemyController>();
    s.StartSequence("SpawnDelayedArcBullets");
    EXPECT_EQ(NewBullets().size(), 1u);
    EXPECT_EQ(ec.health, 100);
    Step(16);
    EXPECT_EQ(ec.health, 99);
    auto second = NewBullets();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NEAR(glm::length(gw::vec2(second[0]->transform().position()) - gw::vec2(0, 3)), 5.0f, 0.1f)
        << "the delayed arc's own radius (it may have flown a step)";
}

// The firing loop: 2 s of game time, then a pattern; the next one a real-time pause later.
class FiringLoop : public SpawnerTest {
protected:
    // Real seconds from the loop's start until each of the first `n` patterns began.
    std::vector<double> PatternStarts(float timeScale, int n, int level) {
        AddDifficulty(level);
        gw::Time::SetTimeScale(timeScale);
        BulletSpawner& s = AddEnemy({0, 3, 0}, 0, 1000, true);
        std::vector<double> starts;
        std::string last;
        for (int f = 0; f < 60 * 120 && static_cast<int>(starts.size()) < n; ++f) {
            Step();
            // Four different names in turn: a new name is a new pattern.
            if (s.CurrentPattern() != last) {
                starts.push_back(engine.clock().realTime());
                last = s.CurrentPattern();
                names.push_back(last);
            }
        }
        return starts;
    }
    std::vector<std::string> names;
};

TEST_F(FiringLoop, PatternsComeInTurnAfterTwoGameSeconds) {
    std::vector<double> starts = PatternStarts(1.0f, 5, 0);
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_NEAR(starts[0], 2.0, 0.05);
    // The first pause is the default second; then 10 - 0.3 x level seconds.
    EXPECT_NEAR(starts[1] - starts[0], 1.0, 0.02);
    EXPECT_NEAR(starts[2] - starts[1], 10.0, 0.02);
    EXPECT_EQ(names,
              (std::vector<std::string>{"SpawnInstantArcBullets", "SpawnDelayedArcBullets", "SpawnMultiInstantArc",
                                        "OddEvenInstantArcs", "SpawnInstantArcBullets"}));
}

TEST_F(FiringLoop, ThePauseBetweenPatternsRunsInRealTimeUnderSlowMotion) {
    // Level 10: a 7 s pause. Slowed to a fifth, the first 2 s wait is game time (10 real
    // seconds), the pauses between patterns stay 7 real seconds.
    std::vector<double> starts = PatternStarts(0.2f, 4, 10);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_NEAR(starts[0], 10.0, 0.05);
    EXPECT_NEAR(starts[2] - starts[1], 7.0, 0.05);
    EXPECT_NEAR(starts[3] - starts[2], 7.0, 0.05);
}

TEST_F(FiringLoop, PausesInsidePatternsStretchUnderSlowMotion) {
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 3, 0});
    s.curBulletCount = 3;
    s.curBulletSpeed = 4;
    gw::Time::SetTimeScale(0.2f);
    s.StartSequence("SpawnDelayedArcBullets");
    NewBullets();
    double t0 = engine.clock().realTime();
    int frames = StepUntil([&] { return !NewBullets().empty(); }, 600);
    ASSERT_GT(frames, 0);
    EXPECT_NEAR(engine.clock().realTime() - t0, 1.25, 0.05) << "0.25 game seconds at a fifth of the speed";
}

TEST_F(FiringLoop, NoPauseLeftStartsTheNextPatternAsTheLastEnds) {
    // Level 40: 10 - 12 = -2 s. Each pattern starts at most a frame after the previous one ended.
    AddDifficulty(40);
    BulletSpawner& s = AddEnemy({0, 3, 0}, 0, 1000, true);
    Step(180);  // past the 2 s and the first, default, 1 s pause
    int starts = 0, idle = 0, longestIdle = 0;
    std::string last = s.CurrentPattern();
    for (int f = 0; f < 60 * 20; ++f) {
        Step();
        if (s.CurrentPattern() != last) ++starts;
        last = s.CurrentPattern();
        idle = s.shooting ? 0 : idle + 1;
        longestIdle = std::max(longestIdle, idle);
    }
    EXPECT_GT(starts, 8);
    EXPECT_LE(longestIdle, 1);
}

TEST_F(SpawnerTest, ATemplateWithoutABulletIsAnErrorNotACrash) {
    AddDifficulty(0);
    BulletSpawner& s = AddEnemy({0, 3, 0});
    s.bulletTemplate = gw::TemplateRef(gw::Template::FromJson(gw::Json::parse(R"({"name": "Dud"})"), "dud"), "dud");
    s.curBulletCount = 3;
    s.StartSequence("SpawnInstantArcBullets");
    Step();
    EXPECT_EQ(Errors(), 1);
    EXPECT_EQ(scene().Find("Dud"), nullptr) << "the placed object does not stay";
}

}  // namespace
