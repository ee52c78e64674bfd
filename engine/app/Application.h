#pragma once
// The executable's life: options, the first scene (--scene, else settings.json's "startScene",
// else build index 0), then window frames, fixed headless frames or the driver. A bad content file ends start-up with
// its message and a non-zero status.
// In the browser build the window frames are the page's animation frames: Run sets them going and
// does not return; headless runs and the driver keep their loops (node).
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace gw {

class RunObserver;

// The process exit status, as --help and the manual page list it.
struct ExitStatus {
    static constexpr int kOk = 0;
    static constexpr int kCheckFailed = 1;  // a check ran and found faults (--check-patterns, --autoplay)
    static constexpr int kUsage = 2;        // a bad option, value or combination; an unknown scene
    static constexpr int kContent = 3;      // no content folder, or a content file with a fault
    static constexpr int kRuntime = 4;      // no display, no window, saves or a screenshot that cannot be written
    static constexpr int kDesync = 5;       // a replay's game state came apart from its recording's
};

struct AppOptions {
    bool headless = false;
    std::string scene;  // empty: settings.json's "startScene", else build index 0
    uint64_t seed = 1;
    double dt = 1.0 / 60.0;
    std::string dataDir;
    long long frames = -1;  // -1: until quit
    std::string screenshot;
    bool drive = false;
    bool fullscreen = false;            // the window covers the screen (a window only)
    std::optional<bool> headlessRules;  // see EngineOptions
    RunObserver* observer = nullptr;    // runs the frames when given (a recorder, a replay)
};

class Application {
public:
    // Returns the process exit status (ExitStatus). Checks before anything starts: the scene is in
    // the build list, the save folder can hold saves, and a window has a display to open on (SDL's
    // offscreen and dummy video drivers are used only when SDL_VIDEODRIVER asks for them).
    static int Run(const AppOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

    // Why `dir` cannot hold saves ("" when it can): it must be a writable folder, or one that can be
    // made (its nearest existing parent a writable folder). Nothing is created.
    static std::string DataDirectoryProblem(const std::string& dir);
};

}  // namespace gw
