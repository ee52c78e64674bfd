#pragma once
// Sounds for things no single component owns: a press on a menu or HUD button, and the obelisks'
// volleys (heard as new bullets entering the pool). Played through this object's AudioSource;
// the audio system's per-clip limits keep a dense screen from turning into a roar.
#include <cstdint>

#include "engine/audio/AudioClip.h"
#include "engine/scene/Asset.h"
#include "engine/scene/Component.h"

class SoundCues : public gw::Component {
public:
    gw::Asset<gw::AudioClip> buttonSound;
    gw::Asset<gw::AudioClip> volleySound;
    float buttonVolume = 0.8f;
    float volleyVolume = 0.35f;

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

private:
    void PlayClip(const gw::Asset<gw::AudioClip>& clip, float volume);
    int32_t lastBullets_ = -1;
};
