// The clock and the frame loop: physics steps per frame under a time scale, game and real time.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

// Checks how frame time is turned into physics steps of 0.02 s. PhysicsCounter notes the time and
// delta seen inside each step, while its endless sequence counts how often a wait for a step is
// resumed. A test sets the time scale, runs frames of a chosen length through the fixture's Step,
// and compares the counter with Time and the clock.
class PhysicsCounter : public Component {
public:
    int steps = 0, waits = 0;
    std::vector<double> stepTimes;
    std::vector<float> stepDeltas;
    void OnPhysicsStep() override {
        ++steps;
        stepTimes.push_back(Time::time());
        stepDeltas.push_back(Time::deltaTime());
    }
    // The count goes up after the wait, so it holds completed waits and not ones merely entered.
    Sequence EveryStep() {
        for (;;) {
            co_await NextPhysicsStep{};
            ++waits;
        }
    }
};

// The expected steps are the whole number of 0.02 s periods in the scaled time: 60 frames of 1/60
// s at scale 0.2 make 0.2 s, which is 10 steps.
struct StepCase {
    float timeScale;
    int frames;
    double dt;
    int steps;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << "time scale " << c.timeScale << ", " << c.frames << " frames of " << c.dt << " s: " << c.steps << " steps";
}

class ClockTest : public EngineFixture {};

class PhysicsStepsPerFrame : public EngineFixture, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PhysicsStepsPerFrame, FollowScaledTimeInFixedSteps) {
    const StepCase& c = GetParam();
    auto& counter = scene().CreateObject("C").AddComponent<PhysicsCounter>();
    counter.StartSequence(counter.EveryStep());
    Time::SetTimeScale(c.timeScale);
    Step(c.frames, c.dt);
    EXPECT_EQ(counter.steps, c.steps);
    EXPECT_EQ(counter.waits, c.steps) << "one resume per step for a NextPhysicsStep loop";
    EXPECT_EQ(clock().physicsStepCount(), static_cast<uint64_t>(c.steps));
    // Inside a step the delta is the fixed step whatever the time scale; the scale changes how
    // many steps run, not their length.
    for (float d : counter.stepDeltas) EXPECT_FLOAT_EQ(d, 0.02f);
    for (size_t i = 0; i < counter.stepTimes.size(); ++i)
        EXPECT_NEAR(counter.stepTimes[i], 0.02 * static_cast<double>(i + 1), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, PhysicsStepsPerFrame,
                         ::testing::Values(StepCase{1.0f, 60, 1.0 / 60, 50}, StepCase{0.2f, 60, 1.0 / 60, 10},
                                           StepCase{2.0f, 60, 1.0 / 60, 100}, StepCase{0.0f, 60, 1.0 / 60, 0},
                                           StepCase{1.0f, 50, 0.02, 50}, StepCase{1.0f, 1, 0.01, 0},
                                           // A long frame is capped at 1/3 s: 16 steps, not 50.
                                           StepCase{1.0f, 1, 1.0, 16}),
                         [](const ::testing::TestParamInfo<StepCase>& i) {
                             const StepCase& c = i.param;
                             return "Scale" + NumberName(c.timeScale) + "_" + NumberName(c.frames) +
                                    (c.frames == 1 ? "FrameAt" : "FramesAt") + NumberName(std::lround(1.0 / c.dt)) +
                                    "Hz_" + NumberName(c.steps) + "Steps";
                         });

TEST_F(ClockTest, GameTimeRealTimeAndDeltaUnderATimeScale) {
    Time::SetTimeScale(0.2f);
    Step(60);
    EXPECT_NEAR(Time::time(), 0.2, 1e-6);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0, 1e-9);
    EXPECT_NEAR(Time::deltaTime(), 0.2 / 60, 1e-7);
    EXPECT_EQ(Time::frameCount(), 60u);
    Time::SetTimeScale(-1);
    EXPECT_EQ(Time::timeScale(), 0.0f) << "a negative scale is clamped";
}

// The cap applies to real time as well, so both times read a third of a second after a frame of 5
// s.
TEST_F(ClockTest, DeltaIsCappedAtAThirdOfASecond) {
    Step(1, 5.0);
    EXPECT_NEAR(Time::time(), 1.0 / 3.0, 1e-9);
    EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0 / 3.0, 1e-9);
}

// A paused game stepped by hand: each added step is exactly one physics step in the next frame,
// however long that frame is, and nothing moves between steps.
TEST_F(ClockTest, AddedGameTimeStepsAPausedGameByExactlyOnePhysicsStep) {
    auto& counter = scene().CreateObject("C").AddComponent<PhysicsCounter>();
    Time::SetTimeScale(0);
    Step(10);
    EXPECT_EQ(counter.steps, 0);
    // Two frame lengths are shorter than a step and one would hold five. All must give one step,
    // because at scale 0 only the added time counts.
    for (double dt : {1.0 / 60, 1.0 / 144, 0.1}) {
        const int before = counter.steps;
        const double t = Time::time();
        engine.clock().AddGameTime(Clock::kPhysicsStep);
        Step(1, dt);
        EXPECT_EQ(counter.steps, before + 1) << "frame of " << dt;
        EXPECT_NEAR(Time::time() - t, Clock::kPhysicsStep, 1e-12);
        Step(5, dt);
        EXPECT_EQ(counter.steps, before + 1) << "still paused after the step";
    }
    engine.clock().AddGameTime(-1);
    Step(1);
    EXPECT_EQ(Time::deltaTime(), 0.0f) << "negative time is refused";
}

TEST_F(ClockTest, ANextPhysicsStepWaitEnteredInAStepResumesInTheNextStep) {
    auto& counter = scene().CreateObject("C").AddComponent<PhysicsCounter>();
    counter.StartSequence(counter.EveryStep());
    // A wait entered during one step is resumed by the next one even within the same frame;
    // resuming once per frame would give 1 here and not 5. The two frames of 0.01 s that follow
    // add up to the sixth step.
    Step(1, 0.1);  // five steps in one frame
    EXPECT_EQ(counter.steps, 5);
    EXPECT_EQ(counter.waits, 5);
    Step(1, 0.01);  // no step this frame: the wait carries over
    EXPECT_EQ(counter.waits, 5);
    Step(1, 0.01);
    EXPECT_EQ(counter.waits, 6);
}

TEST_F(ClockTest, TimeInsideAPhysicsStepIsTheStepsTimeAndTheFramesTimeAfter) {
    auto& counter = scene().CreateObject("C").AddComponent<PhysicsCounter>();
    double frameTime = -1;
    auto& p = counter.gameObject().AddComponent<OrderProbe>();
    p.onFrame = [&](OrderProbe&) { frameTime = Time::time(); };
    // 0.05 s holds two steps, at 0.02 and 0.04, with 0.01 left over. The frame callback runs after
    // them and must see the full 0.05 again.
    Step(1, 0.05);
    ASSERT_EQ(counter.stepTimes.size(), 2u);
    EXPECT_NEAR(counter.stepTimes[0], 0.02, 1e-9);
    EXPECT_NEAR(counter.stepTimes[1], 0.04, 1e-9);
    EXPECT_NEAR(frameTime, 0.05, 1e-9);
}

}  // namespace
}  // namespace gw::test
