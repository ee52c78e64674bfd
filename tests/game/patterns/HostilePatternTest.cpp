// Patterns a designer or modder may write that used to hang a frame, crash the physics or put the
// player at infinity. Each one now costs at most its budget a frame, fires nothing it should not,
// and says so once, naming the file, the tag and the action (counted from 1).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "engine/app/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/data/ObjectBuilder.h"
#include "game/patterns/PatternCheck.h"
#include "tests/game/patterns/PatternFixture.h"
#include "tests/support/CaseName.h"

using namespace patterns_test;

namespace {

// Given to OnLoaded and BuildTemplateTree as the source name that their messages must repeat. The
// patterns here are built in memory or parsed from a string, so it serves as a label.
constexpr const char* kFile = "templates/patterns/hostile.json";

// overwriteBulletSpeed makes the shot use this speed in place of the one in its bullet tag. The
// first number is the base speed; the third, left at 0 here, is multiplied by the pool's rank when
// rankSpeed is set.
FireAction Speedy(float speed) {
    FireAction f = FFire();
    f.overwriteBulletSpeed = true;
    f.speed = {speed, 0, 0};
    return f;
}
// Tags count from 1, so the default is the first bullet tag. Used in a script of that same tag,
// each bullet fires more bullets that run the same script, which is what makes the fan-out row
// grow.
BulletAction BFire(int tag = 1) {
    BulletAction a = BAct(BulletActionType::Fire);
    a.bulletTagIndex = tag;
    a.direction = DirectionType::Relative;
    return a;
}
// The count is a float, as in the pattern data, so a row can ask for far more passes than an
// int32_t holds. The second number is the part added by rank, unused here.
BulletAction BRepeat(float n) {
    BulletAction a = BAct(BulletActionType::StartRepeat);
    a.repeatCount = {n, 0};
    return a;
}

// One row: the pattern, how the pool is set, and what must hold after `frames` frames.
struct HostileCase {
    std::string name;
    std::vector<std::vector<FireAction>> fireTags;
    std::vector<BulletTag> bulletTags;
    // Runs before the pattern is made, so limits and rank already hold for its first shot.
    std::function<void(BulletManager&)> pool;  // settings; may be empty
    int frames;
    // Matched as a substring, so a row may give the whole message or just its telling part.
    // Exactly one error line must contain it.
    std::string logged;  // a part of the one error line
    std::function<void(BulletPattern&, BulletManager&)> check;
    // Kept as the last member with a default, so that rows whose message names the pattern's file
    // can leave it out of their initializer.
    std::string names = kFile;  // what the line names: the pattern's file, or the pool's template
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name for a failed case
// instead of the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// The default speed of 1 matters to the row whose speed change is refused: it checks that its
// bullets still have exactly that speed.
BulletTag ScriptTag(std::vector<BulletAction> script, float speed = 1) {
    BulletTag t;
    t.speed = {speed, 0, 0};
    t.actions = std::make_shared<const std::vector<BulletAction>>(std::move(script));
    return t;
}

class HostilePattern : public PatternFixture, public ::testing::WithParamInterface<HostileCase> {
protected:
    // Error lines logged since the start, and whether one of them contains `part`.
    static int ErrorLines(const std::string& part, int& matching) {
        int n = 0;
        // Reset here because the caller's variable is an output: the return value counts every
        // error line, while this counts those containing the text.
        matching = 0;
        for (const auto& l : gw::Log::All())
            if (l.level == gw::LogLevel::Error) {
                ++n;
                if (l.text.find(part) != std::string::npos) ++matching;
            }
        return n;
    }
};

// Sets up the pool, starts the row's pattern, runs its frames with a cap on the shots of each,
// then reads the log. The row's own check comes last, when all frames have run.
TEST_P(HostilePattern, CostsItsBudgetAndNeverTheGame) {
    const HostileCase& c = GetParam();
    // Rows may leave this empty, and calling an empty std::function throws std::bad_function_call.
    if (c.pool) c.pool(*pool);
    auto& p = MakePattern(c.fireTags, c.bulletTags);
    // Has to come before Start, since faults can be logged as soon as the pattern runs and those
    // lines must name the file.
    p.OnLoaded(kFile);
    // With no pause between rounds a short tag soon starts again. The row for a full pool relies
    // on this: it has a single Fire, yet expects four shots within ten frames.
    p.waitBeforeRepeating = 0;
    // Stays 0 across Start, which already fires the first shots. The first pass of the loop
    // therefore counts the shots of Start and of the first frame together, and twice the budget
    // leaves room for both.
    uint64_t before = 0;
    const auto started = std::chrono::steady_clock::now();
    Start(p);
    for (int f = 0; f < c.frames; ++f) {
        Step();
        // Within one frame a pattern's fire tags run at most their budget of actions: never more
        // shots than that.
        ASSERT_LE(p.shotsFired - before, static_cast<uint64_t>(BulletPattern::kActionsPerFrame) * 2) << "frame " << f;
        before = p.shotsFired;
    }
    // Catches a pattern that finishes but is far too slow. The clock was read before Start, so the
    // first actions are timed too.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    int matching = 0;
    const int errors = ErrorLines(c.logged, matching);
    EXPECT_EQ(matching, 1) << "one line naming the fault: " << c.logged << "\n" << LastLogLine();
    // Allows one more error line besides the expected one, as a row may run into a second limit. A
    // fault logged again every frame would exceed this in the longer rows.
    EXPECT_LE(errors, 2) << LastLogLine();
    // Looks at the last line logged, not at the matching one, so whatever is logged last must also
    // name the file or template.
    EXPECT_NE(LastLogLine().find(c.names), std::string::npos) << LastLogLine();
    if (c.check) c.check(p, *pool);
}

// The largest float is about 3.4e38, so this value is finite by itself. At rank 2, a base and a
// rank part of this size give 3e38 + 2 * 3e38 = 9e38, which overflows to infinity.
const float kHuge = 3e38f;  // a float, but past any speed: rank or randomness carries it to infinity

// Row values follow the member order of HostileCase. In the first row one pass of the loop takes
// two actions, Fire and EndRepeat, so a budget of 1024 gives about 512 shots a frame. Five frames
// must then reach at least 4 * 512 = 2048, which shows that the loop resumes after being cut.
INSTANTIATE_TEST_SUITE_P(
    Table, HostilePattern,
    ::testing::Values(
        HostileCase{"repeat 2e9 with no wait",
                    {{FRepeat(2e9f), FFire(), FEnd()}},
                    {BulletTag{}},
                    {},
                    5,
                    "fire tag 1, action 3 (EndRepeat): more than 1024 actions in one frame",
                    [](BulletPattern& p, BulletManager&) {
                        // Every frame spends its budget: the loop goes on, spread over frames.
                        EXPECT_GE(p.shotsFired, 4u * 512u);
                    }},
        HostileCase{"1e5 fires with no wait",
                    {{FRepeat(1e5f), FFire(), FEnd(), FWait(1)}},
                    {BulletTag{}},
                    {},
                    3,
                    "more than 1024 actions in one frame",
                    {}},
        HostileCase{"repeat count 1e30",
                    {{FRepeat(1e30f), FWait(0), FFire(), FEnd()}},
                    {BulletTag{}},
                    [](BulletManager& m) { m.maxBulletsPerPattern = 3; },
                    6,
                    "3 bullets in flight, the most one pattern may have (maxBulletsPerPattern)",
                    [](BulletPattern& p, BulletManager&) { EXPECT_EQ(p.BulletsInFlight(), 3); }},
        HostileCase{
            "a bullet script with two Fire actions doubling every few frames",
            {{FFire(), FWait(1e6f)}},
            {ScriptTag({BAct(BulletActionType::Wait, 2), BFire(), BFire(), BAct(BulletActionType::Wait, 1e6f)})},
            [](BulletManager& m) { m.maxFanOut = 500; },
            60,
            "(maxFanOut)",
            [](BulletPattern& p, BulletManager& m) {
                // Each bullet fires two of its own kind, so eight generations would make 2 + 4 +
                // ... + 256 = 510 bullets, past the limit of 500. Sixty frames are enough to get
                // there, so the count must stand exactly at the limit.
                EXPECT_EQ(p.FannedInFlight(), m.maxFanOut);
                // The one extra is the shot the pattern fires itself, which does not count as
                // fanned out.
                EXPECT_LE(m.bulletCount, m.maxFanOut + 1);
            }},
        HostileCase{
            "a bullet script looping with no wait",
            {{FFire(), FWait(1e6f)}},
            {ScriptTag({BRepeat(2e9f), BAct(BulletActionType::ChangeSpeed), BAct(BulletActionType::EndRepeat)})},
            {},
            4,
            "bullet tag 1, action 3 (EndRepeat): more than 64 actions of one bullet in one frame",
            {}},
        HostileCase{"speed beyond any screen",
                    {{Speedy(kHuge), FWait(1)}},
                    {BulletTag{}},
                    {},
                    4,
                    "is fired at a speed of 3e+38",
                    [](BulletPattern& p, BulletManager&) { EXPECT_EQ(p.shotsFired, 0u); }},
        HostileCase{"a speed that rank carries to infinity",
                    {{[] {
                          FireAction f = Speedy(kHuge);
                          f.rankSpeed = true;
                          // The base speed alone would be reported as 3e+38, as in the row above.
                          // The expected text says inf, so the check has to see the speed after
                          // rank is added.
                          f.speed.z = kHuge;
                          return f;
                      }(),
                      FWait(1)}},
                    {BulletTag{}},
                    [](BulletManager& m) { m.rank = 2; },
                    3,
                    "is fired at a speed of inf",
                    [](BulletPattern& p, BulletManager&) { EXPECT_EQ(p.shotsFired, 0u); }},
        HostileCase{"an angle that rank carries to infinity",
                    {{[] {
                          FireAction f = FFire(DirectionType::Absolute, kHuge);
                          f.rankAngle = true;
                          // Same sum as for the speed: 3e38 + 2 * 3e38 is infinite, and no heading
                          // can be made from it, so the shot must not be fired.
                          f.angle.z = kHuge;
                          return f;
                      }(),
                      FWait(1)}},
                    {BulletTag{}},
                    [](BulletManager& m) { m.rank = 2; },
                    3,
                    "fires at an angle of inf",
                    [](BulletPattern& p, BulletManager&) { EXPECT_EQ(p.shotsFired, 0u); }},
        HostileCase{"a bullet speeding up past any screen",
                    {{FFire(), FWait(1e6f)}},
                    {ScriptTag({[] {
                        // A duration of 0 frames applies the change at once, so a speed that was
                        // let through would already show on the bullet by the end of the run.
                        BulletAction a = BAct(BulletActionType::ChangeSpeed, 0);
                        a.speed = {kHuge, 0, 0};
                        return a;
                    }()})},
                    {},
                    3,
                    "bullet tag 1, action 1 (ChangeSpeed): a change to a speed of 3e+38",
                    [](BulletPattern&, BulletManager& m) {
                        for (auto& b : m.bullets.at(0).bl) EXPECT_EQ(b->speed, 1.0f) << "the speed stays";
                    }},
        HostileCase{"a wait that is not a number",
                    {{FFire(), FWait(std::numeric_limits<float>::quiet_NaN())}},
                    {BulletTag{}},
                    {},
                    3,
                    "fire tag 1, action 2: Wait of nan frames is not a finite wait",
                    {}},
        HostileCase{"blocks that re-enter themselves",
                    {{FRepeat(5), FRepeat(5), FRepeat(0), FWait(1), FEnd(), FEnd()}},
                    {BulletTag{}},
                    {},
                    3,
                    "repeat blocks open inside one another more than 64 deep",
                    {}},
        HostileCase{"a bad bullet tag index",
                    {{FFire(DirectionType::Absolute, 0, 3), FWait(1)}},
                    {BulletTag{}},
                    {},
                    3,
                    "fire tag 1, action 1: Fire: bulletTagIndex 3 is outside 1..1 (bullet tags count from 1)",
                    {}},
        HostileCase{"a pool at its limit",
                    {{FFire(), FWait(0)}},
                    {BulletTag{}},
                    [](BulletManager& m) {
                        m.maxPoolSize = 4;
                        // Keeps bullets from ageing out during the run, which would free places in
                        // the pool and let more than four shots through.
                        m.bulletLifespan = 1e6f;
                    },
                    10,
                    "is full: 4 bullets in flight (maxPoolSize)",
                    [](BulletPattern& p, BulletManager& m) {
                        EXPECT_EQ(m.bullets.at(0).bl.size(), 4u);
                        // Ten frames try more than four shots. The total stays at 4, so a shot
                        // refused by the full pool is not counted as fired.
                        EXPECT_EQ(p.shotsFired, 4u);
                    },
                    "test/bullet.json"}),
    gw::test::ByName{});

// The same reproducers through the physics: bullets of the game's own template, with bodies.
class HostilePatternPhysics : public PatternFixture {
protected:
    HostilePatternPhysics() {
        pool->bulletTemplates = {gw::TemplateRef::Load("templates/bullets/small_magenta.json")};
        // Bullets are kept in one list per template, by the same index. Replacing the templates
        // therefore needs a fresh set of lists: one empty list for the one template.
        pool->bullets.assign(1, {});
        // No bullet may reach the end of its lifespan here, or the count of 23,000 in flight would
        // fall short.
        pool->bulletLifespan = 1e6f;
    }
};

TEST_F(HostilePatternPhysics, ThousandsOfBulletsInOnePlaceDoNotCrashThePhysics) {
    // 23,000 shots at speed 0 in one place: the budget spreads them over frames, and the crowd
    // they make never reaches the physics all at once.
    auto& p = MakePattern({{FRepeat(23000), Speedy(0), FEnd(), FWait(1e6f)}});
    p.OnLoaded(kFile);
    Start(p);
    // Each shot costs two actions, Fire and EndRepeat, so 23,000 shots need about 46,000 / 1024 =
    // 45 frames. Fifty leave a small margin; a smaller budget or a larger count needs more.
    Step(50);
    EXPECT_EQ(p.shotsFired, 23000u);
    // Requires every shot to be still in flight, so the pool's limits, as the fixture leaves them,
    // must allow 23,000 bullets at once.
    EXPECT_EQ(p.BulletsInFlight(), 23000);
}

TEST_F(HostilePatternPhysics, TheFastestAllowedBulletsLeaveThePlayerWhereItWas) {
    // Shots at the top speed straight at the player, with a body: positions stay finite.
    auto& body = player->AddComponent<gw::Rigidbody2D>();
    // Without gravity the body does not fall, so any motion of the player in this test comes from
    // the bullets.
    body.gravityScale = 0;
    player->AddComponent<gw::CircleCollider2D>().radius = 0.3f;
    FireAction f = Speedy(PatternLimits::kMaxSpeed);
    f.direction = DirectionType::TargetPlayer;
    auto& p = MakePattern({{f, FWait(1)}});
    Start(p);
    Step(60);
    const gw::vec3 at = player->transform().position();
    // isfinite is false for NaN as well as for both infinities, so either kind of broken position
    // is caught.
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y)) << at.x << ", " << at.y;
}

