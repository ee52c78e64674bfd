// Where the bullets of an arc lie: evenly from the first angle to the last, turning with the
// owner; an arc of one in the middle; placed bullets facing the centre.
#include <gtest/gtest.h>

#include <string>

#include "game/arcs/ArcGeometry.h"
#include "tests/game/arcs/ArcFixture.h"
#include "tests/support/CaseName.h"

namespace {

struct ArcCase {
    const char* name;
    float start, final, spin;
    int n;
    std::vector<float> headings;  // expected screen heading of each bullet from the centre
};
void PrintTo(const ArcCase& c, std::ostream* os) { *os << c.name; }

class ArcPositions : public ::testing::TestWithParam<ArcCase> {};

TEST_P(ArcPositions, LieAtTheirHeadingsAtTheRadius) {
    const ArcCase& c = GetParam();
    ArcGeometry arc{c.start, c.final, c.spin};
    const gw::vec3 centre{2, -1, 0.5f};
    ASSERT_EQ(static_cast<int>(c.headings.size()), c.n);
    for (int i = 0; i < c.n; ++i) {
        gw::vec3 p = arc.Position(centre, 4, i, c.n);
        EXPECT_NEAR(glm::length(gw::vec2(p - centre)), 4.0f, 1e-4f) << "bullet " << i;
        EXPECT_FLOAT_EQ(p.z, centre.z);
        float h = arcs_test::HeadingOf(centre, p);
        EXPECT_NEAR(gw::DeltaAngle(h, c.headings[static_cast<size_t>(i)]), 0.0f, 1e-3f) << "bullet " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ArcPositions,
                         ::testing::Values(
                             // Down-right, straight down, down-left.
                             ArcCase{"ThreeWithTheDefaults", 120, 240, 0, 3, {120, 180, 240}},
                             ArcCase{"TwoAtBothEnds", 120, 240, 0, 2, {120, 240}},
                             ArcCase{"FiveEvenlySpaced", 120, 240, 0, 5, {120, 150, 180, 210, 240}},
                             // Turned anticlockwise by 90: centred on the right.
                             ArcCase{"TurnedNinetyFacesRight", 120, 240, 90, 3, {30, 90, 150}},
                             ArcCase{"TurnedTwoSeventyFacesLeft", 120, 240, 270, 3, {210, 270, 330}},
                             ArcCase{"BackwardsSpanRunsAnticlockwise", 240, 120, 0, 3, {240, 180, 120}},
                             // The span divides by n - 1: a single bullet takes the middle of the arc.
                             ArcCase{"OneBulletTakesTheMiddle", 120, 240, 0, 1, {180}},
                             ArcCase{"OneBulletTurnsWithTheOwner", 0, 90, 45, 1, {0}}),
                         gw::test::ByName{});

TEST(ArcGeometry, OneBulletIsNeverUndefined) {
    ArcGeometry arc;
    gw::vec3 p = arc.Position({0, 0, 0}, 5, 0, 1);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(ArcGeometry, PlacedBulletsFaceTheCentre) {
    const gw::vec3 centre{1, 1, 0};
    ArcGeometry arc;
    for (int i = 0; i < 5; ++i) {
        gw::vec3 p = arc.Position(centre, 3, i, 5);
        gw::vec3 up = ArcGeometry::FacingCenter(p, centre) * gw::vec3(0, 1, 0);
        gw::vec3 want = glm::normalize(centre - p);
        EXPECT_NEAR(up.x, want.x, 1e-5f);
        EXPECT_NEAR(up.y, want.y, 1e-5f);
        EXPECT_NEAR(up.z, 0.0f, 1e-6f) << "turned in the screen plane only";
    }
    // Straight below the centre: a half turn, still in the plane.
    gw::vec3 up = ArcGeometry::FacingCenter({0, 0, 0}, {0, -2, 0}) * gw::vec3(0, 1, 0);
    EXPECT_NEAR(up.y, -1.0f, 1e-6f);
    // On the centre itself there is nothing to face.
    gw::quat q = ArcGeometry::FacingCenter(centre, centre);
    EXPECT_EQ(q, gw::quat(1, 0, 0, 0));
}

TEST(ArcGeometry, SpinIsTheEulerZFromZeroTo360) {
    EXPECT_NEAR(ArcGeometry::SpinOf(gw::RotationZ(90)), 90.0f, 1e-4f);
    EXPECT_NEAR(ArcGeometry::SpinOf(gw::RotationZ(-90)), 270.0f, 1e-4f);
    EXPECT_NEAR(ArcGeometry::SpinOf(gw::quat(1, 0, 0, 0)), 0.0f, 1e-6f);
}

}  // namespace
