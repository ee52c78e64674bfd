// Obelisk spawning and turning, pattern cycling and the ghost's glides.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/app/EngineComponents.h"
#include "engine/data/Template.h"
#include "engine/math/Random.h"
#include "game/GameComponents.h"
#include "game/common/Heading.h"
#include "game/common/Water.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/enemies/CyclePatterns.h"
#include "game/enemies/EnemyController.h"
#include "game/common/Water.h"
#include "game/enemies/EnemySpawner.h"
#include "game/enemies/GhostController.h"
#include "game/enemies/ObeliskAnimation.h"
#include "engine/physics/BoxCollider2D.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace {

// Builds a template straight from parsed JSON, so these tests place obelisks without reading any
// template file. The JSON is taken by value and moved into the template, and the same name labels
// both the template and the reference to it.
gw::TemplateRef MakeTemplate(const std::string& name, gw::Json root) {
    return gw::TemplateRef(gw::Template::FromJson(std::move(root), name), name);
}

// An obelisk without art: root with EnemyController and a disabled CyclePatterns, an animated
// part two levels down.
gw::Json ObeliskJson() {
    return gw::Json::parse(R"({
      "name": "Obelisk", "tag": "Enemy",
      "components": [{"type": "EnemyController", "speed": 2},
                     {"type": "CyclePatterns", "enabled": false, "isEnemy": true}],
      "children": [{"name": "Body", "children": [
        {"name": "Anim", "components": [{"type": "Animator", "enabled": false},
                                        {"type": "ObeliskAnimation", "top": "Body/Anim/Top", "bot": "Body/Anim/Bot"}],
         "children": [{"name": "Top"}, {"name": "Bot", "active": false}]}]}]
    })");
}

class EnemiesTest : public gw::test::EngineFixture {
protected:
    // The obelisk JSON names its component types as strings, so both registrations come before any
    // template is built or placed.
    EnemiesTest() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        player = &scene().CreateObject("Player");
        player->SetTag("Player");
        // The difficulty component stays disabled: only its level is read here.
        auto& dc = scene().CreateObject("DifficultyController");
        dc.SetTag("DifficultyController");
        // The object is inactive while the component is added, because a component added to an
        // active object starts at once. By the time SetActive(true) runs, the component is already
        // disabled, so it never gets to change the level the tests set by hand.
        dc.SetActive(false);
        difficulty = &dc.AddComponent<ExperimentalDifficulty>();
        difficulty->SetEnabled(false);
        dc.SetActive(true);
        auto& so = scene().CreateObject("Spawner");
        spawner = &so.AddComponent<EnemySpawner>();
        // Spawning stays off until a test has added its spawn points and calls StartEnemies.
        spawner->spawnEnemies = false;
        spawner->difficultyController = difficulty;
        spawner->obelisk = {MakeTemplate("obelisk", ObeliskJson())};
    }
    // Names the point after the current length of the spawner's list (Point0, Point1 and so on),
    // makes it a child of the spawner and gives it a world position. The point must be in the list
    // before StartEnemies or ObeliskDeath draws from it.
    gw::GameObject& AddSpawnPoint(gw::vec3 at) {
        auto& p = scene().CreateObject("Point" + std::to_string(spawner->obeliskSpawnLocations.size()),
                                       &spawner->gameObject());
        p.transform().SetPosition(at);
        spawner->obeliskSpawnLocations.push_back(&p);
        return p;
    }
    // Counts objects by the tag that both obelisk templates carry at their root. This is
    // independent of the spawner's own obeliskCount, so a test can check one against the other.
    int Standing() { return static_cast<int>(scene().FindAllWithTag("Enemy").size()); }

    gw::GameObject* player;
    ExperimentalDifficulty* difficulty;
    EnemySpawner* spawner;
};

