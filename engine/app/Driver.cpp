/*
 * Turns JSON commands into calls on a running engine and turns results or failures back into JSON.
 * HandleLine parses one line and gives it to Handle, which picks an operation by "op"; the
 * operations look up their object through Target or their component through TargetComponent, and
 * throw when something is wrong. Handle makes each std::exception an {"ok": false} answer, so the
 * operations need no error results of their own. Run feeds lines from a stream, while the
 * browser's gemwake_drive calls HandleLine directly and checks quit() itself. Steps go through the
 * runFrame_ callback, so the host decides what a frame is.
 */
#include "engine/app/Driver.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "engine/app/Engine.h"
#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/scene/FieldAccess.h"
#include "engine/scene/Methods.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/services/TestAdvertising.h"

namespace gw {

using nlohmann::json;

namespace {

// A refusal whose text goes to the sender in "error". It derives from std::runtime_error so that
// Handle's catch turns it into an answer.
struct DriverError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The result refers into the command, so it must not outlive `c`. A key holding null counts as
// present; checking the type is the caller's job.
const json& Require(const json& c, const char* key) {
    auto it = c.find(key);
    if (it == c.end()) throw DriverError(std::string("missing \"") + key + "\"");
    return *it;
}

// An empty string passes: just a missing key or another type is refused.
std::string RequireString(const json& c, const char* key) {
    const json& v = Require(c, key);
    if (!v.is_string()) throw DriverError(std::string("\"") + key + "\" must be a string");
    return v.get<std::string>();
}

// A number a float holds: finite and within its range.
float RequireFloat(const json& c, const char* key) {
    const json& v = Require(c, key);
    if (!v.is_number()) throw DriverError(std::string("\"") + key + "\" must be a number");
    const double d = v.get<double>();
    // Checked as a double, before narrowing, because converting a value beyond float's range is
    // undefined. 1e39 is finite as a double but above the float maximum of about 3.4e38, so it is
    // refused.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        throw DriverError(std::string("\"") + key + "\" is out of range");
    return static_cast<float>(d);
}

json Vec(vec3 v) { return json::array({v.x, v.y, v.z}); }

// Game time is a sum of frame deltas; show it without float dust (1 s, not 0.9999999999999999).
double Tidy(double t) { return std::round(t * 1e9) / 1e9; }

// The caller still fills in objectPath and field, which vary per value. The resolver keeps a
// reference to the engine and searches whichever scene is loaded when it is called, so the context
// must not outlive the engine.
LoadContext DriverContext(Engine& e, const std::string& component) {
    LoadContext ctx;
    ctx.file = "driver";
    ctx.component = component;
    ctx.resolveObject = [&e](std::string_view p) { return e.scene().Find(p); };
    return ctx;
}

}  // namespace

std::string Driver::HandleLine(const std::string& line) {
    // Error messages may quote the bad input, which need not be valid UTF-8.
    auto dump = [](const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); };
    // Handle answers for its own std::exceptions; the outer catches take what is left, such as a
    // failure while writing the answer as text or a thrown type that is not a std::exception.
    try {
        json cmd;
        try {
            cmd = JsonText::Parse(line, kMaxDepth);
        } catch (const JsonTextError& e) {
            return dump({{"ok", false}, {"error", e.what()}});
        }
        return dump(Handle(cmd));
    } catch (const std::exception& e) {
        return dump({{"ok", false}, {"error", e.what()}});
    } catch (...) {
        return dump({{"ok", false}, {"error", "the command failed"}});
    }
}

