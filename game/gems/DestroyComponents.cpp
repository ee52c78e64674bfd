#include "game/gems/DestroyComponents.h"

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

void DestroyComponents::OnEnable() {
    gw::GameObject& self = gameObject();
    // Our objects list only live components (a removed one leaves no entry behind), so there are
    // no empty entries to clear: what is left to do is to report and go.
    if (self.components().empty())
        gw::Log::Warning("Cleared components from object successfully: {}", self.name());
    else
        gw::Log::Warning("Tried clearing object but could not finish: {}", self.name());
    if (gw::Scene* s = self.scene()) s->DestroyImmediate(this);
    // Nothing of this component may be touched from here on.
}
