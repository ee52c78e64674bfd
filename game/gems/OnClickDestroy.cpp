/*
 * Polls for button 0 going down and destroys its own object; a button already held does not count.
 */
#include "game/gems/OnClickDestroy.h"

#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

void OnClickDestroy::OnFrame() {
    if (!gw::Input::GetMouseButtonDown(0)) return;
    if (gw::Scene* s = gameObject().scene()) s->Destroy(&gameObject());
}
