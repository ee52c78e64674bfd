#include "engine/app/AppServices.h"

#include "engine/app/Engine.h"

namespace gw {

std::string AppServices::persistentDataPath() { return Engine::Get().PersistentDataPath(); }
void AppServices::Quit() { Engine::Get().Quit(); }

}  // namespace gw
