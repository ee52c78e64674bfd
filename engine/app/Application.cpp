#include "engine/app/Application.h"

#include <SDL.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "engine/app/Engine.h"
#include "engine/app/RunObserver.h"
#include "engine/core/Log.h"
#include "engine/app/Driver.h"
#include "engine/core/ContentError.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"

namespace gw {

namespace {

namespace fs = std::filesystem;

// settings.json's "startScene" (a loading scene that opens the game), else build index 0.
std::string StartScene(const Settings& settings) {
    const nlohmann::json& j = settings.json();
    auto it = j.find("startScene");
    if (it == j.end()) return settings.scenes().front();
    if (!it->is_string() || it->get<std::string>().empty())
        throw ContentError("settings.json: field 'startScene': expected a scene name");
    return it->get<std::string>();
}

// "" when files can be made in `dir`, else why not.
std::string WriteProblem(const fs::path& dir) {
    if (access(dir.c_str(), W_OK | X_OK) == 0) return {};
    return std::string(" is not writable (") + std::strerror(errno) + ")";
}

std::string EnvironmentValue(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

// SDL falls back to its offscreen driver when no display answers, which would run an invisible
// game until killed. That driver (and dummy) is for when SDL_VIDEODRIVER asks for it.
// With neither display variable set there is nothing to ask: SDL's attempts would only print
// their own complaints before falling back.
std::string NoDisplayProblem() {
    if (!EnvironmentValue("SDL_VIDEODRIVER").empty()) return {};
    const bool named = !EnvironmentValue("DISPLAY").empty() || !EnvironmentValue("WAYLAND_DISPLAY").empty();
    std::string driver;
    if (named && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (const char* d = SDL_GetCurrentVideoDriver()) driver = d;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (!driver.empty() && driver != "offscreen" && driver != "dummy") return {};
    std::string displays;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        std::string v = EnvironmentValue(name);
        displays += (displays.empty() ? "" : ", ") + std::string(name) + (v.empty() ? " is not set" : "=" + v);
    }
    return "no display to open a window on (" + displays +
           "); run with --headless to play without a window (or set SDL_VIDEODRIVER to pick a video driver)";
}

std::string SceneList(const Settings& settings) {
    std::string names;
    for (const std::string& s : settings.scenes()) names += (names.empty() ? "" : ", ") + s;
    return names.empty() ? "none" : names;
}

}  // namespace

std::string Application::DataDirectoryProblem(const std::string& dir) {
    if (dir.empty()) return "no folder given";
    std::error_code ec;
    fs::path path(dir);
    fs::file_status st = fs::status(path, ec);
    if (fs::exists(st)) {
        if (!fs::is_directory(st)) return dir + " is not a folder";
        std::string problem = WriteProblem(path);
        return problem.empty() ? problem : dir + problem;
    }
    // The nearest existing parent must be a folder we can make the rest in.
    fs::path parent = fs::absolute(path, ec).parent_path();
    while (!parent.empty() && !fs::exists(parent, ec) && parent != parent.parent_path()) parent = parent.parent_path();
    if (!fs::is_directory(parent, ec)) return dir + " cannot be made: " + parent.string() + " is not a folder";
    std::string problem = WriteProblem(parent);
    return problem.empty() ? problem : dir + " cannot be made: " + parent.string() + problem;
}

int Application::Run(const AppOptions& opt, std::istream& in, std::ostream& out, std::ostream& err) {
    bool headless = opt.headless || opt.drive;
    if (!(opt.dt > 0) || opt.dt > 1.0) {
        err << "gemwake: --dt must be in (0, 1]\n";
        return ExitStatus::kUsage;
    }
    EngineOptions eo;
    eo.headless = headless;
    eo.seed = opt.seed;
    eo.dataDir = opt.dataDir;
    eo.fullscreen = opt.fullscreen && !headless;
    eo.headlessRules = opt.headlessRules;
    RunObserver plain;
    RunObserver& observer = opt.observer ? *opt.observer : plain;
    try {
        Settings settings = Settings::Load();
        if (!opt.scene.empty() && settings.SceneIndex(opt.scene) < 0) {
            err << "gemwake: --scene: there is no scene \"" << opt.scene << "\"; the scenes are " << SceneList(settings)
                << "\n";
            return ExitStatus::kUsage;
        }
        std::string source;
        std::string dataDir = Engine::PersistentDataPathFor(opt.dataDir, &source);
        if (std::string problem = DataDirectoryProblem(dataDir); !problem.empty()) {
            err << "gemwake: the save folder " << (source.empty() ? "" : "(from " + source + ") ") << problem
                << "; choose another with --data-dir\n";
            return source == "--data-dir" ? ExitStatus::kUsage : ExitStatus::kRuntime;
        }
        if (!headless) {
            if (std::string problem = NoDisplayProblem(); !problem.empty()) {
                err << "gemwake: " << problem << "\n";
                return ExitStatus::kRuntime;
            }
        }

        Engine engine(eo, std::move(settings));
        std::string sceneName = opt.scene.empty() ? StartScene(engine.settings()) : opt.scene;
        observer.Started(engine, sceneName);
        engine.LoadSceneNow(sceneName);

        if (opt.drive) {
            Driver driver(engine, [&] { observer.RunFrame(engine, opt.dt); });
            return observer.Finished(engine, driver.Run(in, out));
        }

        auto last = std::chrono::steady_clock::now();
        for (long long f = 0; (opt.frames < 0 || f < opt.frames) && !engine.quitRequested(); ++f) {
            double delta = opt.dt;
            if (!headless) {
                auto now = std::chrono::steady_clock::now();
                delta = std::chrono::duration<double>(now - last).count();
                last = now;
            }
            if (!observer.RunFrame(engine, delta)) break;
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
                return observer.Finished(engine, ExitStatus::kRuntime);
            }
        }
        return observer.Finished(engine, ExitStatus::kOk);
    } catch (const ContentError& e) {
        err << "gemwake: " << e.what() << "\n";
        return ExitStatus::kContent;
    } catch (const std::exception& e) {
        err << "gemwake: " << e.what() << "\n";
        return ExitStatus::kRuntime;
    }
}

}  // namespace gw
