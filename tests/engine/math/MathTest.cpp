// Rotations (Euler z, then x, then y, in degrees), transforms through rotated and scaled parents,
// and the seeded random generator.
#include <gtest/gtest.h>

#include <glm/gtx/quaternion.hpp>
#include <set>

#include "engine/math/Random.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

// The angle in degrees of the rotation taking b to a.
double AngleBetween(quat a, quat b) {
    // d is what remains of a once b is undone. Its vector part has the length of the sine of half
    // the angle: a quarter turn gives 0.7071, asin makes that 45 degrees, and doubling it gives
    // 90.
    quat d = glm::normalize(a) * glm::inverse(glm::normalize(b));
    double s = glm::length(vec3(d.x, d.y, d.z));
    // Rounding can push s just above 1, where asin would return NaN, hence the min. asin cannot
    // tell a half angle from its supplement, so the sign of w does: a 270 degree quotient has s =
    // 0.7071 and w = -0.7071 and comes out as -90, the same rotation.
    return 2.0 * std::asin(std::min(1.0, s)) * 180.0 / 3.141592653589793 * (d.w < 0 ? -1 : 1);
}
// A quaternion and its negative are the same rotation. The quotient is then (-1, 0, 0, 0), whose
// vector part is zero, so such a pair passes as equal.
void ExpectSameRotation(quat a, quat b, double tolDegrees = 0.01) {
    double angle = std::fabs(AngleBetween(a, b));
    EXPECT_LT(std::min(angle, 360.0 - angle), tolDegrees);
}
void ExpectVec(vec3 a, vec3 b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(EulerTest, AppliesZThenXThenY) {
    vec3 e{30, 40, 50};
    quat qx = glm::angleAxis(glm::radians(30.0f), vec3(1, 0, 0));
    quat qy = glm::angleAxis(glm::radians(40.0f), vec3(0, 1, 0));
    quat qz = glm::angleAxis(glm::radians(50.0f), vec3(0, 0, 1));
    // In a quaternion product the rightmost factor acts first, so qz stands last.
    ExpectSameRotation(EulerToQuat(e), qy * qx * qz);
    // Applying to a vector: z first, then x, then y.
    vec3 v{1, 2, 3};
    ExpectVec(EulerToQuat(e) * v, qy * (qx * (qz * v)));
    // A pure z rotation turns right into up, as on the screen.
    ExpectVec(EulerToQuat({0, 0, 90}) * vec3(1, 0, 0), {0, 1, 0});
    ExpectSameRotation(RotationZ(90), EulerToQuat({0, 0, 90}));
}

class EulerRoundTrip : public ::testing::TestWithParam<vec3> {};

TEST_P(EulerRoundTrip, QuatToEulerGivesBackTheSameRotation) {
    quat q = EulerToQuat(GetParam());
    vec3 e = QuatToEuler(q);
    // Each angle must come back in [0, 360), also for negative input: -90 is to return as 270.
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(e[i], 0.0f);
        EXPECT_LT(e[i], 360.0f);
    }
    // Compares rotations and not angles, because one rotation has several Euler triples: (120,
    // 200, 300) turns the same way as (60, 20, 120).
    ExpectSameRotation(EulerToQuat(e), q);
}

// Many rows have x at or close to 90 or -90. There the y and z turns share an axis, so only their
// combination is fixed and splitting it into two angles is delicate; 89 to 89.9 approach that
// point in small steps.
INSTANTIATE_TEST_SUITE_P(
    Table, EulerRoundTrip,
    ::testing::Values(vec3{0, 0, 0}, vec3{0, 0, 90}, vec3{0, 0, -90}, vec3{0, 0, 180}, vec3{10, 20, 30},
                      vec3{-30, 100, 270}, vec3{45, 0, 0}, vec3{0, 45, 0}, vec3{89, 10, 20}, vec3{89.2f, 10, 20},
                      vec3{89.5f, 10, 20}, vec3{-89.7f, 10, 20}, vec3{89.9f, 30, 60}, vec3{90, 30, 60},
                      vec3{-90, 30, 60}, vec3{270, 15, 5}, vec3{120, 200, 300}, vec3{0, 180, 180}, vec3{359.99f, 0, 0}),
    [](const ::testing::TestParamInfo<vec3>& i) {
        // gtest takes only letters, digits and underscores in these names, so a minus sign or a
        // decimal point cannot go in as it is.
        return "X" + NumberName(i.param.x) + "Y" + NumberName(i.param.y) + "Z" + NumberName(i.param.z);
    });