TEST(RequiredObelisks, ByLevel) {
    struct Row {
        int level, count;
    };
    // The rows sit on both sides of the steps at 10, 20, 30, 80 and 90, where the count flips
    // between one and two. Level -5 checks that a negative level still gets one obelisk, and 250
    // that a level far past the last step still gets two.
    const Row rows[] = {{-5, 1}, {0, 1},  {9, 1},  {10, 2}, {19, 2}, {20, 1}, {29, 1}, {30, 2},
                        {45, 1}, {55, 2}, {65, 1}, {79, 2}, {80, 1}, {89, 1}, {90, 2}, {250, 2}};
    for (const Row& r : rows) EXPECT_EQ(EnemySpawner::RequiredObeliskCountFor(r.level), r.count) << r.level;
}

TEST_F(EnemiesTest, StartEnemiesPlacesTheLevelsCount) {
    AddSpawnPoint({-3, 5, 0});
    AddSpawnPoint({3, 5, 0});
    difficulty->curLevel = 0;
    spawner->StartEnemies();
    EXPECT_EQ(spawner->obeliskCount, 1);
    EXPECT_EQ(Standing(), 1);
    spawner->StopEnemies();
    // StopEnemies leaves obeliskCount as it was until the end of the frame. Without this step the
    // second StartEnemies would begin from a count of 1 instead of 0.
    Step();
    difficulty->curLevel = 10;
    spawner->StartEnemies();
    EXPECT_EQ(spawner->obeliskCount, 2);
    EXPECT_EQ(Standing(), 2);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(EnemiesTest, ADestroyedObeliskIsReplacedAtTheEndOfTheFrameWhileSpawningIsOn) {
    AddSpawnPoint({0, 5, 0});
    difficulty->curLevel = 3;
    spawner->StartEnemies();
    gw::GameObject* first = spawner->activeObelisks.at(0).first.Get();
    first->GetComponent<EnemyController>()->TakeDamage(100);
    EXPECT_EQ(spawner->obeliskCount, 1);  // destruction waits for the end of the frame
    Step();
    // The count is 1 again because the end of the frame lowered it to 0 and then placed a
    // replacement, which the changed entry in activeObelisks confirms.
    EXPECT_EQ(spawner->obeliskCount, 1);
    ASSERT_EQ(spawner->activeObelisks.size(), 1u);
    EXPECT_NE(spawner->activeObelisks[0].first.Get(), nullptr);
    EXPECT_NE(spawner->activeObelisks[0].first.Get(), first);
}

TEST_F(EnemiesTest, StopEnemiesClearsAndPlacesNothing) {
    AddSpawnPoint({-3, 5, 0});
    AddSpawnPoint({3, 5, 0});
    difficulty->curLevel = 12;
    spawner->StartEnemies();
    ASSERT_EQ(spawner->obeliskCount, 2);
    spawner->StopEnemies();
    EXPECT_TRUE(spawner->activeObelisks.empty());
    EXPECT_EQ(spawner->obeliskCount, 2);  // lowered by each removal at the end of the frame
    Step();
    EXPECT_EQ(spawner->obeliskCount, 0);
    EXPECT_EQ(Standing(), 0);
    // Starting again places both obelisks only if the removals really brought the count back to 0.
    // Had it stayed at 2, level 12 would already seem satisfied.
    spawner->StartEnemies();
    EXPECT_EQ(Standing(), 2);
}

TEST_F(EnemiesTest, DeathBySpawningOffAndTagLeavesNone) {
    AddSpawnPoint({0, 5, 0});
    difficulty->curLevel = 0;
    spawner->StartEnemies();
    // Spawning goes off before the obelisk is destroyed. The death is counted during the step, and
    // with spawning still on, the level's one obelisk would be replaced at once.
    spawner->SetSpawnEnemies(false);
    for (gw::GameObject* e : scene().FindAllWithTag("Enemy")) scene().Destroy(e);
    Step();
    EXPECT_EQ(spawner->obeliskCount, 0);
    EXPECT_EQ(Standing(), 0);
}

TEST_F(EnemiesTest, LevelDropKeepsTheSurplusObelisk) {
    AddSpawnPoint({-3, 5, 0});
    AddSpawnPoint({3, 5, 0});
    difficulty->curLevel = 19;
    spawner->StartEnemies();
    // Level 19 asks for two obelisks and level 20 for one. The drop alone removes nothing, but
    // once one obelisk is destroyed the count of 1 already meets the new level.
    difficulty->curLevel = 20;
    Step();
    EXPECT_EQ(Standing(), 2);
    scene().Destroy(spawner->activeObelisks[0].first.Get());
    Step();
    EXPECT_EQ(Standing(), 1);  // at the required count: no replacement
}

TEST_F(EnemiesTest, SixPicksAvoidATakenPointExceptWhenAllHitIt) {
    auto& a = AddSpawnPoint({-3, 5, 0});
    AddSpawnPoint({3, 5, 0});
    difficulty->curLevel = 0;
    int shared = 0;
    const int trials = 2000;
    for (int i = 0; i < trials; ++i) {
        // A seed of its own for each trial makes the draws differ between trials while the total
        // stays the same from run to run.
        gw::Random::Global().Seed(1000 + i);
        // Point a is taken by a stand-in obelisk.
        auto& stand = scene().CreateObject("Stand", &a);
        // The list and the count are set by hand, so each trial starts from the same state
        // whatever the last one left. ObeliskDeath lowers only the count, not the list: the entry
        // for point a remains and still marks it as taken, and the new obelisk lands at index 1.
        spawner->activeObelisks = {{&stand, &a}};
        spawner->obeliskCount = 1;
        spawner->spawnEnemies = true;
        spawner->ObeliskDeath();  // count 0 -> one new obelisk
        ASSERT_EQ(spawner->activeObelisks.size(), 2u);
        if (spawner->activeObelisks[1].second.Get() == &a) ++shared;
        // Spawning is off before the cleanup, so the end-of-frame death of the new obelisk brings
        // no replacement into the next trial.
        spawner->spawnEnemies = false;
        for (auto& entry : spawner->activeObelisks) scene().Destroy(entry.first.Get());
        spawner->activeObelisks.clear();
        Step();
    }
    EXPECT_EQ(Errors(), 0);
    // Six picks all on the taken point: (1/2)^6 = 1/64 of the time.
    EXPECT_GT(shared, trials / 64 / 3);
    // The divisions are whole-number ones: 2000 / 64 is 31, so the accepted range is more than 10
    // and fewer than 93 shared points, around an expected 31.
    EXPECT_LT(shared, trials / 64 * 3);
}

// Obelisks stand in the water: a point counts only where the obelisk's whole footprint is on the
// "Water" layer; with no water at all every point counts, as before.
struct WaterCase {
    const char* name;
    bool water;          // a water area covering x from 2 to 8
    gw::vec3 points[2];  // the spawn points
    int wantUses[2];     // which points may be chosen: 1 yes, 0 never
};

class ObeliskGround : public EnemiesTest, public ::testing::WithParamInterface<WaterCase> {};

// Draws spawn points under 200 different seeds and tallies which of the two was used. A forbidden
// point must never come up, while an allowed one need only come up once; how evenly the draws fall
// is not checked.
TEST_P(ObeliskGround, OnlyPointsWhollyOverWaterAreChosen) {
    const WaterCase& c = GetParam();
    if (c.water) {
        auto& w = scene().CreateObject("Water");
        // The layer is what marks the area as water; the object's name plays no part.
        w.SetLayer(Water::kLayer);
        w.transform().SetPosition({5, 0, 0});
        auto& box = w.AddComponent<gw::BoxCollider2D>();
        box.isTrigger = true;
        // Centred on x = 5 and 6 wide, the box spans x from 2 to 8. Its height of 30 covers y from
        // -15 to 15, so in these cases only x decides whether a point is over water.
        box.size = {6, 30};
    }
    gw::GameObject* points[2] = {&AddSpawnPoint(c.points[0]), &AddSpawnPoint(c.points[1])};
    Step();
    int uses[2] = {0, 0};
    for (int i = 0; i < 200; ++i) {
        gw::Random::Global().Seed(500 + i);
        spawner->spawnEnemies = true;
        // Resetting the count each round makes the rounds alike: ObeliskDeath always starts from 0
        // and has two obelisks to place, which gives two draws per seed.
        spawner->obeliskCount = 0;
        spawner->ObeliskDeath();  // count -1 -> places the level's one obelisk (and one more)
        // The comparison yields 0 or 1 and serves directly as the index: 1 for the second point, 0
        // for anything else.
        for (auto& entry : spawner->activeObelisks) uses[entry.second.Get() == points[1]]++;
        spawner->spawnEnemies = false;
        for (auto& entry : spawner->activeObelisks) scene().Destroy(entry.first.Get());
        spawner->activeObelisks.clear();
        Step();
    }
    EXPECT_EQ(Errors(), 0);
    for (int k = 0; k < 2; ++k) {
        if (c.wantUses[k]) {
            EXPECT_GT(uses[k], 0) << "point " << k;
        } else {
            EXPECT_EQ(uses[k], 0) << "point " << k << " is on the stone";
        }
    }
}

// The shore lies at x = 2. A point at -3 is well outside, while 2.3 has its centre over water but
// only 0.3 to spare, less than the obelisk's footprint needs. At x = 3 there is a full unit to the
// shore, which is enough. Without a water area, even -3 is allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, ObeliskGround,
    ::testing::Values(WaterCase{"TheStonePointIsNeverUsed", true, {{-3, 5, 0}, {4, 5, 0}}, {0, 1}},
                      WaterCase{"AFootprintOverTheShoreIsNotWater", true, {{2.3f, 5, 0}, {4, 5, 0}}, {0, 1}},
                      WaterCase{"TwoWaterPointsShareTheDraw", true, {{3, 0, 0}, {6, 0, 0}}, {1, 1}},
                      WaterCase{"NoWaterAnywhereUsesEveryPoint", false, {{-3, 5, 0}, {4, 5, 0}}, {1, 1}}),
    gw::test::ByName{});