// Loading: a number a field cannot hold, or an enumeration number that names nothing, is a
// content error naming the file, the object and the field.
struct LoadCase {
    std::string name;
    // Pasted straight after the type and its comma, so it must be one or more complete JSON
    // members, with no comma at the start or end.
    std::string component;  // the BulletPattern component's JSON, less its type
    std::string message;
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }
class HostilePatternLoad : public PatternFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(HostilePatternLoad, IsAContentErrorNamingTheField) {
    gw::Json doc = gw::Json::parse(R"({"name": "Hostile", "components": [{"type": "BulletPattern", )" +
                                   GetParam().component + "}]}");
    try {
        gw::BuildTemplateTree(doc, kFile);
        // Reached when the bad number loads without an exception, which has to count as a failure.
        // An exception of another type passes the handler below and fails the test too.
        ADD_FAILURE() << "loaded";
    } catch (const gw::ContentError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
        // Checked apart from the field message, because the file and object name open the error
        // and the row gives just the part about the field.
        EXPECT_NE(std::string(e.what()).find(std::string(kFile) + ": object 'Hostile'"), std::string::npos) << e.what();
    }
}

// Field paths count from 0, as in JSON arrays, unlike the tags and actions in pattern messages,
// which count from 1. The numbers are valid doubles beyond the float limit of about 3.4e38. The
// enumeration rows go past the top of the range and, with direction -1, below it.
INSTANTIATE_TEST_SUITE_P(
    Table, HostilePatternLoad,
    ::testing::Values(LoadCase{"speed 1e300", R"("bulletTags": [{"speed": [1e300, 0, 0]}])",
                               "field 'bulletTags[0].speed': number out of range for a single-precision float"},
                      LoadCase{"angle 1e300", R"("fireTags": [{"actions": [{"type": 1, "angle": [1e300, 0, 0]}]}])",
                               "field 'fireTags[0].actions[0].angle': number out of range"},
                      LoadCase{"repeat count 1e30 is a float and loads",
                               R"("fireTags": [{"actions": [{"type": 3, "repeatCount": [1e39, 0]}]}])",
                               "field 'fireTags[0].actions[0].repeatCount': number out of range"},
                      LoadCase{"unknown fire action", R"("fireTags": [{"actions": [{"type": 9}]}])",
                               "field 'fireTags[0].actions[0].type': unknown fire action type 9 (0 to 4)"},
                      LoadCase{"unknown bullet action", R"("bulletTags": [{"actions": [{"type": 8}]}])",
                               "field 'bulletTags[0].actions[0].type': unknown bullet action type 8 (0 to 7)"},
                      LoadCase{"unknown direction", R"("fireTags": [{"actions": [{"type": 1, "direction": -1}]}])",
                               "field 'fireTags[0].actions[0].direction': unknown direction -1 (0 to 3)"}),
    gw::test::ByName{});

