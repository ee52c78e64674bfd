#pragma once
// Music switch on the object tagged "AudioManager". The flag is read when a run starts its music.
// The player's choice outlives the scene (End Run reloads it) and the program: it is kept in the
// persistent data folder as a marker file that exists while the music is off.
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"

class AudioController : public gw::Component {
public:
    bool muteMusic = false;
    // The menu's switch, shown as the kept choice when the scene starts (optional).
    gw::Ref<gw::Toggle> musicToggle;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnCreate() override;
    void SetMuteMusic();

    // The marker's path in a persistent data folder.
    static std::string MarkerPath(const std::string& dataDir);
    // The kept choice for this data folder: true when the player switched the music off.
    static bool KeptMute(const std::string& dataDir);
    // Keeps the choice; false when the folder cannot hold it (the choice then lasts this session).
    static bool KeepMute(const std::string& dataDir, bool mute);
};
