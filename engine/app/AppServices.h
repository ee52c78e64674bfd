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
    // Call after a file under persistentDataPath() was put in place (renamed over the old one) or
    // removed. In the browser the data directory lives in memory and this starts storing it in
    // the page's IndexedDB, whole files in one transaction; on the desktop the rename is already
    // durable and it does nothing. Needs no running engine; the browser build has one thread.
    static void PersistentDataWritten();
};

}  // namespace gw
