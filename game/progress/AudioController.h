#pragma once
// Music switch on the object tagged "AudioManager". The flag is read when a run starts its music.
//
// Outside a run the same object plays the menu's music (its own AudioSource, `menuMusic`): from
// the scene's start through the intro and the menu, and again under the death menu once the
// death sound is over. The run's own music (the character's) takes over when a run starts. The
// switch silences the menu's music at once; the run's music keeps the rule above.
//
// The player's choice outlives the scene (End Run reloads it) and the program: it is kept in the
// persistent data folder as a marker file that exists while the music is off.
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/scene/Asset.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Toggle.h"

class AudioController : public gw::Component {
public:
    bool muteMusic = false;
    gw::Asset<gw::AudioClip> menuMusic;
    float menuMusicVolume = 0.45f;
    // The menu's switch, shown as the kept choice when the scene starts (optional).
    gw::Ref<gw::Toggle> musicToggle;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnCreate() override;
    void OnStart() override;
    void SetMuteMusic();

    // The run's music is starting: the menu's steps aside.
    void RunMusicStarted();
    // The run's music has stopped (a death): the menu's comes back.
    void RunMusicStopped();
    bool menuMusicPlaying() const;

    // The marker's path in a persistent data folder.
    static std::string MarkerPath(const std::string& dataDir);
    // The kept choice for this data folder: true when the player switched the music off.
    static bool KeptMute(const std::string& dataDir);
    // Keeps the choice; false when the folder cannot hold it (the choice then lasts this session).
    static bool KeepMute(const std::string& dataDir, bool mute);

private:
    void UpdateMenuMusic();
    bool inRun_ = false;
};
