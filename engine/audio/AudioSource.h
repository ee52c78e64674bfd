#pragma once
// Plays AudioClips from an object. `Play` (re)starts the source's clip, `PlayOneShot` layers
// another clip over it without touching it; `isPlaying` is about the source's own clip.
// Volume and mute changes apply to sounds already playing from the next frame.
// With `playOnAwake` (the default) the clip starts whenever the source becomes enabled and
// active; disabling or removing the source stops all its sounds. A clip made as a loop (music)
// always loops.
#include <cstdint>

#include "engine/audio/AudioClip.h"
#include "engine/scene/Asset.h"
#include "engine/scene/Component.h"

namespace gw {

class AudioSystem;

class AudioSource : public Component {
public:
    Asset<AudioClip> clip;
    float volume = 1;  // 0..1
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    // Sounds this source was asked to start (Play and PlayOneShot, heard or refused by the clip's
    // limits): what a driver or a test reads to tell when something sounded.
    int32_t plays = 0;

    ~AudioSource() override;
    void Describe(Fields& f) override;
    void Bind(Methods& m) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

    void Play();
    void Stop();
    bool isPlaying() const;
    void PlayOneShot(Asset<AudioClip> oneShot) { PlayOneShot(oneShot, 1.0f); }
    void PlayOneShot(const Asset<AudioClip>& oneShot, float volumeScale);

    float effectiveVolume() const;

private:
    AudioSystem& Audio() const;
    uint64_t voice_ = 0;
    float appliedVolume_ = -1;  // what the mixer was last told
};

}  // namespace gw
