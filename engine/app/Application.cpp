#include "engine/app/Application.h"

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <chrono>
#include <memory>
#include <ostream>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/app/Driver.h"
#include "engine/core/ContentError.h"
#include "engine/core/EngineError.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"

namespace gw {

namespace {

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
        auto owned = std::make_unique<Engine>(eo, Settings::Load());
        Engine& engine = *owned;
        std::string sceneName = opt.scene.empty() ? StartScene(engine.settings()) : opt.scene;
        engine.LoadSceneNow(sceneName);

        if (opt.drive) {
            Driver driver(engine, [&] { engine.Frame(opt.dt); });
            return driver.Run(in, out);
        }
#ifdef __EMSCRIPTEN__
        // Headless runs (node) keep the loop below.
        if (!headless) RunInBrowser(std::move(owned));
#endif

        FrameClock clock;
        for (long long f = 0; (opt.frames < 0 || f < opt.frames) && !engine.quitRequested(); ++f) {
            engine.Frame(headless ? opt.dt : clock.Take());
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
