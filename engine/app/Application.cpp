#include "engine/app/Application.h"

#include <SDL.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <thread>

#include "engine/app/Engine.h"
#include "engine/app/FramePacer.h"
#include "engine/app/RunObserver.h"
#include "engine/core/Log.h"
#include "engine/app/Driver.h"
#include "engine/core/ContentError.h"
#include "engine/core/EngineError.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"

namespace gw {

namespace {

namespace fs = std::filesystem;

// Real time between window frames. The time the app spends away (paused) counts for nothing.
class FrameClock {
public:
    double Take() {
        auto now = std::chrono::steady_clock::now();
        double delta = std::chrono::duration<double>(now - last_).count();
        last_ = now;
        return delta;
    }
    void LeaveAt() { awayFrom_ = std::chrono::steady_clock::now(); }
    void Back() { last_ += std::chrono::steady_clock::now() - awayFrom_; }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point awayFrom_ = last_;
};

#ifdef __EMSCRIPTEN__
// The page's game. Frames come from the browser (its animation frames, through
// emscripten_set_main_loop_arg), and nothing may block between them. Run never returns once the
// loop is set, and emscripten leaves its stack without running destructors, so everything the
// frames use lives here, on the heap.
struct BrowserGame {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Driver> driver;  // the page's gemwake_drive
    FrameClock clock;
};
BrowserGame* g_browser = nullptr;

void BrowserFrame(void* arg) {
    auto& game = *static_cast<BrowserGame*>(arg);
    Engine& engine = *game.engine;
    try {
        if (engine.input().paused()) {
            // In the background no frames run; the frame after the return is timed from here.
            if (engine.input().PollWhilePaused()) return;
            game.clock.Back();
        }
        engine.Frame(game.clock.Take());
        if (engine.input().paused()) game.clock.LeaveAt();
    } catch (const std::exception& e) {
        Log::Error("frame: {}", e.what());
        engine.Quit();
    }
    if (engine.quitRequested()) {
        emscripten_cancel_main_loop();
        g_browser = nullptr;
        delete &game;
        EM_ASM({
            if (Module['gemwakeEnded']) Module['gemwakeEnded']();
        });
    }
}

[[noreturn]] void RunInBrowser(std::unique_ptr<Engine> engine) {
    auto* game = new BrowserGame{std::move(engine), nullptr, {}};
    // The page's test and timing hooks read and set the game through the driver's commands; the
    // browser makes the frames, so "step" is refused.
    game->driver = std::make_unique<Driver>(
        *game->engine, [] { throw EngineError("in the browser the page's animation frames run the game"); });
    g_browser = game;
    emscripten_set_main_loop_arg(BrowserFrame, game, 0, 1);
    __builtin_unreachable();
}
#endif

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
#ifdef __EMSCRIPTEN__
    return {};  // the page's canvas is always there to draw on
#endif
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

        auto owned = std::make_unique<Engine>(eo, std::move(settings));
        Engine& engine = *owned;
        std::string sceneName = opt.scene.empty() ? StartScene(engine.settings()) : opt.scene;
        observer.Started(engine, sceneName);
        engine.LoadSceneNow(sceneName);

        if (opt.drive) {
            Driver driver(engine, [&] { observer.RunFrame(engine, opt.dt); });
            return observer.Finished(engine, driver.Run(in, out));
        }
#ifdef __EMSCRIPTEN__
        // Headless runs (node) keep the loop below.
        if (!headless) RunInBrowser(std::move(owned));
#endif

        FrameClock clock;
        FramePacer pacer(headless ? 0.0 : engine.renderer().refreshSeconds());
        for (long long f = 0; (opt.frames < 0 || f < opt.frames) && !engine.quitRequested(); ++f) {
            if (!observer.RunFrame(engine, headless ? opt.dt : clock.Take())) break;
            if (!headless) std::this_thread::sleep_until(pacer.NextStart(FramePacer::Clock::now()));
            if (!headless && engine.input().paused()) {
                // In the background no frames run, and the time away counts for nothing.
                clock.LeaveAt();
                engine.input().WaitWhilePaused();
                clock.Back();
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

#ifdef __EMSCRIPTEN__
// The page's hook into the running game: one driver command (a JSON object) in, its JSON answer
// out, valid until the next call. Called from the page's script between frames.
extern "C" EMSCRIPTEN_KEEPALIVE const char* gemwake_drive(const char* command) {
    static std::string answer;
    if (!gw::g_browser)
        answer = R"({"ok":false,"error":"the game is not running"})";
    else {
        answer = gw::g_browser->driver->HandleLine(command ? command : "");
        if (gw::g_browser->driver->quit()) gw::g_browser->engine->Quit();  // at the end of the next frame
    }
    return answer.c_str();
}
#endif
