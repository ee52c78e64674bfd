#pragma once
// The input one frame consumed, as Input applies it: pointer reports already in logical px, keys
// pressed and released, scripted keys and axes. Recording these and handing them back frame by
// frame plays a run again exactly, whatever produced them (a window's events or scripts).
#include <string>
#include <vector>

#include "engine/input/PointerEvent.h"

namespace gw {

struct InputFrame {
    std::vector<PointerEvent> pointers;  // in the order they arrived
    std::vector<std::string> keyDowns, keyUps, scriptKeys;
    float horizontal = 0, vertical = 0;  // the scripted axes
    bool releaseHeld = false;            // the app went away: held keys count as released

    bool operator==(const InputFrame&) const = default;
    void Clear() {
        pointers.clear();
        keyDowns.clear();
        keyUps.clear();
        scriptKeys.clear();
        releaseHeld = false;
    }
};

}  // namespace gw