TEST(ObeliskFacing, LocalDownPointsAtThePlayer) {
    // The directions include straight up, which needs a half turn from local down, and two of
    // other lengths than one: (3, 4) must come out as (0.6, 0.8). Both positions are offset by (1,
    // 1), so a heading computed from the target alone would fail.
    const gw::vec3 dirs[] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {3, 4, 0}, {-2, -7, 0}};
    for (gw::vec3 d : dirs) {
        gw::quat q = Heading::DownToward({1, 1, 0}, gw::vec3(1, 1, 0) + d);
        gw::vec3 down = q * gw::vec3(0, -1, 0);
        gw::vec3 want = glm::normalize(d);
        EXPECT_NEAR(down.x, want.x, 1e-4) << d.x << "," << d.y;
        EXPECT_NEAR(down.y, want.y, 1e-4) << d.x << "," << d.y;
    }
}

TEST_F(EnemiesTest, ObeliskTurnsTowardThePlayerByTheFrameFraction) {
    AddSpawnPoint({0, 0, 0});
    difficulty->curLevel = 0;
    player->transform().SetPosition({5, 0, 0});  // to the right: target angle 90
    spawner->StartEnemies();
    gw::GameObject* o = spawner->activeObelisks[0].first.Get();
    // The fraction is speed times frame time, 2 * 0.1 = 0.2, and 0.2 of 90 degrees is 18. Each
    // frame covers a fifth of what is left, so the next would go from 18 to about 32.4, and the
    // 200 frames below close the gap to practically nothing.
    Step(1, 0.1);  // speed 2: a fifth of the way
    EXPECT_NEAR(o->transform().eulerAngles().z, 18.0f, 0.5f);
    Step(200, 0.1);
    EXPECT_NEAR(o->transform().eulerAngles().z, 90.0f, 0.1f);
}

