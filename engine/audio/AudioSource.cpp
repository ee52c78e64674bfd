/*
 * Plays clips through the audio system on behalf of one component. Play keeps the handle of a
 * single main voice in voice_, where 0 means none, and Stop and isPlaying act on that voice alone.
 * PlayOneShot keeps no handle, so its sounds can overlap the main voice and each other. OnFrame
 * passes volume and mute changes on to the audio system.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>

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
    f("plays", plays);
}

void AudioSource::Bind(Methods& m) {
    m("Play", &AudioSource::Play);
    m("Stop", &AudioSource::Stop);
    // The cast picks the overload that takes only a clip, since PlayOneShot also has a form with a
    // volume scale.
    m("PlayOneShot", static_cast<void (AudioSource::*)(Asset<AudioClip>)>(&AudioSource::PlayOneShot));
}

AudioSource::~AudioSource() {
    // Looked up without insisting, as the audio system may be absent by the time the component is
    // destroyed.
    if (AudioSystem* a = FindService<AudioSystem>()) a->StopSource(*this);
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Audio().StopSource(*this);
    voice_ = 0;
}

AudioSystem& AudioSource::Audio() const { return Service<AudioSystem>("audio system"); }

void AudioSource::OnFrame() {
    float v = effectiveVolume();
    // The audio system is told only when the effective volume differs from the last one applied.
    if (v == appliedVolume_) return;
    appliedVolume_ = v;
    Audio().SourceVolumeChanged(*this);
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
    ++plays;
    AudioSystem& audio = Audio();
    // A second Play replaces the main voice instead of layering over it.
    audio.Stop(voice_);
    voice_ = audio.Play(*clip, *this, 1.0f, loop || clip->loop(), false);
    appliedVolume_ = effectiveVolume();
}

void AudioSource::Stop() {
    Audio().Stop(voice_);
    voice_ = 0;
}

bool AudioSource::isPlaying() const { return voice_ != 0 && Audio().IsPlaying(voice_); }

void AudioSource::PlayOneShot(const Asset<AudioClip>& oneShot, float volumeScale) {
    if (!isActiveAndEnabled()) {
        Log::Warning("{}: PlayOneShot on a disabled or inactive audio source", DebugName());
        return;
    }
    if (!oneShot) {
        Log::Warning("{}: PlayOneShot without a clip", DebugName());
        return;
    }
    ++plays;
    Audio().Play(*oneShot, *this, volumeScale, false, true);
}

}  // namespace gw
