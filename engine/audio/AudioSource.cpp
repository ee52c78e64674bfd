#include "engine/audio/AudioSource.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/Methods.h"

namespace gw {

void AudioSource::Describe(Fields& f) {
    f("clip", clip);
    f("volume", volume);
    f("loop", loop);
    f("playOnAwake", playOnAwake);
    f("mute", mute);
}

void AudioSource::Bind(Methods& m) {
    m("Play", &AudioSource::Play);
    m("Stop", &AudioSource::Stop);
    m("PlayOneShot", static_cast<void (AudioSource::*)(Asset<AudioClip>)>(&AudioSource::PlayOneShot));
}

AudioSource::~AudioSource() {
    if (Engine* e = Engine::TryGet()) e->audio().StopSource(*this);
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Engine::Get().audio().StopSource(*this);
    voice_ = 0;
}

void AudioSource::OnFrame() {
    float v = effectiveVolume();
    if (v == appliedVolume_) return;
    appliedVolume_ = v;
    Engine::Get().audio().SourceVolumeChanged(*this);
}

float AudioSource::effectiveVolume() const { return mute ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }

void AudioSource::Play() {
    if (!isActiveAndEnabled()) {
        Log::Warning("{}: Play on a disabled or inactive audio source", DebugName());
        return;
    }
    if (!clip) {
        Log::Warning("{}: Play without a clip", DebugName());
        return;
    }
    AudioSystem& audio = Engine::Get().audio();
    audio.Stop(voice_);
    voice_ = audio.Play(*clip, *this, 1.0f, loop || clip->loop(), false);
    appliedVolume_ = effectiveVolume();
}

void AudioSource::Stop() {
    Engine::Get().audio().Stop(voice_);
    voice_ = 0;
}

bool AudioSource::isPlaying() const { return voice_ != 0 && Engine::Get().audio().IsPlaying(voice_); }

void AudioSource::PlayOneShot(Asset<AudioClip> oneShot, float volumeScale) {
    if (!isActiveAndEnabled()) {
        Log::Warning("{}: PlayOneShot on a disabled or inactive audio source", DebugName());
        return;
    }
    if (!oneShot) {
        Log::Warning("{}: PlayOneShot without a clip", DebugName());
        return;
    }
    Engine::Get().audio().Play(*oneShot, *this, volumeScale, false, true);
}

}  // namespace gw