TEST(CycleKeys, TestModeTable) {
    using K = CyclePatterns::Key;
    struct Row {
        K key;
        // The pair before the key is d0 and i0, the pair after it is d1 and i1, and n is the
        // length at which i wraps.
        int d0, i0, n, d1, i1;
    };
    // Up and Down move d and leave i alone, wrapping between 0 and 4. Left and Right move i within
    // n, so with n = 6, Left from 0 gives 5 and Right from 5 gives 0. An i beyond the list, 7 with
    // n = 3, comes back as 0, and None changes nothing.
    const Row rows[] = {
        {K::Down, 0, 0, 6, 4, 0}, {K::Up, 4, 0, 6, 0, 0},    {K::Up, 1, 3, 6, 2, 3},   {K::Down, 3, 2, 6, 2, 2},
        {K::Left, 2, 0, 6, 2, 5}, {K::Right, 2, 5, 6, 2, 0}, {K::Left, 2, 3, 6, 2, 2}, {K::Right, 2, 1, 6, 2, 2},
        {K::Left, 2, 7, 3, 2, 0}, {K::None, 2, 1, 6, 2, 1},
    };
    for (const Row& r : rows) {
        // ApplyKey changes both values in place, so it works on copies and the row keeps its
        // starting values for the failure message.
        int d = r.d0, i = r.i0;
        CyclePatterns::ApplyKey(r.key, d, i, r.n);
        EXPECT_EQ(d, r.d1) << static_cast<int>(r.key) << " from " << r.d0;
        EXPECT_EQ(i, r.i1) << static_cast<int>(r.key) << " from " << r.i0;
    }
}