// An operation that throws midway is answered as a failure, but nothing here undoes what it had
// already done. An operation that must be all or nothing has to check its whole input first, as
// the object form of Set does.
json Driver::Handle(const json& c) {
    try {
        if (!c.is_object()) throw DriverError("a command is a JSON object");
        std::string op = RequireString(c, "op");
        if (op == "hello")
            return {{"ok", true}, {"version", kVersion}, {"game", "Gemwake"}, {"scene", engine_.scene().name()}};
        if (op == "step") return Step(c);
        if (op == "touch" || op == "key" || op == "axis") return HandleInput(c);
        if (op == "get") return Get(c);
        if (op == "set") return Set(c);
        if (op == "call") return Call(c);
        if (op == "click") return Click(c);
        if (op == "find") return Find(c);
        if (op == "advert") return Advert(c);
        if (op == "log") {
            json lines = json::array();
            for (const LogLine& l : Log::Drain())
                lines.push_back({{"level", Log::LevelName(l.level)}, {"text", l.text}});
            return {{"ok", true}, {"lines", lines}};
        }
        if (op == "screenshot") {
            std::string file = RequireString(c, "file");
            std::string err;
            if (!engine_.renderer().Screenshot(file, err)) throw DriverError(err);
            return {{"ok", true}, {"file", file}};
        }
        // Loads at once instead of leaving a request for the end of a frame, so the answer already
        // names the new scene. If the file cannot be built, LoadSceneNow throws before touching
        // the old scene, which stays.
        if (op == "load") {
            std::string name = RequireString(c, "scene");
            engine_.LoadSceneNow(name);
            return {{"ok", true}, {"scene", engine_.scene().name()}};
        }
        if (op == "quit") {
            // Sets just the flag, so this command still gets its answer. Run tests the flag before
            // reading another line, and gemwake_drive passes it on to Engine::Quit.
            quit_ = true;
            return {{"ok", true}};
        }
        throw DriverError("unknown op \"" + op + "\"");
    } catch (const std::exception& e) {
        return {{"ok", false}, {"error", e.what()}};
    }
}

// Without "frames" one frame runs; 0 runs none and merely reports the clock. The loop ends early
// once the game asks to quit, so fewer frames than asked may have run. While an advertisement
// covers the game the engine leaves its clock alone, so "frame" and the times can stand still over
// many steps.
json Driver::Step(const json& c) {
    long long frames = 1;
    if (auto it = c.find("frames"); it != c.end()) {
        // A value held as unsigned is compared as unsigned before any conversion, since
        // 18446744073709551615 read as a long long would be -1. 10000 passes, 10001 does not, and
        // neither does a fraction such as 2.5.
        if (!it->is_number_integer() || (it->is_number_unsigned() && it->get<uint64_t>() > kMaxStepFrames) ||
            it->get<long long>() < 0 || it->get<long long>() > kMaxStepFrames)
            throw DriverError(fmt::format(
                "\"frames\" must be a whole number from 0 to {} (send several steps for more)", kMaxStepFrames));
        frames = it->get<long long>();
    }
    for (long long i = 0; i < frames && !engine_.quitRequested(); ++i) runFrame_();
    Clock& k = engine_.clock();
    return {{"ok", true},
            {"frame", k.frameCount()},
            {"time", Tidy(k.time())},
            {"realTime", Tidy(k.realTime())},
            {"timeScale", k.timeScale()}};
}

// Handle has already checked that "op" is a string. Each branch reads and checks its values before
// its Script call, so a bad phase, coordinate or axis name leaves the input untouched.
json Driver::HandleInput(const json& c) {
    std::string op = c["op"].get<std::string>();
    gw::Input& in = engine_.input();
    if (op == "touch") {
        TouchPhase phase;
        if (!gw::Input::ParsePhase(RequireString(c, "phase"), phase))
            throw DriverError("\"phase\" must be began, moved, stationary, ended or canceled");
        const float x = RequireFloat(c, "x");
        const float y = RequireFloat(c, "y");
        in.ScriptTouch(phase, x, y);
    } else if (op == "key") {
        in.ScriptKey(RequireString(c, "key"));
    } else {
        std::string name = RequireString(c, "name");
        const float v = RequireFloat(c, "value");
        if (name != "Horizontal" && name != "Vertical") throw DriverError("unknown axis \"" + name + "\"");
        in.ScriptAxis(name, v);
    }
    return {{"ok", true}};
}

// "path" wins when both are given, and a path that finds nothing fails without trying the tag. The
// object belongs to the scene: a later step or load may destroy it, so the reference must not be
// kept between commands.
GameObject& Driver::Target(const json& c) {
    if (auto p = c.find("path"); p != c.end()) {
        if (!p->is_string()) throw DriverError("\"path\" must be a string");
        GameObject* o = engine_.scene().Find(p->get<std::string>());
        if (!o) throw DriverError("no object at path \"" + p->get<std::string>() + "\"");
        return *o;
    }
    if (auto t = c.find("tag"); t != c.end()) {
        if (!t->is_string()) throw DriverError("\"tag\" must be a string");
        GameObject* o = engine_.scene().FindWithTag(t->get<std::string>());
        if (!o) throw DriverError("no active object tagged \"" + t->get<std::string>() + "\"");
        return *o;
    }
    throw DriverError("missing \"path\" or \"tag\"");
}

