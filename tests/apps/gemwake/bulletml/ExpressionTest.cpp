/*
 * Checks how BulletML's number expressions are read. Expr::Parse turns text into a tree,
 * Expr::Substitute puts arguments in place of $1, $2 and so on, and Linear::Of reduces the tree to
 * a base, a part that grows with rank and a part scaled by one random draw. Text that does not fit
 * fails in Parse or in Linear::Of, each with a reason in its string.
 */
#include "apps/gemwake/bulletml/Expression.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace bulletml {
namespace {

// The text must equal base + rank * $rank + spread * $rand. Parts keep their sign: "60-$rand*120"
// has spread -120, not 120 from a lower base.
struct LinearCase {
    std::string name, text;
    double base, rank, spread;
};

class LinearForms : public ::testing::TestWithParam<LinearCase> {};

TEST_P(LinearForms, ReadAsBaseRankAndSpread) {
    const LinearCase& c = GetParam();
    int draws = 0;
    std::string error;
    // The result is empty on a syntax error, so it is asserted before *e is read.
    auto e = Expr::Parse(c.text, draws, error);
    ASSERT_TRUE(e) << error;
    std::string why;
    auto l = Linear::Of(*e, why);
    ASSERT_TRUE(l) << why;
    EXPECT_DOUBLE_EQ(l->base, c.base);
    EXPECT_DOUBLE_EQ(l->rank, c.rank);
    EXPECT_DOUBLE_EQ(l->spread, c.spread);
}

// Brackets are multiplied out: (0-0.5-$rank*2.5)*-2 gives 1 + 5 * rank, and ($rand-0.5)*3+$rank
// gives base -1.5, rank 1 and spread 3. Division passes when the divisor is a constant, as in
// 360/(4*2) = 45.
INSTANTIATE_TEST_SUITE_P(Table, LinearForms,
                         ::testing::Values(LinearCase{"number", "40", 40, 0, 0},
                                           LinearCase{"rank count", "5+$rank*10", 5, 10, 0},
                                           LinearCase{"falling wait", "40-$rank*24", 40, -24, 0},
                                           LinearCase{"random angle", "$rand*360", 0, 0, 360},
                                           LinearCase{"centred random", "60-$rand*120", 60, 0, -120},
                                           LinearCase{"brackets and unary minus", "(0-0.5-$rank*2.5)*-2", 1, 5, 0},
                                           LinearCase{"constant division", "360/(4*2)", 45, 0, 0},
                                           LinearCase{"rank and draw", "($rand-0.5)*3+$rank", -1.5, 1, 3},
                                           LinearCase{"remainder of numbers", "7%4", 3, 0, 0}),
                         gw::test::ByName{});

struct BadCase {
    std::string name, text, why;  // `why`: part of the reason given
};

class NotLinear : public ::testing::TestWithParam<BadCase> {};

// Bad syntax stops in Parse, while a well-formed but non-linear expression stops in Linear::Of.
// Either stage may refuse, as long as its reason contains the expected words.
TEST_P(NotLinear, SayWhy) {
    const BadCase& c = GetParam();
    int draws = 0;
    std::string error;
    auto e = Expr::Parse(c.text, draws, error);
    if (!e) {
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        return;
    }
    std::string why;
    EXPECT_FALSE(Linear::Of(*e, why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
}

// Two separate draws are refused because their sum is not uniform, so no single spread can stand
// for it.
INSTANTIATE_TEST_SUITE_P(Table, NotLinear,
                         ::testing::Values(BadCase{"rank squared", "$rank*$rank", "rank times rank"},
                                           BadCase{"division by rank", "90/(2+$rank*3)", "division by a value"},
                                           BadCase{"two draws", "$rand+$rand", "two random draws"},
                                           BadCase{"rank times draw", "$rand*$rank*360", "rank times a random draw"},
                                           BadCase{"unclosed bracket", "2*(3", "bracket"},
                                           BadCase{"unknown variable", "$speed", "unknown variable"},
                                           BadCase{"parameter left in", "$1*2", "$1 is not passed"}),
                         gw::test::ByName{});

TEST(Substitution, PutsParametersInAndKeepsTheirDraw) {
    int draws = 0;
    std::string error;
    ExprPtr param = *Expr::Parse("$rand*20-10", draws, error);
    // The same counter goes to both Parse calls, as the two trees are about to be joined.
    ExprPtr body = *Expr::Parse("$1*2+$1", draws, error);
    int missing = 0;
    std::string why;
    // Put in, the body is ($rand*20-10)*2 + ($rand*20-10), which is 60 * $rand - 30.
    auto l = Linear::Of(Expr::Substitute(body, {param}, missing), why);
    ASSERT_TRUE(l) << why;
    EXPECT_EQ(missing, 0);
    // One draw read three times: still one uniform draw, three times as wide.
    EXPECT_DOUBLE_EQ(l->base, -30);
    EXPECT_DOUBLE_EQ(l->spread, 60);
    Expr::Substitute(*Expr::Parse("$2", draws, error), {param}, missing);
    // missing holds the number of the parameter that was not passed, not a count: one is absent
    // here, and it is $2.
    EXPECT_EQ(missing, 2);
}

}  // namespace
}  // namespace bulletml
