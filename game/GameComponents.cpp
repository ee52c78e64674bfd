#include "game/GameComponents.h"

#include "engine/data/TypeRegistry.h"



void RegisterGameComponents() {
    // One line per type: gw::TypeRegistry::Register<DragPlayer>("DragPlayer");
}


