// Camera maths: screen <-> world mapping and the view-volume test.
#include <gtest/gtest.h>

#include "engine/render/Camera.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// Checks a camera's mapping between screen and world, its visible volume, and how the main camera
// is picked. MakeCamera puts a tagged object with a camera into the fixture's scene, and the tests
// compare against positions worked out by hand. Screen coordinates run over 1080 x 1920 with the
// origin at the bottom left, and their z is the distance in front of the camera. Tests that change
// the camera afterwards expect the next query to reflect it.
class CameraTest : public test::EngineFixture {
protected:
    // The default size 9.6 is half the view's height. Half the width follows from the 1080:1920
    // shape: 9.6 * 1080 / 1920 = 5.4.
    Camera& MakeCamera(vec3 pos, float size = 9.6f, const char* tag = "MainCamera") {
        auto& o = scene().CreateObject("Camera");
        o.SetTag(tag);
        o.transform().SetPosition(pos);
        auto& c = o.AddComponent<Camera>();
        c.orthographicSize = size;
        return c;
    }
};

void ExpectNear(vec3 a, vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(CameraTest, ScreenCentreAndCornersMapToTheViewAroundTheCamera) {
    Camera& cam = MakeCamera({3, -7, -10});
    ExpectNear(cam.ScreenToWorld({540, 960, 10}), {3, -7, 0});
    ExpectNear(cam.ScreenToWorld({0, 0, 10}), {3 - 5.4f, -7 - 9.6f, 0});
    ExpectNear(cam.ScreenToWorld({1080, 1920, 10}), {3 + 5.4f, -7 + 9.6f, 0});
    // Depth 4 from a camera at z = -10 lands at z = -6; x and y do not depend on depth in an
    // orthographic view.
    ExpectNear(cam.ScreenToWorld({1080, 0, 4}), {3 + 5.4f, -7 - 9.6f, -6});
    // Orthographic size halves the view.
    cam.orthographicSize = 4.8f;
    ExpectNear(cam.ScreenToWorld({0, 1920, 10}), {3 - 2.7f, -7 + 4.8f, 0});
}

TEST_F(CameraTest, WorldToScreenInvertsScreenToWorldEvenWhenRotated) {
    Camera& cam = MakeCamera({1, 2, -10});
    cam.transform().SetLocalEulerAngles({0, 0, 30});
    // The last point lies outside the screen on both axes, so neither direction may clamp.
    const vec3 points[] = {{0, 0, 5}, {540, 960, 1}, {17, 1900, 30}, {-200, 2500, 0.5f}};
    // The tolerance is in pixels here: at 100 pixels per unit (960 / 9.6), 0.01 pixel is 0.0001
    // unit.
    for (vec3 p : points) ExpectNear(cam.WorldToScreen(cam.ScreenToWorld(p)), p, 1e-2f);
    // Rotated 30 degrees about z: the screen's right edge is no longer along world x.
    vec3 right = cam.ScreenToWorld({1080, 960, 10}) - cam.ScreenToWorld({540, 960, 10});
    EXPECT_NEAR(right.x, 5.4f * std::cos(30 * kDeg2Rad), 1e-4f);
    EXPECT_NEAR(right.y, 5.4f * std::sin(30 * kDeg2Rad), 1e-4f);
}

struct ViewCase {
    const char* name;
    Bounds bounds;
    bool visible;
};

TEST_F(CameraTest, ViewTestSeesBoundsPartlyInsideAndNotWhollyOutside) {
    // Camera at (0, 0, -10) sees x in [-5.4, 5.4], y in [-9.6, 9.6], z in [-9.7, 990].
    Camera& cam = MakeCamera({0, 0, -10});
    // Bounds takes a centre and half-extents. "Straddles the right edge" spans x 4.9 to 6.9 and
    // crosses 5.4, while "wholly right" starts at 5.5. Touching counts as visible: 10.6 - 1 = 9.6.
    const ViewCase cases[] = {
        {"inside", Bounds({0, 0, 0}, {1, 1, 0}), true},
        {"covers the whole view", Bounds({0, 0, 0}, {100, 100, 100}), true},
        {"straddles the right edge", Bounds({5.9f, 0, 0}, {1, 1, 0}), true},
        {"straddles the bottom-left corner", Bounds({-5.8f, -10, 0}, {0.5f, 0.5f, 0}), true},
        {"touches the top edge", Bounds({0, 10.6f, 0}, {1, 1, 0}), true},
        {"straddles the near plane", Bounds({0, 0, -9.8f}, {0, 0, 0.2f}), true},
        {"flat sprite far away but in range", Bounds({0, 0, 900}, {1, 1, 0}), true},
        {"wholly right", Bounds({6.5f, 0, 0}, {1, 1, 0}), false},
        {"wholly left", Bounds({-6.5f, 0, 0}, {1, 1, 0}), false},
        {"wholly above", Bounds({0, 11, 0}, {1, 1, 0}), false},
        {"wholly below", Bounds({0, -10.7f, 0}, {1, 1, 0}), false},
        {"behind the camera", Bounds({0, 0, -20}, {1, 1, 1}), false},
        {"between camera and near plane", Bounds({0, 0, -9.9f}, {1, 1, 0.05f}), false},
        {"beyond the far plane", Bounds({0, 0, 1200}, {1, 1, 1}), false},
        {"outside a corner diagonally", Bounds({7, 11, 0}, {1, 1, 0}), false},
    };
    std::array<Plane, 6> planes;
    cam.CalculateFrustumPlanes(planes);
    for (const ViewCase& c : cases) {
        EXPECT_EQ(Camera::TestPlanesAABB(planes, c.bounds), c.visible) << c.name;
        EXPECT_EQ(cam.IsVisible(c.bounds), c.visible) << c.name;
    }
    // The view follows the camera.
    cam.transform().SetPosition({20, 0, -10});
    // The view now spans x 14.6 to 25.4, so the box at the origin has dropped out.
    EXPECT_FALSE(cam.IsVisible(Bounds({0, 0, 0}, {1, 1, 0})));
    EXPECT_TRUE(cam.IsVisible(Bounds({20, 0, 0}, {1, 1, 0})));
}

TEST_F(CameraTest, MainIsTheTaggedActiveCameraElseTheFirst) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera& other = MakeCamera({0, 0, -10}, 9.6f, "Untagged");
    // With no camera tagged MainCamera, the first one serves.
    EXPECT_EQ(Camera::main(), &other);
    Camera& tagged = MakeCamera({0, 0, -10});
    EXPECT_EQ(Camera::main(), &tagged);
    tagged.gameObject().SetActive(false);
    EXPECT_EQ(Camera::main(), &other);
    tagged.gameObject().SetActive(true);
    tagged.SetEnabled(false);
    EXPECT_EQ(Camera::main(), &other);
    // Enabled again first, so that the fallback below is due to the destruction and not to the
    // disabled state.
    tagged.SetEnabled(true);
    scene().DestroyImmediate(&tagged);
    EXPECT_EQ(Camera::main(), &other);
    engine.ResetScene();
    EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
}  // namespace gw
