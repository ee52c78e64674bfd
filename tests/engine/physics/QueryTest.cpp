// Line casts, ray casts and point queries with layer masks.
#include "tests/engine/physics/PhysicsTestSupport.h"

namespace gw::test {
namespace {

// None of these tests runs a frame. Colliders that were just created or moved must therefore be
// visible to the very next query.
class QueryTest : public PhysicsTest {
public:
    // Two walls across the x axis: a near one on layer 8 at x = 2, a far one on layer 10 at x = 5.
    QueryTest() {
        // With a size of 1 by 4 the near wall covers x from 1.5 to 2.5 and the far one 4.5 to 5.5,
        // both for y from -2 to 2. The distances expected below follow from these faces.
        GameObject& n = Object("near", {2, 0});
        n.SetLayer(8);
        nearWall = &Box(n, {1, 4});
        GameObject& f = Object("far", {5, 0});
        f.SetLayer(10);
        farWall = &Box(f, {1, 4});
    }
    Collider* nearWall = nullptr;
    Collider* farWall = nullptr;
};

TEST_F(QueryTest, LinecastFindsTheClosestColliderOnTheMaskedLayers) {
    struct Case {
        uint32_t mask;
        // A pointer to member, so the table can name a wall without holding its address; null
        // means that the mask must find nothing.
        Collider* QueryTest::*expected;
        float x;
    };
    const Case cases[] = {
        {kAllLayers, &QueryTest::nearWall, 1.5f},
        {1u << 10, &QueryTest::farWall, 4.5f},
        {1u << 8, &QueryTest::nearWall, 1.5f},
        {1u << 3, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        auto hit = physics().Linecast({0, 0}, {10, 0}, c.mask);
        if (!c.expected) {
            EXPECT_FALSE(hit);
            continue;
        }
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->collider, this->*c.expected);
        EXPECT_NEAR(hit->point.x, c.x, 1e-4f);
        EXPECT_NEAR(hit->normal.x, -1, 1e-5f);
        EXPECT_NEAR(hit->distance, c.x, 1e-4f);
        // Fraction is the distance over the segment's length of 10, so 1.5 gives 0.15.
        EXPECT_NEAR(hit->fraction, c.x / 10, 1e-5f);
    }
    EXPECT_FALSE(physics().Linecast({0, 0}, {1, 0})) << "a segment short of the wall";
    EXPECT_FALSE(physics().Linecast({0, 3}, {10, 3})) << "a segment above the walls";
}

// The start point is the near wall's centre, so no face is crossed there. The hit is reported at
// the start itself, with fraction 0.
TEST_F(QueryTest, ALineStartingInsideAColliderMeetsItAtOnce) {
    auto hit = physics().Linecast({2, 0}, {2, 10});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, nearWall);
    EXPECT_EQ(hit->fraction, 0);
    EXPECT_EQ(hit->point, vec2(2, 0));
    // The mask still applies.
    EXPECT_FALSE(physics().Linecast({2, 0}, {2, 10}, 1u << 10));
}

TEST_F(QueryTest, RaycastGoesAlongADirectionForADistance) {
    // The direction has length 3, yet the distance comes out in world units: from x = 10 to the
    // far wall's right face at 5.5 is 4.5.
    auto hit = physics().Raycast({10, 0}, {-3, 0}, 100, kAllLayers);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, farWall);
    EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);
    // A reach of 4 stops at x = 6, half a unit short of that face.
    EXPECT_FALSE(physics().Raycast({10, 0}, {-1, 0}, 4));
    EXPECT_TRUE(Physics2D::Raycast({10, 0}, {-1, 0}));  // unlimited by default
    EXPECT_FALSE(physics().Raycast({10, 0}, {0, 0}, 100)) << "no direction, no ray";
}

TEST_F(QueryTest, QueriesSeeCollidersMovedThisFrame) {
    nearWall->gameObject().transform().SetPosition({0, 8, 0});
    EXPECT_EQ(physics().OverlapPoint({0, 8}), nearWall);
    // With the near wall lifted to y = 8, its lower edge is at 6 and the line along y = 0 passes
    // on to the far wall.
    auto hit = physics().Linecast({0, 0}, {10, 0});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, farWall);
}

TEST_F(QueryTest, OverlapPointPicksTheTopmostThenTheLatest) {
    GameObject& back = Object("back", {0, -5});
    back.transform().SetPosition({0, -5, 1});
    auto& backCol = Circle(back, 1);
    GameObject& front = Object("front", {0, -5});
    front.transform().SetPosition({0, -5, -1});
    front.SetLayer(8);
    auto& frontCol = Circle(front, 1);
    EXPECT_EQ(physics().OverlapPoint({0, -5}), &frontCol) << "smaller z is nearer the camera";
    EXPECT_EQ(physics().OverlapPoint({0, -5}, 1u << 0), &backCol) << "the mask leaves the front one out";
    EXPECT_EQ(physics().OverlapPoint({0, -7}), nullptr);
    // Equal depth: the one created later wins.
    GameObject& later = Object("later", {0, -5});
    // Same z as the front circle, so only the order of creation can decide.
    later.transform().SetPosition({0, -5, -1});
    auto& laterCol = Box(later, {1, 1});
    EXPECT_EQ(physics().OverlapPoint({0, -5}), &laterCol);
}

TEST_F(QueryTest, TriggersAnswerQueriesUnlessTurnedOff) {
    GameObject& zone = Object("zone", {0, 10});
    auto& z = Box(zone, {2, 2}, true);
    EXPECT_EQ(physics().OverlapPoint({0, 10}), &z);
    // The zone ends at x = 1 and the circle reaches back to 1.5 - 0.6 = 0.9, so they overlap by
    // 0.1.
    EXPECT_EQ(physics().OverlapCircle({1.5f, 10}, 0.6f), &z);
    physics().queriesHitTriggers = false;
    EXPECT_EQ(physics().OverlapPoint({0, 10}), nullptr);
    EXPECT_FALSE(physics().Linecast({-5, 10}, {5, 10}));
    physics().queriesHitTriggers = true;
    EXPECT_TRUE(physics().Linecast({-5, 10}, {5, 10}));
}

TEST_F(QueryTest, OverlapCircleFindsEverythingItTouches) {
    // The centre is midway between the walls, exactly 1 from each facing side: a radius of 1.2
    // touches both and 0.9 touches neither.
    auto all = physics().OverlapCircleAll({3.5f, 0}, 1.2f);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(physics().OverlapCircleAll({3.5f, 0}, 0.9f).size(), 0u);
    EXPECT_EQ(physics().OverlapCircle({3.5f, 0}, 1.2f, 1u << 10), farWall);
}

}  // namespace
}  // namespace gw::test