class CyclingTest : public EnemiesTest {
protected:
    CyclingTest() {
        // The position shows which parts survive placement: under the obelisk this pattern is
        // expected at (0, 0, -1), so x and y are reset and z is kept. The medium template has no
        // position and ends at the origin.
        beginner = MakeTemplate("beginner", gw::Json::parse(R"({"name": "Beginner", "position": [4, 4, -1]})"));
        medium = MakeTemplate("medium", gw::Json::parse(R"({"name": "Medium"})"));
        AddSpawnPoint({0, 5, 0});
        spawner->obelisk = {MakeTemplate("obelisk", ObeliskJson())};
    }
    // Places the level's obelisks and fills in the pattern lists of the latest one. The template
    // leaves these lists out, so they must be set before the next Step, in which CyclePatterns
    // places its first pattern.
    gw::GameObject* Place(int level, int maxPatterns) {
        difficulty->curLevel = level;
        spawner->StartEnemies();
        gw::GameObject* o = spawner->activeObelisks.back().first.Get();
        auto* cp = o->GetComponent<CyclePatterns>();
        cp->beginnerPatterns = {beginner};
        cp->medPatterns = {medium};
        cp->maxPatterns = maxPatterns;
        return o;
    }
    gw::TemplateRef beginner, medium;
};

TEST_F(CyclingTest, LevelChoosesTheListAndTheAnimationRunsOnAtTheLastPattern) {
    struct Row {
        int level;
        const char* pattern;
        int difficulty;
    };
    // Levels 19 and 20 lie on either side of the switch from the beginner list, difficulty 0, to
    // the medium list, difficulty 2.
    for (Row r : {Row{19, "Beginner", 0}, Row{20, "Medium", 2}}) {
        gw::GameObject* o = Place(r.level, 2);
        auto* cp = o->GetComponent<CyclePatterns>();
        auto* anim = o->Find("Body/Anim")->GetComponent<gw::Animator>();
        // Pausing first makes the animator's state telling: if it is enabled later, CyclePatterns
        // has resumed it.
        o->Find("Body/Anim")->GetComponent<ObeliskAnimation>()->PauseAnimation();
        // The template has CyclePatterns disabled, so it is the spawner that switched it on while
        // placing the obelisk.
        EXPECT_TRUE(cp->enabled());
        Step();
        ASSERT_TRUE(cp->curPattern) << r.level;
        EXPECT_EQ(cp->curPattern->name(), r.pattern);
        EXPECT_EQ(cp->curDifficulty, r.difficulty);
        EXPECT_EQ(cp->curPattern->parent(), o);
        EXPECT_EQ(cp->curPattern->transform().localPosition(), gw::vec3(0, 0, r.level < 20 ? -1 : 0));
        EXPECT_EQ(cp->patternCount, 1);
        EXPECT_FALSE(anim->enabled()) << "the first of two patterns must not resume the animation";
        scene().Destroy(cp->curPattern.Get());
        // Two frames are needed: the pattern is gone at the end of the first, and the second gives
        // CyclePatterns the chance to notice and place the next one.
        Step(2);
        EXPECT_EQ(cp->patternCount, 2);
        EXPECT_TRUE(anim->enabled()) << "the second pattern resumes the animation";
        spawner->StopEnemies();
        Step();
    }
    EXPECT_EQ(Errors(), 0);
}

