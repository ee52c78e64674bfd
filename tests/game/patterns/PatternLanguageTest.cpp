// The records of the pattern language: ranged values, repeat counts, headings, and a pattern
// template's round trip through its field description.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/Fields.h"
#include "engine/math/Random.h"
#include "game/common/Heading.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/PatternTypes.h"
#include "tests/support/CaseName.h"

namespace {

// Checks the two evaluation functions against tables of inputs and expected results, the heading
// quaternions by rotating unit axes with them, and the records by reading JSON, writing it back
// and reading that again. The tables keep inputs next to what they must give, so a new case is one
// more entry. The ranged test seeds the global generator for itself, so its draws do not depend on
// tests that ran earlier.
struct RangedCase {
    const char* name;
    gw::vec3 v;
    bool random, ranked;
    float rank;
    float lo, hi;  // every draw lies in [lo, hi]
};

void PrintTo(const RangedCase& c, std::ostream* os) {
    *os << c.name << ": " << gw::test::Show(c.v) << (c.random ? " random" : "") << (c.ranked ? " ranked" : "")
        << " at rank " << c.rank << " lies in [" << c.lo << ", " << c.hi << "]";
}

class RangedValueTest : public ::testing::TestWithParam<RangedCase> {};

TEST_P(RangedValueTest, EveryDrawLiesInItsRange) {
    const RangedCase& c = GetParam();
    // A fixed seed makes the 2000 draws the same on each run, so the coverage checks at the end
    // cannot fail by chance now and then.
    gw::Random::Global().Seed(7);
    float seenLo = 1e9f, seenHi = -1e9f;
    for (int i = 0; i < 2000; ++i) {
        float x = EvaluateRanged(c.v, c.random, c.ranked, c.rank);
        ASSERT_GE(x, c.lo - 1e-5f) << c.name;
        ASSERT_LE(x, c.hi + 1e-5f) << c.name;
        seenLo = std::min(seenLo, x);
        seenHi = std::max(seenHi, x);
    }
    // Random draws anew every time and covers the range; without it the value never moves.
    if (c.lo == c.hi)
        EXPECT_EQ(seenLo, seenHi);
    else {
        // For [3, 10] the lowest draw must fall below 3.35 and the highest rise above 9.65;
        // staying in bounds alone would also pass for a constant.
        EXPECT_LT(seenLo, c.lo + (c.hi - c.lo) * 0.05f);
        EXPECT_GT(seenHi, c.hi - (c.hi - c.lo) * 0.05f);
    }
}

// Rank times z moves both ends: with z 4 and rank 2 the range [3, 10] becomes [11, 18]. With x 10
// and y 3 the draw still covers [3, 10], so the bounds may come in either order.
INSTANTIATE_TEST_SUITE_P(
    Flags, RangedValueTest,
    ::testing::Values(RangedCase{"neither flag ignores y and z", {3, 10, 4}, false, false, 2, 3, 3},
                      RangedCase{"rank flag adds rank times z", {3, 10, 4}, false, true, 2, 11, 11},
                      RangedCase{"rank flag with rank 0 changes nothing", {3, 10, 4}, false, true, 0, 3, 3},
                      RangedCase{"random draws between x and y", {3, 10, 4}, true, false, 2, 3, 10},
                      RangedCase{"random upper bound below x", {10, 3, 0}, true, false, 0, 3, 10},
                      RangedCase{"both flags shift the range", {3, 10, 4}, true, true, 2, 11, 18}),
    gw::test::ByName{});

struct RepeatCase {
    gw::vec2 count;
    bool ranked;
    float rank;
    int expected;
};

TEST(RepeatCount, AddsRankAndRoundsDown) {
    // The sum is floored, not truncated: -0.5 gives -1. With the rank flag y counts once per rank,
    // so 3 + 1 x 1.5 = 4.5 gives 4, and a negative y lowers the count: 1 - 0.5 gives 0.
    const RepeatCase cases[] = {
        {{2.9f, 0}, false, 0, 2}, {{-0.5f, 0}, false, 0, -1}, {{1.2f, 0.5f}, true, 2, 2}, {{3, 1}, true, 1.5f, 4},
        {{3, 1}, false, 1.5f, 3}, {{0.99f, 0}, false, 0, 0},  {{1, -1}, true, 0.5f, 0},   {{36, 0}, false, 0, 36},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateRepeatCount(c.count, c.ranked, c.rank), c.expected)
            << c.count.x << " + " << c.count.y << " x rank " << c.rank << (c.ranked ? " (ranked)" : "");
}

// Heading h must point along (sin h, cos h) in the xy plane: 30 degrees gives (0.5, 0.866). 270
// and -90 are the same direction.
TEST(Heading, AbsoluteHeadingsFlyTheWayTheLanguageSays) {
    struct {
        float h;
        gw::vec3 forward;
    } cases[] = {{0, {0, 1, 0}},    {90, {1, 0, 0}},   {180, {0, -1, 0}},
                 {270, {-1, 0, 0}}, {-90, {-1, 0, 0}}, {30, {0.5f, 0.8660254f, 0}}};
    for (const auto& c : cases) {
        gw::quat q = Heading::Absolute(c.h);
        // Local +z is forward and local +x is right; both are checked because forward alone would
        // leave the roll around it open.
        gw::vec3 f = q * gw::vec3(0, 0, 1), r = q * gw::vec3(1, 0, 0);
        EXPECT_NEAR(f.x, c.forward.x, 1e-5f) << c.h;
        EXPECT_NEAR(f.y, c.forward.y, 1e-5f) << c.h;
        EXPECT_NEAR(f.z, 0, 1e-5f) << c.h;
        // The right axis points into the screen, whatever the heading.
        EXPECT_NEAR(r.z, 1, 1e-5f) << c.h;
    }
}

TEST(Heading, PositiveTurnsAreClockwise) {
    gw::quat up = Heading::Absolute(0);
    gw::vec3 f = Heading::Turn(up, 90) * gw::vec3(0, 0, 1);
    EXPECT_NEAR(f.x, 1, 1e-5f);
    // 180 - 45 is heading 135, hence right and down by the same sqrt(0.5).
    f = Heading::Turn(Heading::Absolute(180), -45) * gw::vec3(0, 0, 1);  // down, then 45 anticlockwise
    EXPECT_NEAR(f.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(f.y, -std::sqrt(0.5f), 1e-5f);
}

TEST(PatternRecords, DefaultsAndFileRoundTrip) {
    FireTag ft;
    EXPECT_TRUE(ft.prw.prevRotationNull);
    EXPECT_EQ(ft.prw.previousRotation, gw::quat(0, 0, 0, 0));
    BulletAction defaults;
    EXPECT_EQ(defaults.type, BulletActionType::Wait);
    EXPECT_EQ(defaults.direction, DirectionType::TargetPlayer);
    EXPECT_FALSE(defaults.waitForChange);

    // Enums are stored as their numbers: type 5 is Fire, 7 is Deactivate, and direction 3 is
    // Sequence. The second action gives its type alone, so a record may leave out fields.
    gw::Json j = {
        {"speed", {2, 3, 0.5}},
        {"randomSpeed", true},
        {"templateIndex", 2},
        {"actions",
         {{{"type", 5}, {"direction", 3}, {"angle", {10, 0, 0}}, {"bulletTagIndex", 1}, {"passPassedParam", true}},
          {{"type", 7}}}}};
    gw::LoadContext ctx;
    ctx.file = "test";
    BulletTag bt;
    gw::Codec<BulletTag>::Read(j, bt, ctx);
    ASSERT_EQ(bt.actions->size(), 2u);
    EXPECT_EQ((*bt.actions)[0].type, BulletActionType::Fire);
    EXPECT_EQ((*bt.actions)[0].direction, DirectionType::Sequence);
    EXPECT_TRUE((*bt.actions)[0].passPassedParam);
    EXPECT_EQ((*bt.actions)[1].type, BulletActionType::Deactivate);
    gw::SaveContext sc;
    gw::Json back = gw::Codec<BulletTag>::Write(bt, sc);
    BulletTag again;
    gw::Codec<BulletTag>::Read(back, again, ctx);
    EXPECT_EQ(again.templateIndex, 2);
    EXPECT_EQ(again.speed, bt.speed);
    EXPECT_EQ((*again.actions)[0].angle.x, 10);

    // Unknown fields name themselves.
    gw::Json bad = {{"actions", {{{"typo", 1}}}}};
    try {
        gw::Codec<BulletTag>::Read(bad, again, ctx);
        // FAIL records the failure and returns, so reaching it means that Read threw nothing.
        FAIL() << "accepted an unknown field";
    } catch (const gw::ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("typo"), std::string::npos) << e.what();
    }
}

}  // namespace
