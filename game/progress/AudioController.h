#pragma once
// Music switch on the object tagged "AudioManager". The flag is read when a run starts its music.
#include "engine/scene/Component.h"

class AudioController : public gw::Component {
public:
    bool muteMusic = false;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void SetMuteMusic() { muteMusic = !muteMusic; }
};
