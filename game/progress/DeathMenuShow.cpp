/*
 * Switches the child and not its own object, so this component's object keeps its active state
 * while the panel is hidden.
 */
#include "game/progress/DeathMenuShow.h"

#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"

void DeathMenuShow::Bind(gw::Methods& m) {
    m("ShowDeathMenu", &DeathMenuShow::ShowDeathMenu);
    m("HideDeathMenu", &DeathMenuShow::HideDeathMenu);
}
void DeathMenuShow::ShowDeathMenu() { gw::At(gameObject().children(), 0)->SetActive(true); }
void DeathMenuShow::HideDeathMenu() { gw::At(gameObject().children(), 0)->SetActive(false); }
