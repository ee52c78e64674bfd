#include "game/patterns/BulletManager.h"

#include "engine/data/Methods.h"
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
