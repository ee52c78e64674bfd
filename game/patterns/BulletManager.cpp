#include "game/patterns/BulletManager.h"

#include <exception>

#include "engine/core/Log.h"
#include "engine/scene/Methods.h"
#include "game/patterns/Bullet.h"
#include "game/progress/CurrentRunMetrics.h"

void BulletManager::Describe(gw::Fields& f) {
    f("bulletTemplates", bulletTemplates);
    f("player", player);
    f("MainCam", MainCam);
    f("bulletCount", bulletCount);
    f("rank", rank);
    f("bulletLifespan", bulletLifespan);
    f("timePerFrame", timePerFrame);
    f("metrics", metrics);
}

void BulletManager::Bind(gw::Methods& m) {
    m("DeactivateAll", &BulletManager::DeactivateAll);
    m("GetBulletCount", &BulletManager::GetBulletCount);
}

void BulletManager::OnCreate() {
    instance = this;
    bullets.clear();
    bullets.resize(bulletTemplates.size());
}

void BulletManager::OnPhysicsStep() {
    const Bullet::StepContext ctx = Bullet::StepContext::Current();
    for (BulletList& list : bullets) {
        // Bullets made during the pass start stepping next time, as the engine's own pass does.
        const size_t n = list.bl.size();
        for (size_t i = 0; i < n && i < list.bl.size(); ++i) {
            Bullet* b = list.bl[i].Get();
            if (!b || !b->Steps()) continue;
            // A fault ends only this bullet's step, logged as the engine logs a hook's.
            try {
                b->StepFlight(ctx);
            } catch (const std::exception& e) {
                gw::Log::Error("{}: OnPhysicsStep: {}", b->DebugName(), e.what());
            }
        }
    }
}

BulletManager& BulletManager::Get() {
    BulletManager* p = instance.Get();
    if (!p) throw gw::EngineError("no BulletManager in the scene");
    return *p;
}

void BulletManager::CountAvoided() {
    if (CurrentRunMetrics* m = metrics.Get()) m->Changebullets();
}

void BulletManager::DeactivateAll() {
    for (BulletList& list : bullets)
        for (gw::Ref<Bullet>& b : list.bl)
            if (Bullet* p = b.Get()) p->Deactivate();
}
