// The screen box: four walls around the view, a segment test for points beyond them and the safe
// point inside toward a given one.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/EngineComponents.h"
#include "engine/physics/BoxCollider2D.h"
#include "game/GameComponents.h"
#include "game/course/CamColliders.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace {

// The same layer as `SetLayer(10)` in `Wall`. The two must change together, or the box's queries
// no longer meet its walls.
constexpr uint32_t kWallMask = 1u << 10;

// The box of the Main scene: inner faces on the view's edges (5.4 x 9.6 half extents).
class ScreenBox : public gw::test::EngineFixture {
protected:
    ScreenBox() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        box = &MakeBox("Walls", {0, 0});
        Step();
    }
    CamColliders& MakeBox(const std::string& name, gw::vec2 centre) {
        gw::GameObject& o = scene().CreateObject(name);
        // Kept inactive until the mask and all four walls are assigned, so that nothing run on
        // activation finds them unset.
        o.SetActive(false);
        o.transform().SetPosition({centre, 0});
        auto& c = o.AddComponent<CamColliders>();
        c.collideMask = kWallMask;
        // Each centre lies half a thickness beyond the view's edge: 10.6 - 2 / 2 = 9.6 and 6.4 - 2
        // / 2 = 5.4. The lengths overlap at the corners, so no diagonal slips out between two
        // walls.
        c.bottom = &Wall(o, "Bottom", {0, -10.6f}, {16, 2});
        c.top = &Wall(o, "Top", {0, 10.6f}, {16, 2});
        c.right = &Wall(o, "Right", {6.4f, 0}, {2, 24});
        c.left = &Wall(o, "Left", {-6.4f, 0}, {2, 24});
        o.SetActive(true);
        return c;
    }
    // `at` is relative to the parent, so a box built around another centre carries its walls with
    // it.
    gw::GameObject& Wall(gw::GameObject& parent, const char* name, gw::vec2 at, gw::vec2 size) {
        gw::GameObject& w = scene().CreateObject(name, &parent);
        w.SetTag("Wall");
        w.SetLayer(10);
        w.transform().SetLocalPosition({at, 0});
        w.AddComponent<gw::BoxCollider2D>().size = size;
        return w;
    }
    CamColliders* box = nullptr;
};

struct PointCase {
    const char* name;
    gw::vec3 pos;
    bool outside;
};
// GoogleTest finds this overload by argument type and prints the case's name in place of its raw
// bytes.
void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name; }

class OutsideBox : public ScreenBox, public ::testing::WithParamInterface<PointCase> {};

TEST_P(OutsideBox, IsTrueOnlyBeyondAWall) { EXPECT_EQ(box->isOutSideBox(GetParam().pos), GetParam().outside); }

INSTANTIATE_TEST_SUITE_P(
    Table, OutsideBox,
    ::testing::Values(PointCase{"Centre", {0, 0, 0}, false}, PointCase{"InsideNearTheTop", {2, 9, 0}, false},
                      PointCase{"InsideNearALeftCorner", {-5.3f, -9.5f, 0}, false},
                      PointCase{"DepthDoesNotCount", {1, 1, -10}, false}, PointCase{"BeyondTheRight", {6, 0, 0}, true},
                      PointCase{"BeyondTheTop", {0, 12, 0}, true}, PointCase{"BeyondTheBottomLeft", {-8, -15, 0}, true},
                      PointCase{"FarAway", {300, 0, 0}, true}),
    gw::test::ByName{});

struct InsideCase {
    const char* name;
    gw::vec3 toward;
    gw::vec3 point;
};
void PrintTo(const InsideCase& c, std::ostream* os) { *os << c.name; }

class PointInBox : public ScreenBox, public ::testing::WithParamInterface<InsideCase> {};

// Only the direction of `toward` matters: (-1, 0) is well inside, yet gives 5.4 - 3 = 2.4 to the
// left. The three units run back along the ray, not square to the wall, so the diagonal loses 3 *
// 0.7071 = 2.12 on each axis.
TEST_P(PointInBox, LiesThreeUnitsInsideTheWallTowardThePoint) {
    gw::vec3 p = box->FindPointInBox(GetParam().toward);
    EXPECT_NEAR(p.x, GetParam().point.x, 1e-3f);
    EXPECT_NEAR(p.y, GetParam().point.y, 1e-3f);
    EXPECT_NEAR(p.z, GetParam().point.z, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PointInBox,
    ::testing::Values(InsideCase{"Right", {20, 0, 0}, {2.4f, 0, 0}}, InsideCase{"Left", {-1, 0, 0}, {-2.4f, 0, 0}},
                      InsideCase{"Up", {0, 50, 0}, {0, 6.6f, 0}}, InsideCase{"Down", {0, -3, 0}, {0, -6.6f, 0}},
                      // Along the diagonal the right wall comes first.
                      InsideCase{"Diagonal", {1, 1, 0}, {5.4f - 3 * 0.70710678f, 5.4f - 3 * 0.70710678f, 0}},
                      // The centre itself gives no direction.
                      InsideCase{"TheCentre", {0, 0, 0}, {0, 0, 0}}),
    gw::test::ByName{});

// The top wall's inner face moves to 149. A miss returns zero, the same answer as for the centre
// itself.
TEST_F(ScreenBox, AWallBeyondAHundredUnitsIsNotFound) {
    box->top->transform().SetLocalPosition({0, 150, 0});
    Step();
    EXPECT_EQ(box->FindPointInBox({0, 1, 0}), gw::vec3(0, 0, 0));
    EXPECT_NE(box->FindPointInBox({1, 0, 0}), gw::vec3(0, 0, 0)) << "the other walls still are";
}

// With bit 9 the walls on layer 10 are ignored, so the point that counts as outside in the table
// above no longer does.
TEST_F(ScreenBox, OnlyTheWallsLayersCount) {
    box->collideMask = 1u << 9;
    EXPECT_FALSE(box->isOutSideBox({6, 0, 0}));
    EXPECT_EQ(box->FindPointInBox({6, 0, 0}), gw::vec3(0, 0, 0));
}

// The registration is static, shared by all boxes. When the newer box goes, it is left empty and
// does not fall back to the older one, though that still lives.
TEST_F(ScreenBox, TheLastBoxCreatedIsTheRegisteredOneUntilItGoes) {
    EXPECT_EQ(CamColliders::instance.Get(), box);
    CamColliders& other = MakeBox("Other", {100, 0});
    Step();
    EXPECT_EQ(CamColliders::instance.Get(), &other);
    EXPECT_EQ(CamColliders::tform.Get(), &other.gameObject());
    // Both measure from the registered centre.
    EXPECT_FALSE(box->isOutSideBox({101, 0, 0}));
    scene().Destroy(&other.gameObject());
    Step();
    EXPECT_EQ(CamColliders::instance.Get(), nullptr);
    // Measured from the old centre at x = 100, the segment to x = 1 would cross this box's right
    // wall and give true.
    EXPECT_FALSE(box->isOutSideBox({1, 0, 0})) << "without a registered box, its own centre";
}

}  // namespace
