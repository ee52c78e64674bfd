// The engine demo scene: bodies fall through a trigger onto a floor, a button spins the critter,
// and every piece of the platform is exercised together.
#include <gtest/gtest.h>

#include "apps/gemwake/demo/DemoComponents.h"
#include "apps/gemwake/demo/TriggerChime.h"
#include "engine/anim/Animator.h"
#include "engine/app/EngineComponents.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/Methods.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "tests/support/EngineFixture.h"

namespace {

class DemoSceneTest : public gw::test::EngineFixture {
protected:
    // gtest builds a new fixture per test, so both tests start from a freshly loaded Demo scene,
    // and the two registrations run again when the tests share a process. They come before the
    // load so the component types are known when the scene is read.
    DemoSceneTest() {
        gw::RegisterEngineComponents();
        demo::RegisterDemoComponents();
        engine.LoadSceneNow("Demo");
    }
};

TEST_F(DemoSceneTest, BodiesFallThroughTheBellOnceEachAndComeToRestOnTheFloor) {
    Step(240);
    auto* chime = scene().Find("Bell")->GetComponent<demo::TriggerChime>();
    EXPECT_EQ(chime->count, 2);
    EXPECT_NEAR(scene().Find("Ball")->transform().position().y, -7 + 0.3 + 0.3, 0.05);
    size_t chimes = 0;
    // Each comparison adds 0 or 1. The bell's sounds are counted in the audio system, apart from
    // the chime's own counter, so a count without a sound would show.
    for (auto& p : engine.audio().playbacks()) chimes += p.source == "Bell";
    EXPECT_EQ(chimes, 2u);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(DemoSceneTest, TheButtonSpinsTheCritterAndItSettlesBack) {
    Step(10);
    ASSERT_TRUE(scene().Find("Canvas/Spin")->GetComponent<gw::Button>()->Click());
    auto* anim = scene().Find("Critter")->GetComponent<gw::Animator>();
    Step(1);
    EXPECT_EQ(anim->GetCurrentState(), "Spin");
    // With the step before it, the spin has 71 steps after the click to finish and return to Idle.
    Step(70);
    EXPECT_EQ(anim->GetCurrentState(), "Idle");
    std::string error;
    EXPECT_TRUE(engine.renderer().Screenshot(::testing::TempDir() + "demo.png", error)) << error;
    EXPECT_EQ(Errors(), 0);
}

}  // namespace
