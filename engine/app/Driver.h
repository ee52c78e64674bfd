#pragma once
// The driver protocol: one JSON command per line in, one JSON answer per line out. Every answer
// has "ok"; a failed command answers {"ok": false, "error": "..."} and the game goes on.
// {"op":"hello"} answers the protocol "version"; commands are only ever added.
//
// Nothing a line holds ends the game: bad JSON, numbers beyond a double (1e400), nesting deeper
// than kMaxDepth, numbers a float cannot hold (1e300 for a position) and steps longer than
// kMaxStepFrames are all answered {"ok": false} and change nothing.
// {"op":"get","path":P} (no "component") answers the object's name, tag, layer, active flags,
// position, localPosition, localScale, rotation, childCount and "drawnPosition": where the frame
// just run draws it (bodies moved by physics are drawn between their last two steps, a body being
// dragged at the finger), beside the simulated "position".
#include <functional>
#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

namespace gw {

class Engine;
class GameObject;
class Component;

class Driver {
public:
    static constexpr int kVersion = 1;
    // Arrays and objects in a command nest at most this deep; deeper lines are refused.
    static constexpr int kMaxDepth = 32;
    // Frames one "step" may run, so a command answers within seconds; long runs are many steps.
    static constexpr long long kMaxStepFrames = 10000;

    // `runFrame` advances the game by one frame (the application's fixed-step frame).
    Driver(Engine& engine, std::function<void()> runFrame) : engine_(engine), runFrame_(std::move(runFrame)) {}

    // Handles one line; returns the answer (one line of JSON, no newline).
    std::string HandleLine(const std::string& line);
    nlohmann::json Handle(const nlohmann::json& command);
    // Reads commands until end of input or "quit"; returns the exit status.
    int Run(std::istream& in, std::ostream& out);
    bool quit() const { return quit_; }

private:
    nlohmann::json Step(const nlohmann::json& c);
    nlohmann::json Get(const nlohmann::json& c);
    nlohmann::json Set(const nlohmann::json& c);
    nlohmann::json Call(const nlohmann::json& c);
    nlohmann::json Click(const nlohmann::json& c);
    nlohmann::json Find(const nlohmann::json& c);
    nlohmann::json Advert(const nlohmann::json& c);
    nlohmann::json HandleInput(const nlohmann::json& c);
    GameObject& Target(const nlohmann::json& c);
    Component& TargetComponent(const nlohmann::json& c);

    Engine& engine_;
    std::function<void()> runFrame_;
    bool quit_ = false;
};

}  // namespace gw
