#pragma once
// The executable's life: options, the first scene (--scene, else settings.json's "startScene",
// else build index 0), then window frames, fixed headless frames or the driver. A bad content file ends start-up with
// its message and a non-zero status.
// In the browser build the window frames are the page's animation frames: Run sets them going and
// does not return; headless runs and the driver keep their loops (node).
#include <cstdint>
#include <iosfwd>
#include <string>

namespace gw {

struct AppOptions {
    bool headless = false;
    std::string scene;  // empty: settings.json's "startScene", else build index 0
    uint64_t seed = 1;
    double dt = 1.0 / 60.0;
    std::string dataDir;
    long long frames = -1;  // -1: until quit
    std::string screenshot;
    bool drive = false;
};

class Application {
public:
    // Returns the process exit status.
    static int Run(const AppOptions& options, std::istream& in, std::ostream& out, std::ostream& err);
};

}  // namespace gw