TEST_F(CyclingTest, MaxPatternsOneResumesAtOnce) {
    gw::GameObject* o = Place(0, 1);
    o->Find("Body/Anim")->GetComponent<ObeliskAnimation>()->PauseAnimation();
    // With a maximum of one, the first pattern is also the last, so the frame that places it
    // already resumes the animation.
    Step();
    EXPECT_TRUE(o->Find("Body/Anim")->GetComponent<gw::Animator>()->enabled());
}

TEST_F(CyclingTest, AnimationHooksToggleAndDestroy) {
    gw::GameObject* o = Place(0, 2);
    auto* oa = o->Find("Body/Anim")->GetComponent<ObeliskAnimation>();
    gw::GameObject* top = o->Find("Body/Anim/Top");
    // Top starts active and Bot inactive in the template, so between them the two toggles are
    // checked in both directions.
    oa->ToggleTop();
    EXPECT_FALSE(top->activeSelf());
    oa->ToggleTop();
    EXPECT_TRUE(top->activeSelf());
    oa->ToggleBot();
    EXPECT_TRUE(o->Find("Body/Anim/Bot")->activeSelf());
    // The hook sits on a part two levels down, yet the whole obelisk has to go: the spawner's list
    // must afterwards hold a different root object.
    oa->DestroySelf();
    Step();
    EXPECT_FALSE(spawner->activeObelisks.empty());  // spawning on: replaced
    EXPECT_NE(spawner->activeObelisks[0].first.Get(), o);
}

class GhostTest : public gw::test::EngineFixture {
protected:
    // Sets up a ghost at the height of the out-of-view point, 14 units above the in-view one. One
    // animator serves as its top, middle and bottom, since the tests read only which state was
    // played. The out-of-view point lies at z = 5, so that movement along z shows.
    GhostTest() {
        gw::RegisterEngineComponents();
        auto& g = scene().CreateObject("Ghost");
        g.SetTag("Ghost");
        ghost = &g.AddComponent<GhostController>();
        auto& mid = scene().CreateObject("Mid", &g);
        midAnim = &mid.AddComponent<gw::Animator>();
        midAnim->states = {gw::AnimatorState{"Idle", {}, 1, ""}, gw::AnimatorState{"Attack", {}, 1, ""}};
        midAnim->defaultState = "Idle";
        ghost->midAnim = midAnim;
        ghost->topAnim = midAnim;
        ghost->botAnim = midAnim;
        in = &scene().CreateObject("In");
        in->transform().SetPosition({0, 6, 0});
        out = &scene().CreateObject("Out");
        out->transform().SetPosition({0, 20, 5});
        ghost->inViewLocation = in;
        ghost->outOfViewLocation = out;
        g.transform().SetPosition({0, 20, 0});
    }
    gw::vec3 Pos() { return ghost->transform().position(); }
    GhostController* ghost;
    gw::Animator* midAnim;
    gw::GameObject *in, *out;
};

TEST_F(GhostTest, EnterGlidesUntilWithinOneUnit) {
    auto h = ghost->StartSequence(ghost->EnterScreenSequence());
    int frames = 0;
    // The frame limit turns a glide that never ends into a failed expectation instead of a hanging
    // test.
    while (h.IsRunning() && frames < 2000) {
        Step();
        ++frames;
    }
    EXPECT_FALSE(h.IsRunning());
    // The distance is taken in x and y only, the same measure by which the glide decides that it
    // has arrived.
    float d = glm::distance(gw::vec2(Pos()), gw::vec2(in->transform().position()));
    EXPECT_LE(d, 1.0f);
    EXPECT_GT(d, 0.9f);  // stops short, not on the point
    EXPECT_GT(frames, 30);
}

TEST_F(GhostTest, ZAloneNeverKeepsAGlideRunning) {
    ghost->transform().SetPosition({0, 6.5f, 40});
    auto h = ghost->StartSequence(ghost->EnterScreenSequence());
    // The ghost is 0.5 away in x and y, already within one unit, so the sequence ends inside
    // StartSequence before any frame runs. The 40 units in z neither start a glide nor get
    // corrected.
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(Pos(), gw::vec3(0, 6.5f, 40));
}

