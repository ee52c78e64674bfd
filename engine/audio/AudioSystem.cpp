#include "engine/audio/AudioSystem.h"

namespace gw {

AudioSystem::AudioSystem(bool headless) : headless_(headless) {}
AudioSystem::~AudioSystem() = default;

}  // namespace gw
