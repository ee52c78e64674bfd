#pragma once
// Application services for game code, without reaching for the Engine: where saves live, quitting.
#include <string>

namespace gw {

class AppServices {
public:
    // --data-dir, else $GEMWAKE_DATA_DIR, else $XDG_DATA_HOME/gemwake, else ~/.local/share/gemwake.
    // Not created until something is written there.
    static std::string persistentDataPath();
    // Ends the main loop after this frame.
    static void Quit();
};

}  // namespace gw
