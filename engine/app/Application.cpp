#include "engine/app/Application.h"

#include <SDL.h>

#include <chrono>
#include <ostream>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/app/Driver.h"
#include "engine/core/ContentError.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"

namespace gw {

namespace {
// settings.json's "startScene" (a loading scene that opens the game), else build index 0.
std::string StartScene(const Settings& settings) {
    const nlohmann::json& j = settings.json();
    auto it = j.find("startScene");
    if (it == j.end()) return settings.scenes().front();
    if (!it->is_string() || it->get<std::string>().empty())
        throw ContentError("settings.json: field 'startScene': expected a scene name");
    return it->get<std::string>();
}
}  // namespace

int Application::Run(const AppOptions& opt, std::istream& in, std::ostream& out, std::ostream& err) {
    bool headless = opt.headless || opt.drive;
    if (!(opt.dt > 0) || opt.dt > 1.0) {
        err << "gemwake: --dt must be in (0, 1]\n";
        return 2;
    }
    EngineOptions eo;
    eo.headless = headless;
    eo.seed = opt.seed;
    eo.dataDir = opt.dataDir;
    try {
        Engine engine(eo, Settings::Load());
        std::string sceneName = opt.scene.empty() ? StartScene(engine.settings()) : opt.scene;
        engine.LoadSceneNow(sceneName);

        if (opt.drive) {
            Driver driver(engine, [&] { engine.Frame(opt.dt); });
            return driver.Run(in, out);
        }

        auto last = std::chrono::steady_clock::now();
        for (long long f = 0; (opt.frames < 0 || f < opt.frames) && !engine.quitRequested(); ++f) {
            double delta = opt.dt;
            if (!headless) {
                auto now = std::chrono::steady_clock::now();
                delta = std::chrono::duration<double>(now - last).count();
                last = now;
            }
            engine.Frame(delta);
            if (!headless && engine.input().paused()) {
                // In the background no frames run, and the time away counts for nothing.
                auto pausedAt = std::chrono::steady_clock::now();
                engine.input().WaitWhilePaused();
                last += std::chrono::steady_clock::now() - pausedAt;
            }
        }
        if (!opt.screenshot.empty()) {
            std::string e;
            if (!engine.renderer().Screenshot(opt.screenshot, e)) {
                err << "gemwake: screenshot: " << e << "\n";
                return 1;
            }
        }
        return 0;
    } catch (const ContentError& e) {
        err << "gemwake: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "gemwake: " << e.what() << "\n";
        return 3;
    }
}

}  // namespace gw