TEST_F(GhostTest, ALongFrameLandsExactlyOnTheTarget) {
    auto h = ghost->StartSequence(ghost->EnterScreenSequence());
    ASSERT_TRUE(h.IsRunning());
    // With a fraction of the way that would reach 1 or more, the ghost must land on the point
    // itself: neither past it nor up to a unit short, as happens with ordinary frames.
    Step(1, 0.34);  // longer than 1/3 s is capped at 1/3, still above 1/entranceSpeed
    Step(1, 1.0 / 60);
    EXPECT_EQ(Pos(), in->transform().position());
}

TEST_F(GhostTest, ExitAttacksWaitsARealSecondThenGlides) {
    ghost->transform().SetPosition({0, 6, 0});
    gw::Time::SetTimeScale(0.0f);
    auto h = ghost->StartSequence(ghost->ExitScreenSequence());
    EXPECT_EQ(midAnim->GetCurrentState(), "Attack");
    Step(70);  // more than a real second at time scale 0: waited, but no glide progress
    EXPECT_TRUE(h.IsRunning());
    EXPECT_EQ(Pos(), gw::vec3(0, 6, 0));
    // Five frames are far less than a second, so movement within them shows that the wait had
    // already run out while the time scale was 0.
    gw::Time::SetTimeScale(1.0f);
    Step(5);
    EXPECT_GT(Pos().y, 6.0f);
    EXPECT_GT(Pos().z, 0.0f);  // z follows while gliding
}

TEST_F(GhostTest, ExitNearTheTargetStillAttacksAndWaits) {
    // The ghost is about 0.71 from the out-of-view point, so there is nothing to glide and its
    // position must stay as it is. Half a second in, the sequence is still waiting; after 70
    // frames, about 1.17 s, it has ended.
    ghost->transform().SetPosition({0.5f, 19.5f, 0});
    auto h = ghost->StartSequence(ghost->ExitScreenSequence());
    EXPECT_EQ(midAnim->GetCurrentState(), "Attack");
    Step(30);
    EXPECT_TRUE(h.IsRunning());
    Step(40);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(Pos(), gw::vec3(0.5f, 19.5f, 0));
}

}  // namespace

