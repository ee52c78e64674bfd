#pragma once
// The audio device (SDL2_mixer) and a record of every playback, heard or not.
#include "engine/app/EngineSystem.h"

namespace gw {

class AudioSystem : public EngineSystem {
public:
    explicit AudioSystem(bool headless);
    ~AudioSystem() override;

private:
    bool headless_;
};

}  // namespace gw
