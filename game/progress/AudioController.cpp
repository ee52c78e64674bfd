#include "game/progress/AudioController.h"

#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"

void AudioController::Describe(gw::Fields& f) { f("muteMusic", muteMusic); }
void AudioController::Bind(gw::Methods& m) { m("SetMuteMusic", &AudioController::SetMuteMusic); }
