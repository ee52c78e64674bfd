#pragma once
// Touches, pointer hooks, keys and axes; fed by SDL events or by the driver's scripted input.
#include <string>

#include "engine/app/EngineSystem.h"

namespace gw {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

class Input : public EngineSystem {
public:
    Input();
    ~Input() override;
    // Scripted input (the driver): finger 0 for the next frame, a key pressed in the next frame,
    // an axis held at a value.
    void ScriptTouch(TouchPhase phase, float x, float y);
    void ScriptKey(const std::string& key);
    void ScriptAxis(const std::string& axis, float value);
    static bool ParsePhase(const std::string& s, TouchPhase& out);
};

}  // namespace gw
