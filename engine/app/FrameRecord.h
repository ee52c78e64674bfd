#pragma once
// What one engine frame consumed from outside the game: the unscaled delta it was given, the input
// it applied and how many asset loads it finished. Handing the records of a run back to
// Engine::PlayFrame, from the same start, plays the same run, with a window or without.
#include "engine/input/InputFrame.h"

namespace gw {

struct FrameRecord {
    double delta = 0;
    InputFrame input;
    int loaderFinishes = 0;

    bool operator==(const FrameRecord&) const = default;
};

}  // namespace gw
