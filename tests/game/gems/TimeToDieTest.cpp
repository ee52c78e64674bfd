/*
 * Checks the timed removal of an object in steps of a sixtieth of a second: at exactly the limit
 * it is still there, and one step later it is destroyed or, in testing mode, only switched off.
 */
#include <gtest/gtest.h>

#include "game/gems/TimeToDie.h"
#include "tests/support/EngineFixture.h"

namespace {

class TimeToDieTest : public gw::test::EngineFixture {};

TEST_F(TimeToDieTest, RemovesItsObjectInTheFirstFrameAfterTheTime) {
    auto& o = scene().CreateObject("Pattern");
    o.AddComponent<TimeToDie>();  // 2 s
    gw::Ref<gw::GameObject> ref = &o;
    Step(120);  // t = 2.0: not yet past
    EXPECT_TRUE(ref);
    Step(1);
    EXPECT_FALSE(ref);
}

TEST_F(TimeToDieTest, TestingModeDeactivatesAndReArms) {
    auto& o = scene().CreateObject("Pattern");
    auto& t = o.AddComponent<TimeToDie>();
    t.testing = true;
    t.timeBeforeDeath = 0.5f;
    Step(31);
    EXPECT_FALSE(o.activeSelf());
    Step(100);
    o.SetActive(true);
    // Activation starts the time from zero, so 30 steps reach 0.5 s again.
    Step(30);
    EXPECT_TRUE(o.activeSelf());
    Step(1);
    EXPECT_FALSE(o.activeSelf());
}

}  // namespace