Component& Driver::TargetComponent(const json& c) {
    std::string type = RequireString(c, "component");
    if (c.contains("path") || c.contains("tag")) {
        GameObject& o = Target(c);
        Component* comp = o.GetComponent(type);
        if (!comp) throw DriverError("object \"" + o.Path() + "\" has no " + type);
        return *comp;
    }
    // Neither: the first object carrying one, active objects first.
    Component* first = nullptr;
    Component* firstActive = nullptr;
    // The walk has no early end, so the callback returns at once after an active match. For an
    // inactive A, then active B and C, each with the component, `first` is A and the answer is B;
    // A would be used just if no active object had one.
    engine_.scene().ForEachObject([&](GameObject& o) {
        if (firstActive) return;
        if (Component* comp = o.GetComponent(type)) {
            if (!first) first = comp;
            if (o.activeInHierarchy()) firstActive = comp;
        }
    });
    if (firstActive) return *firstActive;
    if (first) return *first;
    throw DriverError("no object has a " + type);
}

json Driver::Get(const json& c) {
    if (!c.contains("component")) {
        GameObject& o = Target(c);
        Transform& t = o.transform();
        // Asked for here so that drawnPosition does not depend on the renderer having prepared the
        // poses. The engine does this work once per frame number, so a repeated "get" adds little.
        engine_.PrepareDrawnPoses();  // where the frame just run draws it
        return {{"ok", true},
                {"path", o.Path()},
                {"name", o.name()},
                {"tag", o.tag()},
                {"layer", o.layer()},
                {"active", o.activeSelf()},
                {"activeInHierarchy", o.activeInHierarchy()},
                {"position", Vec(t.position())},
                {"localPosition", Vec(t.localPosition())},
                {"localScale", Vec(t.localScale())},
                {"rotation", Vec(t.eulerAngles())},
                {"drawnPosition", Vec(t.drawnPosition())},
                {"childCount", o.childCount()}};
    }
    Component& comp = TargetComponent(c);
    json values = json::object();
    // An empty array answers empty values, while leaving "fields" out reads them all. A name given
    // twice is read twice but appears once.
    if (auto f = c.find("fields"); f != c.end()) {
        if (!f->is_array()) throw DriverError("\"fields\" must be an array of names");
        for (const json& name : *f) {
            if (!name.is_string()) throw DriverError("\"fields\" must be an array of names");
            std::string n = name.get<std::string>();
            values[n] = FieldAccess::Read(comp, n);
        }
    } else {
        values = FieldAccess::ReadAll(comp);
    }
    return {{"ok", true}, {"path", comp.gameObject().Path()}, {"values", values}};
}

// "values" holds new values by name. Without "component" they are an object's placement and active
// flag, applied here; with it they go to FieldAccess::Write in one call.
json Driver::Set(const json& c) {
    const json& values = Require(c, "values");
    if (!values.is_object()) throw DriverError("\"values\" must be an object");
    if (!c.contains("component")) {
        GameObject& o = Target(c);
        LoadContext ctx = DriverContext(engine_, "");
        ctx.objectPath = o.Path();
        // Read every value before applying any, so a bad one changes nothing.
        struct Change {
            std::string key;
            // The key decides which of the two is used: `b` for "active", `v` for the others. The
            // unused one keeps its default.
            vec3 v{};
            bool b = false;
        };
        std::vector<Change> changes;
        for (auto it = values.begin(); it != values.end(); ++it) {
            Change ch{it.key()};
            // The codec gets the key and the object's path through the context, which has to be
            // updated before each read.
            ctx.field = ch.key;
            if (ch.key == "position" || ch.key == "localPosition" || ch.key == "localScale" || ch.key == "rotation")
                Codec<vec3>::Read(*it, ch.v, ctx);
            else if (ch.key == "active")
                Codec<bool>::Read(*it, ch.b, ctx);
            else
                throw DriverError("cannot set \"" + ch.key +
                                  "\" of an object (position, localPosition, localScale, rotation, active)");
            changes.push_back(ch);
        }
        // The JSON library iterates an object in key order, not in the order sent, so
        // localPosition is applied before position. When a command gives both, position has the
        // last word.
        for (const Change& ch : changes) {
            if (ch.key == "position")
                o.transform().SetPosition(ch.v);
            else if (ch.key == "localPosition")
                o.transform().SetLocalPosition(ch.v);
            else if (ch.key == "localScale")
                o.transform().SetLocalScale(ch.v);
            else if (ch.key == "rotation")
                o.transform().SetEulerAngles(ch.v);
        }
        // Activation last: its hooks see the new placement.
        for (const Change& ch : changes)
            if (ch.key == "active") o.SetActive(ch.b);
        return {{"ok", true}};
    }
    FieldAccess::Write(TargetComponent(c), values, "driver");
    return {{"ok", true}};
}

