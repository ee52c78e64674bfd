#include "game/patterns/PatternLab.h"

#include "engine/scene/Methods.h"
#include "engine/data/Template.h"
#include "engine/scene/Scene.h"
#include "game/patterns/BulletManager.h"

void PatternLab::Bind(gw::Methods& m) {
    m("Spawn", &PatternLab::Spawn);
    m("Clear", &PatternLab::Clear);
    m("BulletsInFlight", &PatternLab::BulletsInFlight);
}

std::string PatternLab::Spawn(std::string path) {
    gw::TemplateRef t;
    try {
        t = gw::TemplateRef::Load(path);
    } catch (const gw::ContentError& e) {
        throw gw::EngineError(e.what());
    }
    return gw::Instantiate(t, &gameObject()).Path();
}

void PatternLab::Clear() {
    gw::Scene* s = gameObject().scene();
    for (auto& child : gameObject().children())
        if (s) s->Destroy(child.get());
    if (BulletManager* pool = BulletManager::instance.Get()) pool->DeactivateAll();
}

int PatternLab::BulletsInFlight() {
    BulletManager* pool = BulletManager::instance.Get();
    return pool ? pool->bulletCount : 0;
}
