#include "engine/time/Clock.h"

#include <algorithm>

namespace gw {

void Clock::BeginFrame(double delta) {
    unscaledDelta_ = std::clamp(delta, 0.0, kMaxDelta);
    deltaTime_ = unscaledDelta_ * timeScale_ + extraTime_;
    extraTime_ = 0;
    time_ += deltaTime_;
    realTime_ += unscaledDelta_;
    accumulator_ += deltaTime_;
    ++frame_;
}

bool Clock::TakePhysicsStep() {
    // A little slack so 0.02 accumulated from float-ish deltas still counts as a step.
    if (accumulator_ + 1e-9 < kPhysicsStep) {
        inPhysicsStep_ = false;
        return false;
    }
    accumulator_ -= kPhysicsStep;
    if (accumulator_ < 0) accumulator_ = 0;
    fixedTime_ += kPhysicsStep;
    ++steps_;
    inPhysicsStep_ = true;
    return true;
}

}  // namespace gw
