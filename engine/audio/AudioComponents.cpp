#include "engine/audio/AudioSource.h"
#include "engine/scene/TypeRegistry.h"

namespace gw {

// Component types of this folder, by the names scenes use.
void RegisterAudioComponents() { TypeRegistry::Register<AudioSource>("AudioSource"); }

}  // namespace gw
