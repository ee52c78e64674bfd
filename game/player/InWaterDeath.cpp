/*
 * Kills the DragPlayer on an object tagged "Player" that enters this trigger; other objects pass
 * through without effect.
 */
#include "game/player/InWaterDeath.h"

#include "engine/physics/Collider.h"
#include "game/player/DragPlayer.h"

void InWaterDeath::OnTrigger(gw::Collider& other) {
    gw::GameObject& o = other.gameObject();
    if (!o.CompareTag("Player")) return;
    if (auto* player = o.GetComponent<DragPlayer>()) player->KillPlayer(DragPlayer::kOffScreenDeath);
}
