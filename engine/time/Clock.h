#pragma once
// Game time, real time, the time scale and the fixed physics step.
//
// A frame's delta is the measured frame time (or the fixed --dt headless), capped at 1/3 s.
// deltaTime = delta * timeScale for the whole frame; game time advances by deltaTime at the start
// of each frame, real time by the unscaled delta. The physics step is always 0.02 s of game time;
// the time scale changes how many steps a frame gets, never their length.
#include <cstdint>

namespace gw {

class Clock {
public:
    static constexpr double kPhysicsStep = 0.02;
    static constexpr double kMaxDelta = 1.0 / 3.0;

    void BeginFrame(double unscaledDelta);
    // True while another physics step fits into the game time accumulated so far; advances the
    // physics clock by one step when it does.
    bool TakePhysicsStep();

    double time() const { return inPhysicsStep_ ? fixedTime_ : time_; }
    double realTime() const { return realTime_; }
    float deltaTime() const {
        return inPhysicsStep_ ? static_cast<float>(kPhysicsStep) : static_cast<float>(deltaTime_);
    }
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDelta_); }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    // Game time the next frame runs on top of its scaled delta, whatever the time scale: how a
    // tool steps a paused game by exactly one physics step. Not negative; adds up until used.
    void AddGameTime(double seconds) {
        if (seconds > 0) extraTime_ += seconds;
    }
    uint64_t frameCount() const { return frame_; }
    uint64_t physicsStepCount() const { return steps_; }
    double fixedTime() const { return fixedTime_; }
    // How far game time has gone into the next physics step, 0 to 1 (drawn poses interpolate by it).
    double stepFraction() const {
        const double f = accumulator_ / kPhysicsStep;
        return f < 0 ? 0 : f > 1 ? 1 : f;
    }
    void EndPhysicsSteps() { inPhysicsStep_ = false; }

private:
    double time_ = 0, realTime_ = 0, fixedTime_ = 0;
    double deltaTime_ = 0, unscaledDelta_ = 0;
    double accumulator_ = 0;
    double extraTime_ = 0;
    float timeScale_ = 1;
    uint64_t frame_ = 0, steps_ = 0;
    bool inPhysicsStep_ = false;
};

}  // namespace gw