namespace {

// The second kind of obelisk, standing beside the pattern obelisks from its level on.
class ArcObeliskMix : public EnemiesTest {
protected:
    ArcObeliskMix() {
        // The arc template has the same tag as the pattern obelisk, so Standing counts both kinds,
        // but no CyclePatterns.
        spawner->arcObelisk = {MakeTemplate(
            "arc",
            gw::Json::parse(R"({"name": "ArcObelisk", "tag": "Enemy", "components": [{"type": "EnemyController"}]})"))};
        AddSpawnPoint({-3, 5, 0});
        AddSpawnPoint({3, 5, 0});
    }
    // Tells the kinds apart by object name, as they share a tag; each match adds 1 to the sum.
    int ArcStanding() {
        int n = 0;
        for (gw::GameObject* e : scene().FindAllWithTag("Enemy")) n += e->name() == "ArcObelisk";
        return n;
    }
    // Places the level's obelisks, then clears them again.
    int ArcsPlacedAt(int level) {
        // The count is taken before StopEnemies, and the step afterwards lets the removals bring
        // obeliskCount back to 0, so that calls can follow one another.
        difficulty->curLevel = level;
        spawner->StartEnemies();
        int arcs = ArcStanding();
        spawner->StopEnemies();
        Step();
        return arcs;
    }
};

TEST_F(ArcObeliskMix, NoneBeforeItsLevelAndNoDrawEither) {
    // At a chance of 100 only the level limit can keep the arc obelisks away.
    spawner->arcObeliskChance = 100;
    spawner->arcObeliskFromLevel = 5;
    gw::Random::Global().Seed(42);
    for (int level = 0; level < 5; ++level) EXPECT_EQ(ArcsPlacedAt(level), 0) << level;
    // The next raw number reveals how much was drawn since the seed: a single extra draw for the
    // arc chance would shift the sequence and make the two runs differ.
    uint64_t with = gw::Random::Global().NextBits();
    // The same placements without the second kind draw the very same numbers.
    spawner->arcObelisk.clear();
    gw::Random::Global().Seed(42);
    for (int level = 0; level < 5; ++level) ArcsPlacedAt(level);
    EXPECT_EQ(gw::Random::Global().NextBits(), with);
}

TEST_F(ArcObeliskMix, FromItsLevelOnByItsChanceBesideThePatternObelisks) {
    spawner->arcObeliskChance = 100;
    // With these there are four points, one for each obelisk in the fullest row: level 55 has two
    // pattern and two arc obelisks.
    AddSpawnPoint({-3, -5, 0});
    AddSpawnPoint({3, -5, 0});
    struct Case {
        int level, arcs;
    };
    // The number of arc obelisks rises from one to two at level 40 and does not follow the number
    // of pattern obelisks. Level 10, for example, has two pattern obelisks and one arc, so three
    // stand, and obeliskCount includes both kinds.
    for (Case c : {Case{5, 1}, Case{10, 1}, Case{27, 1}, Case{39, 1}, Case{40, 2}, Case{55, 2}}) {
        SCOPED_TRACE(c.level);
        difficulty->curLevel = c.level;
        spawner->StartEnemies();
        // The level's pattern obelisks all stand; the arc obelisks come on top.
        EXPECT_EQ(ArcStanding(), c.arcs);
        EXPECT_EQ(Standing(), EnemySpawner::RequiredObeliskCountFor(c.level) + c.arcs);
        EXPECT_EQ(spawner->obeliskCount, Standing());
        spawner->StopEnemies();
        Step();
    }
    spawner->arcObeliskChance = 0;
    for (int level = 5; level < 60; level += 3) EXPECT_EQ(ArcsPlacedAt(level), 0) << level;
}

TEST_F(ArcObeliskMix, AGoneArcObeliskIsReplacedAndAGonePatternObeliskBringsNoSecond) {
    spawner->arcObeliskChance = 100;
    difficulty->curLevel = 10;  // two pattern obelisks stand
    spawner->StartEnemies();
    EXPECT_EQ(Standing(), 3);
    EXPECT_EQ(ArcStanding(), 1) << "two pattern obelisks and one arc obelisk";
    // Removes the first obelisk of the wanted kind, an arc by damage and a pattern obelisk by
    // direct destruction, so both ways of going are covered.
    auto destroy = [&](bool arc) {
        for (auto& [o, point] : spawner->activeObelisks)
            if ((o->name() == "ArcObelisk") == arc) {
                if (arc)
                    o->GetComponent<EnemyController>()->TakeDamage(1000);
                else
                    scene().Destroy(o.Get());
                break;
            }
        // The frame runs after the loop because it changes activeObelisks, which must not happen
        // while the loop walks over it.
        Step();
    };
    // A pattern obelisk goes: its replacement brings no second arc obelisk.
    destroy(false);
    EXPECT_EQ(Standing(), 3);
    EXPECT_EQ(ArcStanding(), 1);
    // The arc obelisk is used up: another takes its place at once, the pattern obelisks stay.
    destroy(true);
    EXPECT_EQ(Standing(), 3);
    EXPECT_EQ(ArcStanding(), 1);
    // With spawning off (an intermission) nothing is replaced.
    spawner->spawnEnemies = false;
    destroy(true);
    EXPECT_EQ(ArcStanding(), 0);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(ArcObeliskMix, AboutAThirdOfNewPatternObelisksBringOneWithTheScenesChance) {
    spawner->arcObeliskChance = 35;
    gw::Random::Global().Seed(7);
    int arcs = 0;
    const int trials = 400;
    // Level 6 has one pattern obelisk, so each trial adds at most one arc. A chance of 35 in 100
    // gives about 140 in 400 trials, and the limits are 100 and 180.
    for (int i = 0; i < trials; ++i) arcs += ArcsPlacedAt(6);
    EXPECT_GT(arcs, trials * 25 / 100);
    EXPECT_LT(arcs, trials * 45 / 100);
}

}  // namespace
