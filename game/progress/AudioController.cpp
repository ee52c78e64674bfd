#include "game/progress/AudioController.h"

#include "engine/data/Fields.h"
#include "engine/data/Methods.h"

void AudioController::Describe(gw::Fields& f) { f("muteMusic", muteMusic); }
void AudioController::Bind(gw::Methods& m) { m("SetMuteMusic", &AudioController::SetMuteMusic); }
