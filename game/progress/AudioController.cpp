#include "game/progress/AudioController.h"

#include "engine/audio/AudioSource.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"

using namespace gw;

void AudioController::Describe(Fields& f) {
    f("muteMusic", muteMusic);
    f("menuMusic", menuMusic);
    f("menuMusicVolume", menuMusicVolume);
}

void AudioController::Bind(Methods& m) {
    m("SetMuteMusic", &AudioController::SetMuteMusic);
    m("RunMusicStarted", &AudioController::RunMusicStarted);
    m("RunMusicStopped", &AudioController::RunMusicStopped);
}

void AudioController::OnStart() { UpdateMenuMusic(); }

void AudioController::SetMuteMusic() {
    muteMusic = !muteMusic;
    UpdateMenuMusic();
}

void AudioController::RunMusicStarted() {
    inRun_ = true;
    UpdateMenuMusic();
}

void AudioController::RunMusicStopped() {
    inRun_ = false;
    UpdateMenuMusic();
}

bool AudioController::menuMusicPlaying() const {
    const auto* source = GetComponent<AudioSource>();
    return source && source->isPlaying();
}

void AudioController::UpdateMenuMusic() {
    auto* source = GetComponent<AudioSource>();
    if (!source || !menuMusic || !source->isActiveAndEnabled()) return;
    const bool wanted = !muteMusic && !inRun_;
    if (!wanted) {
        source->Stop();
        return;
    }
    if (source->isPlaying()) return;
    source->clip = menuMusic;
    source->volume = menuMusicVolume;
    source->Play();
}
