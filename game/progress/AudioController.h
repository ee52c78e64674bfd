#pragma once
// Music switch on the object tagged "AudioManager". The flag is read when a run starts its music.
//
// Outside a run the same object plays the menu's music (its own AudioSource, `menuMusic`): from
// the scene's start through the intro and the menu, and again under the death menu once the
// death sound is over. The run's own music (the character's) takes over when a run starts. The
// switch silences the menu's music at once; the run's music keeps the rule above.
#include "engine/audio/AudioClip.h"
#include "engine/scene/Asset.h"
#include "engine/scene/Component.h"

class AudioController : public gw::Component {
public:
    bool muteMusic = false;
    gw::Asset<gw::AudioClip> menuMusic;
    float menuMusicVolume = 0.45f;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;
    void SetMuteMusic();

    // The run's music is starting: the menu's steps aside.
    void RunMusicStarted();
    // The run's music has stopped (a death): the menu's comes back.
    void RunMusicStopped();
    bool menuMusicPlaying() const;

private:
    void UpdateMenuMusic();
    bool inRun_ = false;
};
