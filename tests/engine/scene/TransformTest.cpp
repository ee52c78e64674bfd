// Transform shortcuts that must give the very numbers of the long way round: a child of an unmoved
// root placed without the arithmetic through the root.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

namespace gw::test {
namespace {

bool SameBits(vec3 a, vec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class UnderARoot : public ::testing::Test {
protected:
    Scene scene{"Transforms"};
    GameObject& root = scene.CreateObject("Pool");
    GameObject& child = scene.CreateObject("Bullet");
    void SetUp() override { child.SetParent(&root, false); }

    // What SetPosition(world) leaves as the local position.
    vec3 TheLongWay(vec3 world) {
        child.transform().SetPosition(world);
        return child.transform().localPosition();
    }
};

TEST_F(UnderARoot, TheShortcutGivesSetPositionsNumbersBitForBit) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-60.0f, 60.0f);
    const float special[] = {0.0f, -0.0f, 1e-38f, -1e-38f, 1e-45f, 3.0f, -3.0f};
    int shortcuts = 0;
    for (int i = 0; i < 20000; ++i) {
        vec3 w(any(rng), any(rng), any(rng));
        // Every coordinate now and then one of the awkward values, z most often a zero.
        if (i % 3 == 0) w.x = special[static_cast<size_t>(i / 3) % std::size(special)];
        if (i % 5 == 0) w.y = special[static_cast<size_t>(i / 5) % std::size(special)];
        if (i % 2 == 0) w.z = special[static_cast<size_t>(i / 2) % std::size(special)];
        vec3 quick;
        if (!child.transform().LocalUnderIdentityRoot(w, quick)) continue;
        ++shortcuts;
        ASSERT_TRUE(SameBits(quick, TheLongWay(w))) << w.x << " " << w.y << " " << w.z;
    }
    EXPECT_GT(shortcuts, 10000);
}

TEST_F(UnderARoot, NoShortcutWhereTheNumbersCouldDiffer) {
    vec3 out;
    const float inf = std::numeric_limits<float>::infinity();
    for (vec3 w : {vec3(0.0f, 2, 0), vec3(1, -0.0f, 0), vec3(1, 2, -0.0f), vec3(inf, 2, 0), vec3(1, NAN, 0)})
        EXPECT_FALSE(child.transform().LocalUnderIdentityRoot(w, out)) << w.x << " " << w.y << " " << w.z;
    // A root that is not exactly fresh: moved, turned, scaled, or at a negative zero.
    for (auto change : {+[](Transform& t) { t.SetLocalPosition({0, 1e-7f, 0}); },
                        +[](Transform& t) { t.SetLocalRotation(quat(1, 0, 0, 1e-4f)); },
                        +[](Transform& t) { t.SetLocalScale({1, 1, 2}); },
                        +[](Transform& t) { t.SetLocalPosition({-0.0f, 0, 0}); }}) {
        root.transform().CopyLocalPose(scene.CreateObject("Fresh").transform());
        change(root.transform());
        EXPECT_FALSE(child.transform().LocalUnderIdentityRoot({1, 2, 0}, out));
    }
    // Under a parent that is not a root.
    root.transform().CopyLocalPose(scene.CreateObject("Fresh").transform());
    GameObject& top = scene.CreateObject("Top");
    root.SetParent(&top, false);
    EXPECT_FALSE(child.transform().LocalUnderIdentityRoot({1, 2, 0}, out));
}

}  // namespace
}  // namespace gw::test
