/*
 * Checks curve evaluation against values worked out by hand. One curve of three keys with uneven
 * tangents is sampled at its keys, between them and outside its range, and its slopes are measured
 * next to the keys. Further cases cover the linear and constant helpers, a stepped key, and keys
 * read from JSON out of order.
 */
#include <gtest/gtest.h>

#include "engine/anim/AnimationCurve.h"
#include "engine/scene/Fields.h"
#include "tests/support/CaseName.h"

namespace gw {
namespace {

// Keys (time, value, in, out): (0, 0, -, 2), (1, 1, 0, 0), (3, -1, 1, -).
AnimationCurve TangentCurve() {
    // The last value in a key marks it as stepped. The first key's in tangent and the last key's
    // out tangent are 0 as fillers, since no segment lies on that side.
    AnimationCurve c;
    c.AddKey({0, 0, 0, 2, false});
    c.AddKey({1, 1, 0, 0, false});
    c.AddKey({3, -1, 1, 0, false});
    return c;
}

struct CurveCase {
    float t;
    float expected;
    // Used twice: it becomes the case's name and explains a failure.
    const char* why;
};

// Lets gtest print the row in words when a case fails.
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.why << ": t " << c.t << " gives " << c.expected; }

class CurveEvaluate : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveEvaluate, MatchesHandComputedHermite) {
    const CurveCase& c = GetParam();
    EXPECT_NEAR(TangentCurve().Evaluate(c.t), c.expected, 1e-5f) << c.why << " at t=" << c.t;
}

// Hermite: v = h00 v0 + h10 dt m0 + h01 v1 + h11 dt m1 with s = (t - t0) / dt.
INSTANTIATE_TEST_SUITE_P(Table, CurveEvaluate,
                         ::testing::Values(CurveCase{0, 0, "first key"}, CurveCase{1, 1, "middle key"},
                                           CurveCase{3, -1, "last key"},
                                           // s = .5: .125 * 1 * 2 + .5 * 1
                                           CurveCase{0.5f, 0.75f, "midpoint, steep start"},
                                           // s = .25: .140625 * 2 + .15625 * 1
                                           CurveCase{0.25f, 0.4375f, "quarter point"},
                                           // s = .5, dt = 2: .5 * 1 + .5 * -1 - .125 * 2 * 1
                                           CurveCase{2, -0.25f, "second segment midpoint"},
                                           CurveCase{-5, 0, "clamped before"}, CurveCase{10, -1, "clamped after"}),
                         [](const ::testing::TestParamInfo<CurveCase>& i) { return gw::test::CaseName(i.param.why); });

TEST(AnimationCurve, SlopesAtKeysAreTheTangents) {
    AnimationCurve c = TangentCurve();
    // Slopes are measured over a short stretch on one side of the key, so the result is slightly
    // off. The first segment works out to 2t - t * t, which gives 1.999 over the first 0.001, well
    // within the tolerance of 0.01.
    const float h = 1e-3f;
    EXPECT_NEAR((c.Evaluate(h) - c.Evaluate(0)) / h, 2.0f, 0.01f);      // out of key 0
    EXPECT_NEAR((c.Evaluate(1) - c.Evaluate(1 - h)) / h, 0.0f, 0.01f);  // into key 1
    EXPECT_NEAR((c.Evaluate(3) - c.Evaluate(3 - h)) / h, 1.0f, 0.01f);  // into key 2
}

TEST(AnimationCurve, LinearConstantAndStep) {
    // From 10 at time 1 to 20 at time 3 is 5 per unit, so 1.5 gives 12.5. Times 0 and 4 lie
    // outside and take the end values.
    AnimationCurve lin = AnimationCurve::Linear(1, 10, 3, 20);
    EXPECT_FLOAT_EQ(lin.Evaluate(0), 10);
    EXPECT_FLOAT_EQ(lin.Evaluate(1.5f), 12.5f);
    EXPECT_FLOAT_EQ(lin.Evaluate(2.5f), 17.5f);
    EXPECT_FLOAT_EQ(lin.Evaluate(4), 20);

    AnimationCurve k = AnimationCurve::Constant(0, 2, 7);
    EXPECT_FLOAT_EQ(k.Evaluate(1.3f), 7);

    AnimationCurve step;
    // A stepped key holds its value until the next key's time: still 1 at 0.999, then 5 at exactly
    // 1.
    step.AddKey({0, 1, 0, 0, true});
    step.AddKey({1, 5, 0, 0, false});
    EXPECT_FLOAT_EQ(step.Evaluate(0.999f), 1);
    EXPECT_FLOAT_EQ(step.Evaluate(1), 5);
}

TEST(AnimationCurve, KeysReadFromAFieldAreSortedByTime) {
    // The later key comes first and no tangents are given, so this covers both the sorting and the
    // flat default.
    Json j = {{"keys", Json::array({{{"time", 2}, {"value", 4}}, {{"time", 0}, {"value", 0}}})}};
    LoadContext ctx;
    AnimationCurve c;
    FieldReader r(j, ctx);
    c.Describe(r);
    r.Finish();
    ASSERT_EQ(c.keys.size(), 2u);
    EXPECT_EQ(c.keys[0].time, 0);
    // Flat tangents: smooth ease from 0 to 4, halfway at the midpoint.
    EXPECT_FLOAT_EQ(c.Evaluate(1), 2);
    // A straight line would give 1 here. The ease gives 4 * 0.25 * 0.25 * (3 - 2 * 0.25) = 0.625,
    // so this tells the two apart where the midpoint cannot.
    EXPECT_LT(c.Evaluate(0.5f), 1.0f);
}

}  // namespace
}  // namespace gw
