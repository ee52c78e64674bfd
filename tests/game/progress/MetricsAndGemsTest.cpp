/*
 * Pins the text a distance is shown as, when a change to the gem bank is applied or refused, and
 * how the counters of a run add up. The distance table calls a static function and needs no scene.
 * The other tests create a component in the scene of ProgressFixture's fresh engine and read its
 * fields or its text back.
 */
#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "game/progress/CurrentRunMetrics.h"
#include "game/progress/GameData.h"
#include "tests/game/progress/ProgressFixture.h"
#include "tests/support/CaseName.h"

namespace {

using gw::test::NumberName;

struct DistanceCase {
    float distance;
    const char* text;
};

// The test library finds this by argument-dependent lookup, so it has to stay in the namespace of
// DistanceCase.
void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.distance << " shows \"" << c.text << '"'; }

class GetDistanceFormat : public ::testing::TestWithParam<DistanceCase> {};

TEST_P(GetDistanceFormat, OneDecimalRoundedHalfAwayFromZero) {
    EXPECT_EQ(CurrentRunMetrics::FormatDistance(GetParam().distance), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, GetDistanceFormat,
                         ::testing::Values(DistanceCase{0.0f, "0.0"}, DistanceCase{12.34f, "12.3"},
                                           DistanceCase{12.35f, "12.4"},  // binary 12.3500004
                                           DistanceCase{0.25f, "0.3"},    // exact tie rounds up
                                           DistanceCase{0.04f, "0.0"}, DistanceCase{9.96f, "10.0"},
                                           DistanceCase{1234567.0f, "1234567.0"}, DistanceCase{-2.25f, "-2.3"}),
                         [](const ::testing::TestParamInfo<DistanceCase>& i) {
                             // Test names must be unique within a suite, and the text alone would
                             // not do: 0.0 and 0.04 both show 0.0.
                             return NumberName(i.param.distance) + "Shows" + gw::test::CaseName(i.param.text);
                         });

struct GemCase {
    int32_t bank;
    int32_t gems;
    bool applied;
    int32_t bankAfter;
    int32_t totalAfter;  // total starts at 100
};

void PrintTo(const GemCase& c, std::ostream* os) {
    *os << "bank " << c.bank << (c.gems < 0 ? " spends " : " adds ") << std::abs(c.gems)
        << (c.applied ? ", applied" : ", refused") << ": bank " << c.bankAfter << ", total " << c.totalAfter;
}

// ProgressFixture already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class ModifyGemCountCases : public progress_test::ProgressFixture, public ::testing::WithParamInterface<GemCase> {};

TEST_P(ModifyGemCountCases, AppliesOnlyWhenTheBankStaysPositive) {
    const GemCase& c = GetParam();
    auto& data = scene().CreateObject("Data").AddComponent<GameData>();
    data.curGemCount = c.bank;
    data.totalGemsCollected = 100;
    // A refusal leaves both numbers alone: 5 - 5 would reach 0, and INT32_MAX - 1 + 5 would not
    // fit an int32_t. An applied change moves the total by its size, whatever its sign: -2 on a
    // bank of 5 gives bank 3 and total 102.
    EXPECT_EQ(data.ModifyGemCount(c.gems), c.applied);
    EXPECT_EQ(data.curGemCount, c.bankAfter);
    EXPECT_EQ(data.totalGemsCollected, c.totalAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, ModifyGemCountCases,
                         ::testing::Values(GemCase{0, 0, false, 0, 100},  // a run with no gems
                                           GemCase{0, 3, true, 3, 103}, GemCase{5, -2, true, 3, 102},
                                           GemCase{5, -5, false, 5, 100}, GemCase{5, -9, false, 5, 100},
                                           GemCase{10, 7, true, 17, 107},
                                           GemCase{INT32_MAX - 1, 5, false, INT32_MAX - 1, 100}),
                         [](const ::testing::TestParamInfo<GemCase>& i) {
                             const GemCase& c = i.param;
                             return "Bank" + NumberName(c.bank) + (c.gems < 0 ? "Spend" : "Add") +
                                    NumberName(std::abs(c.gems)) + (c.applied ? "Applied" : "Refused");
                         });

class RunMetricsTest : public progress_test::ProgressFixture {};

TEST_F(RunMetricsTest, CountersAddWhatTheirCallersReport) {
    auto& m = scene().CreateObject("GameController").AddComponent<CurrentRunMetrics>();
    m.ChangeDistance(2.5f);
    // The sum is 2.54, which rounds to the 2.5 expected below.
    m.ChangeDistance(0.04f);
    m.Changebullets();
    m.Changebullets();
    // Without an argument this counts one gem, so 1 + 4 gives 5.
    m.ChangeGems();
    m.ChangeGems(4);
    EXPECT_EQ(m.GetDistance(), "2.5");
    EXPECT_EQ(m.GetBullets(), "2");
    EXPECT_EQ(m.GetGems(), "5");
}

}  // namespace
