#pragma once
#include <cstdint>

#include "engine/math/Math.h"

namespace gw {

// One raw report from a pointer source, already in logical px. A Move from the mouse with no
// finger down only moves the mouse position.
struct PointerEvent {
    enum class Kind { Down, Move, Up, Cancel };
    Kind kind = Kind::Down;
    uint64_t source = 0;  // Input::kMouseSource, kScriptSource, or a touch finger
    vec2 position{0.0f};

    bool operator==(const PointerEvent&) const = default;
};

}  // namespace gw