json Driver::Call(const json& c) {
    Component& comp = TargetComponent(c);
    std::string method = RequireString(c, "method");
    json args = json::array();
    if (auto a = c.find("args"); a != c.end()) {
        if (!a->is_array()) throw DriverError("\"args\" must be an array");
        args = *a;
    }
    // `comp` is not used after the call, so a method that removes its own object or changes the
    // scene leaves no stale reference in use here. Without "args" the method gets an empty array.
    json result = InvokeMethod(comp, method, args);
    return {{"ok", true}, {"result", result}};
}

// Invokes the binding directly and sends no touch, so the pointer picking that Engine sets up
// plays no part. To exercise a real press, send "touch" commands and step frames between them.
json Driver::Click(const json& c) {
    GameObject& o = Target(c);
    // Buttons bind "Click" (a press and release on them).
    Component* button = FindBinding(o, "Click");
    if (!button) throw DriverError("object \"" + o.Path() + "\" has no button");
    return {{"ok", true}, {"result", InvokeMethod(*button, "Click", json::array())}};
}

// A tag nobody carries is no failure: the answer is ok with an empty list, unlike Target, which
// throws.
json Driver::Find(const json& c) {
    std::string tag = RequireString(c, "tag");
    bool includeInactive = c.value("includeInactive", false);
    json objs = json::array();
    engine_.scene().ForEachObject([&](GameObject& o) {
        // Objects marked destroyed can stay in the scene until the end of the frame, so they are
        // left out even when includeInactive is true.
        if (o.tag() != tag || o.IsDestroyed()) return;
        if (!includeInactive && !o.activeInHierarchy()) return;
        // "active" here is the state including the parents, whereas Get's "active" is the object's
        // own flag.
        objs.push_back({{"path", o.Path()},
                        {"name", o.name()},
                        {"active", o.activeInHierarchy()},
                        {"position", Vec(o.transform().position())}});
    });
    return {{"ok", true}, {"objects", objs}};
}

// With neither key this just reports the status. "configure" goes before "press", so one command
// can do both; if the press is refused, the new configuration stays applied.
json Driver::Advert(const json& c) {
    TestAdvertising& ads = engine_.advertising();
    if (auto v = c.find("configure"); v != c.end()) {
        if (!v->is_object()) throw DriverError("\"configure\" must be an object of advertising settings");
        ads.Configure(*v);
    }
    if (auto p = c.find("press"); p != c.end()) {
        if (!p->is_string()) throw DriverError("\"press\" must be \"close\" or \"skip\"");
        std::string control = p->get<std::string>();
        if (!ads.Press(control)) throw DriverError("the advertisement offers no \"" + control + "\" control now");
    }
    json answer = ads.Status();
    answer["ok"] = true;
    return answer;
}

int Driver::Run(std::istream& in, std::ostream& out) {
    std::string line;
    // The quit flags are tested before getline, so after a quit the loop does not block waiting
    // for another line.
    while (!quit_ && !engine_.quitRequested() && std::getline(in, line)) {
        // Blank lines get no answer, so a client that pairs answers with commands must not count
        // them.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        out << HandleLine(line) << '\n';
        // A client on a pipe may wait for this answer before sending its next command; left in the
        // buffer, it would stall both sides.
        out.flush();
    }
    // Failed commands do not change the status; their answers have already reported them.
    return 0;
}

}  // namespace gw
