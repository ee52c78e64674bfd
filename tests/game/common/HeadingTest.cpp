// The kept-angle slerp the bullets turn with must give glm::slerp's very rotations, bit for bit,
// or a turn over a duration would drift from what it did before.
#include <gtest/gtest.h>

#include <cstring>

#include "game/common/Heading.h"

namespace {

bool SameBits(const gw::quat& a, const gw::quat& b) {
    const float fa[4] = {a.w, a.x, a.y, a.z}, fb[4] = {b.w, b.x, b.y, b.z};
    return std::memcmp(fa, fb, sizeof fa) == 0;
}

TEST(HeadingSlerp, MatchesGlmBitForBit) {
    struct Case {
        float fromHeading, toHeading;
    };
    // Small and large turns, the long way round (negated target), and a pair so close that
    // glm falls back to a linear mix.
    const Case cases[] = {{0, 90}, {180, 270}, {10, 350}, {0, 179.5f}, {0, 181}, {45, 45.0001f}, {300, 20}, {90, -90}};
    for (const Case& c : cases) {
        gw::quat from = Heading::Absolute(c.fromHeading), to = Heading::Absolute(c.toHeading);
        Heading::Slerp s(from, to);
        for (int k = 0; k <= 100; ++k) {
            float a = static_cast<float>(k) / 100.0f;
            EXPECT_TRUE(SameBits(s(a), glm::slerp(from, to, a)))
                << c.fromHeading << " -> " << c.toHeading << " at " << a;
        }
    }
}

}  // namespace
