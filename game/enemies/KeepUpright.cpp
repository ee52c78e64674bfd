/*
 * Overwrites the object's rotation with the identity quaternion, w given first.
 */
#include "game/enemies/KeepUpright.h"

#include "engine/scene/GameObject.h"

void KeepUpright::Hold() { transform().SetRotation(gw::quat(1, 0, 0, 0)); }