TEST(EulerTest, PlainAnglesComeBackAsTheyWent) {
    ExpectVec(QuatToEuler(EulerToQuat({10, 20, 30})), {10, 20, 30}, 1e-3f);
    ExpectVec(QuatToEuler(EulerToQuat({0, 0, -90})), {0, 0, 270}, 1e-3f);
    EXPECT_EQ(WrapDegrees(-0.0f), 0.0f);
    // 725 less two full turns of 360 leaves 5.
    EXPECT_FLOAT_EQ(WrapDegrees(725), 5);
    // The signed short way round: from 350 to 10 is +20, not -340, and the reverse is -20.
    EXPECT_FLOAT_EQ(DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(DeltaAngle(10, 350), -20);
}

class TransformTest : public EngineFixture {};

TEST_F(TransformTest, WorldAndLocalThroughRotatedScaledParents) {
    GameObject& p = scene().CreateObject("P");
    p.transform().SetLocalPosition({10, 0, 0});
    p.transform().SetLocalEulerAngles({0, 0, 90});
    p.transform().SetLocalScale({2, 2, 2});
    GameObject& c = scene().CreateObject("C", &p);
    c.transform().SetLocalPosition({1, 0, 0});
    c.transform().SetLocalEulerAngles({0, 0, 45});
    GameObject& g = scene().CreateObject("G", &c);
    g.transform().SetLocalPosition({0, 1, 0});

    // Parent turns (1,0,0) into (0,1,0), doubled: child at (10, 2, 0).
    ExpectVec(c.transform().position(), {10, 2, 0});
    // The z turns add up along the chain: 90 from the parent and 45 of its own.
    ExpectSameRotation(c.transform().rotation(), EulerToQuat({0, 0, 135}));
    ExpectVec(c.transform().eulerAngles(), {0, 0, 135}, 1e-3f);
    // Grandchild: up of a 135° turn, scaled by 2.
    float s = std::sqrt(2.0f);
    // s / 2 is 0.7071, the sine of 135° and minus its cosine. The local up is thus (-0.7071,
    // -0.7071), and doubled it puts the grandchild at about (8.586, 0.586).
    ExpectVec(g.transform().position(), vec3(10, 2, 0) + 2.0f * vec3(-s / 2, -s / 2, 0));
    ExpectVec(g.transform().lossyScale(), {2, 2, 2});
    ExpectVec(c.transform().right(), {-s / 2, s / 2, 0});
    ExpectVec(c.transform().up(), {-s / 2, -s / 2, 0});
    ExpectVec(c.transform().forward(), {0, 0, 1});

    // The matrix and the point transform agree; inverse undoes it.
    vec3 local{0.3f, -0.7f, 2};
    vec4 m = c.transform().localToWorld() * vec4(local, 1);
    ExpectVec(vec3(m), c.transform().TransformPoint(local));
    ExpectVec(c.transform().InverseTransformPoint(c.transform().TransformPoint(local)), local);

    // Setting world values writes the matching local ones.
    g.transform().SetPosition({0, 0, 5});
    ExpectVec(g.transform().position(), {0, 0, 5});
    g.transform().SetRotation(EulerToQuat({0, 0, 10}));
    ExpectSameRotation(g.transform().rotation(), EulerToQuat({0, 0, 10}));
    // The parent already turns by 135, so a world angle of 10 needs a local one of 10 - 135 =
    // -125.
    ExpectSameRotation(g.transform().localRotation(), EulerToQuat({0, 0, -125}));
    g.transform().SetPositionAndRotation({1, 1, 1}, EulerToQuat({20, 0, 0}));
    ExpectVec(g.transform().position(), {1, 1, 1});
    ExpectSameRotation(g.transform().rotation(), EulerToQuat({20, 0, 0}));
}

TEST_F(TransformTest, EveryChangeBumpsTheVersion) {
    Transform& t = scene().CreateObject("O").transform();
    uint32_t v = t.version();
    t.SetLocalPosition({1, 0, 0});
    t.SetLocalScale({2, 2, 2});
    t.SetLocalEulerAngles({0, 0, 5});
    t.Translate({1, 1, 0});
    t.SetPositionAndRotation({0, 0, 0}, quat(1, 0, 0, 0));
    // Five calls, five bumps: SetPositionAndRotation writes two values but counts as one change.
    EXPECT_EQ(t.version(), v + 5);
}

TEST(RandomTest, RangesStayInsideTheirBounds) {
    Random r(42);
    std::set<int> seen;
    for (int i = 0; i < 10000; ++i) {
        // The integer range leaves out its upper bound: -3 to 3 is seven values, the count checked
        // after the loop. The float ranges below may return theirs.
        int v = r.Range(-3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LT(v, 4);
        seen.insert(v);
        float f = r.Range(2.0f, 2.5f);
        ASSERT_GE(f, 2.0f);
        ASSERT_LE(f, 2.5f);
        // Bounds given in reverse must still yield a value between them.
        float g = r.Range(1.0f, -1.0f);
        ASSERT_GE(g, -1.0f);
        ASSERT_LE(g, 1.0f);
        vec2 d = r.InsideUnitCircle();
        ASSERT_LE(d.x * d.x + d.y * d.y, 1.0f);
        float u = r.Value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    EXPECT_EQ(seen.size(), 7u) << "every integer of [a, b) comes up";
    // An empty or reversed integer range has nothing to choose from and gives back its first
    // argument.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 1), 5);
    // The span is 2^32 - 1, which does not fit in an int, so taking the difference of the bounds
    // in int arithmetic would overflow.
    int big = r.Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EXPECT_LT(big, std::numeric_limits<int>::max());
}

TEST(RandomTest, TheDiscIsCoveredEvenly) {
    Random r(7);
    int inner = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        vec2 d = r.InsideUnitCircle();
        inner += glm::length(d) < std::sqrt(0.5f);  // half the area
    }
    // Drawing the radius itself evenly would put about 71% of the points inside and fail. With
    // 20000 points the chance spread is about 0.0035, so 0.02 leaves ample room.
    EXPECT_NEAR(static_cast<double>(inner) / n, 0.5, 0.02);
}

TEST(RandomTest, ASeedGivesTheSameSequenceAndAnotherSeedAnother) {
    Random a(123), b(123), c(124);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        uint64_t x = a.NextBits();
        EXPECT_EQ(x, b.NextBits());
        // One difference in a hundred draws is enough, since two sequences may agree on a single
        // draw by chance.
        differs |= x != c.NextBits();
    }
    EXPECT_TRUE(differs);
    a.Seed(9);
    b.Seed(9);
    EXPECT_EQ(a.Range(0, 1000), b.Range(0, 1000));
    EXPECT_EQ(a.Range(0.0f, 1.0f), b.Range(0.0f, 1.0f));
}

TEST(RandomTest, TheEngineSeedsTheGlobalGenerator) {
    EngineOptions o;
    o.seed = 77;
    int first;
    {
        // The scope ends the first engine before the second is made, so the second has to seed the
        // global generator again for its first draw to match.
        Engine e(o);
        first = Random::Global().Range(0, 1 << 30);
    }
    Engine e(o);
    EXPECT_EQ(Random::Global().Range(0, 1 << 30), first);
}

}  // namespace
}  // namespace gw::test
