#include "engine/input/Input.h"

namespace gw {

Input::Input() = default;
Input::~Input() = default;
void Input::ScriptTouch(TouchPhase, float, float) {}
void Input::ScriptKey(const std::string&) {}
void Input::ScriptAxis(const std::string&, float) {}

bool Input::ParsePhase(const std::string& s, TouchPhase& out) {
    if (s == "began") out = TouchPhase::Began;
    else if (s == "moved") out = TouchPhase::Moved;
    else if (s == "stationary") out = TouchPhase::Stationary;
    else if (s == "ended") out = TouchPhase::Ended;
    else if (s == "canceled") out = TouchPhase::Canceled;
    else return false;
    return true;
}

}  // namespace gw
