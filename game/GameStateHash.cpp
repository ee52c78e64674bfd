/*
 * Feeds the scene's objects, the clock, the bullet count, the run metrics and the level into one
 * 64-bit hash. Two results can be compared only if both were made from the same list of values, so
 * adding or removing one here changes what the determinism test pins.
 */
#include "game/GameStateHash.h"

#include "engine/app/Engine.h"
#include "engine/core/StateHash.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/patterns/BulletManager.h"
#include "game/progress/CurrentRunMetrics.h"

uint64_t GameStateHash::Of(gw::Engine& game) {
    gw::StateHash h;
    game.scene().ForEachObject([&](gw::GameObject& g) {
        h.Add(g.name());
        h.Add(uint64_t{g.activeInHierarchy()});
        const gw::vec3 p = g.transform().position();
        const gw::quat q = g.transform().rotation();
        // Passed unrounded, so even a tiny drift in a pose is handed to the hash.
        for (float v : {p.x, p.y, p.z, q.w, q.x, q.y, q.z}) h.Add(v);
    });
    const gw::Clock& clock = game.clock();
    h.Add(clock.time());
    h.Add(clock.realTime());
    h.Add(clock.timeScale());
    // A missing pool, metrics or level component adds nothing at all, not a zero.
    if (BulletManager* pool = BulletManager::instance.Get()) h.Add(pool->bulletCount);
    if (gw::GameObject* gc = game.scene().FindWithTag("GameController"))
        if (auto* m = gc->GetComponent<CurrentRunMetrics>()) {
            h.Add(m->distanceRan);
            h.Add(m->bulletsAvoided);
            h.Add(m->gemsCollected);
        }
    if (gw::GameObject* dc = game.scene().FindWithTag("DifficultyController"))
        if (auto* d = dc->GetComponent<ExperimentalDifficulty>()) h.Add(d->curLevel);
    return h.value();
}
