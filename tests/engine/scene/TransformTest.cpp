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

    // What the long way leaves as the local position, from local z `z`.
    vec3 TheLongWay(vec2 xy, float z) {
        Transform& t = child.transform();
        t.SetLocalPosition({5, 5, z});
        t.SetPosition(vec3(xy, t.positionNow().z));
        return t.localPosition();
    }
    vec3 TheShortWay(vec2 xy, float z) {
        Transform& t = child.transform();
        t.SetLocalPosition({5, 5, z});
        t.SetPositionKeepingZ(xy);
        return t.localPosition();
    }
};

TEST_F(UnderARoot, MovingInThePlaneGivesSetPositionsNumbersBitForBit) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-60.0f, 60.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float special[] = {0.0f, -0.0f, 1e-38f, -1e-38f, 1e-45f, 3.0f, -3.0f, inf, -inf};
    auto check = [&](vec2 xy, float z) {
        const vec3 longWay = TheLongWay(xy, z), shortWay = TheShortWay(xy, z);
        // NaN is NaN whatever its bits; everything else bit for bit.
        if (std::isnan(longWay.x) || std::isnan(longWay.y) || std::isnan(longWay.z)) return;
        ASSERT_TRUE(SameBits(longWay, shortWay)) << xy.x << " " << xy.y << " " << z;
    };
    for (int i = 0; i < 20000; ++i) {
        vec2 xy(any(rng), any(rng));
        float z = any(rng);
        // Every coordinate now and then one of the awkward values, z most often.
        if (i % 3 == 0) xy.x = special[static_cast<size_t>(i / 3) % std::size(special)];
        if (i % 5 == 0) xy.y = special[static_cast<size_t>(i / 5) % std::size(special)];
        if (i % 2 == 0) z = special[static_cast<size_t>(i / 2) % std::size(special)];
        check(xy, z);
    }
    // And under roots that are not exactly fresh, where the long way is the only way.
    for (auto change : {+[](Transform& t) {
                            t.SetLocalPosition({0, 1e-7f, 0});
                        },
                        +[](Transform& t) { t.SetLocalRotation(quat(1, 0, 0, 1e-4f)); },
                        +[](Transform& t) {
                            t.SetLocalScale({1, 1, 2});
                        },
                        +[](Transform& t) {
                            t.SetLocalPosition({-0.0f, 0, 0});
                        }}) {
        root.transform().CopyLocalPose(scene.CreateObject("Fresh").transform());
        change(root.transform());
        for (float z : {0.0f, -0.0f, 2.5f}) check({1.5f, -2.25f}, z);
    }
    // And with no parent at all.
    child.SetParent(nullptr, false);
    for (float z : {0.0f, -0.0f, 2.5f}) check({0.0f, -2.25f}, z);
}

}  // namespace
}  // namespace gw::test
