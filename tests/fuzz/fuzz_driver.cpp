// The driver's line handler: each line of the input is one command to a game holding a small
// scene. Every line must be answered with one line of JSON carrying "ok", and the game must go
// on. Commands that write files (screenshot) or end the process (quit) are not sent, and steps
// are kept to a few hundred frames an input, so a run stays quick; the handler's own limits
// (nesting, numbers, the step cap) are what is under test.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/app/Driver.h"
#include "engine/core/JsonText.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Text.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void MakeScene(gw::Scene& scene) {
    auto& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 0, -10});
    cam.AddComponent<gw::Camera>();
    auto& player = scene.CreateObject("Player");
    player.SetTag("Player");
    player.AddComponent<gw::Rigidbody2D>();
    auto& hud = scene.CreateObject("Hud");
    scene.CreateObject("Level", &hud).AddComponent<gw::Text>().text = "1";
}

// Whether a command is one the harness keeps to itself.
bool Withheld(std::string_view line, long long& framesLeft) {
    nlohmann::json c;
    try {
        c = gw::JsonText::Parse(line, gw::Driver::kMaxDepth);
    } catch (const gw::JsonTextError&) {
        return false;
    }
    if (!c.is_object()) return false;
    auto op = c.find("op");
    if (op == c.end() || !op->is_string()) return false;
    const std::string name = op->get<std::string>();
    if (name == "screenshot" || name == "quit") return true;
    if (auto m = c.find("method");
        m != c.end() && m->is_string() && m->get<std::string>().find("Quit") != std::string::npos)
        return true;
    if (name == "step") {
        long long frames = 1;
        if (auto f = c.find("frames"); f != c.end() && f->is_number_integer()) frames = f->get<long long>();
        if (frames > framesLeft) return true;
        if (frames > 0) framesLeft -= frames;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gw::Engine& engine = fuzz::TheEngine();
    MakeScene(engine.ResetScene("Fuzz"));
    gw::Driver driver(engine, [&engine] { engine.Frame(1.0 / 60.0); });
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    long long framesLeft = 300;
    int lines = 0;
    for (size_t start = 0; start <= input.size() && lines < 32; ++lines) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string line(input.substr(start, end - start));
        start = end + 1;
        if (Withheld(line, framesLeft)) continue;
        const std::string answer = driver.HandleLine(line);
        if (answer.find('\n') != std::string::npos) std::abort();  // one line per answer
        const nlohmann::json a = nlohmann::json::parse(answer);    // throws (a finding) if not JSON
        if (!a.is_object() || !a.contains("ok") || !a["ok"].is_boolean()) std::abort();
    }
    engine.ResetScene("Fuzz");
    fuzz::ForgetLog();
    return 0;
}