// Converting a float that int32_t cannot hold is undefined behaviour in C++, so the value has to
// be limited before the conversion. Too large gives the maximum, too small the minimum, and NaN
// gives 0, which means no passes.
TEST(RepeatCounts, SaturateInsteadOfOverflowing) {
    EXPECT_EQ(EvaluateRepeatCount({1e30f, 0}, false, 0), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(EvaluateRepeatCount({-1e30f, 0}, false, 0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(EvaluateRepeatCount({std::numeric_limits<float>::quiet_NaN(), 0}, false, 0), 0);
    // The rank part is added before the limit applies: 3 + 10 * 1e30 is about 1e31, far above the
    // maximum of 2147483647.
    EXPECT_EQ(EvaluateRepeatCount({3, 1e30f}, true, 10), std::numeric_limits<int32_t>::max());
    // Fractions are cut off, not rounded: 2.9 gives 2 passes, not 3.
    EXPECT_EQ(EvaluateRepeatCount({2.9f, 0}, false, 0), 2);
}

// The checker finds every one of these before a run does, with tags and actions from 1.
TEST(HostilePatternCheck, ReportsEveryReproducer) {
    // This is a plain TEST without the pattern fixture, so it registers the engine's and the
    // game's component types itself before the checker reads a file that uses them.
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    const std::string file = std::string(GEMWAKE_FIXTURE_DIR) + "/../game/patterns/fixtures/hostile_pattern.json";
    std::ostringstream out;
    // The checker returns nonzero when it has something to report, and writes its findings to the
    // stream.
    EXPECT_NE(RunPatternCheck({file}, out), 0);
    const std::string text = out.str();
    // Each text is searched for on its own, so the order of the findings is free and further ones
    // do no harm. These messages speak of actions with no wait between, where the running pattern
    // speaks of actions in one frame.
    for (const char* expected : {
             "fire tag 1, action 3 (EndRepeat): more than 1024 actions with no wait between",
             "fire tag 2, action 2 (Fire): speed reaches 3e+38",
             "fire tag 2, action 4 (StartRepeat): repeat count 1e+30",
             "bullet tag 1, action 2 (Fire): bullets of tags 1 fire more than one bullet of those tags each",
             "bullet tag 2, action 3 (EndRepeat): more than 64 actions with no wait between",
             "bullet tag 2, action 2 (ChangeSpeed): speed reaches 3e+38",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

}  // namespace
