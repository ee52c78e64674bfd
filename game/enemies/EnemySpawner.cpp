#include "game/enemies/EnemySpawner.h"

#include <algorithm>

#include "engine/scene/Methods.h"
#include "engine/math/Random.h"
#include "engine/scene/Scene.h"
#include "game/difficulty/ExperimentalDifficulty.h"

void EnemySpawner::Describe(gw::Fields& f) {
    f("obelisk", obelisk);
    f("obeliskSpawnLocations", obeliskSpawnLocations);
    f("obeliskCount", obeliskCount);
    f("difficultyController", difficultyController);
    f("spawnEnemies", spawnEnemies);
    f("arcObelisk", arcObelisk);
    f("arcObeliskFromLevel", arcObeliskFromLevel);
    f("arcObeliskChance", arcObeliskChance);
}

void EnemySpawner::Bind(gw::Methods& m) {
    m("StartEnemies", &EnemySpawner::StartEnemies);
    m("StopEnemies", &EnemySpawner::StopEnemies);
    m("ClearObelisks", &EnemySpawner::ClearObelisks);
    m("ObeliskDeath", &EnemySpawner::ObeliskDeath);
    m("SetSpawnEnemies", &EnemySpawner::SetSpawnEnemies);
}

void EnemySpawner::StartEnemies() {
    spawnEnemies = true;
    ObeliskCountCheck();
}

void EnemySpawner::StopEnemies() {
    ClearObelisks();
    spawnEnemies = false;
}

void EnemySpawner::ClearObelisks() {
    auto copy = activeObelisks;
    for (auto& entry : copy) {
        auto& o = entry.first;  // a plain reference: clang 14 cannot capture a structured binding
        std::erase_if(activeObelisks, [&](auto& e) { return e.first == o; });
        if (gw::GameObject* go = o.Get()) go->scene()->Destroy(go);
    }
}

void EnemySpawner::removeObelisk(gw::GameObject* o) {
    std::erase_if(activeObelisks, [&](auto& e) { return e.first == o || !e.first; });
    --obeliskCount;
    ObeliskCountCheck();
}

void EnemySpawner::ObeliskDeath() {
    --obeliskCount;
    ObeliskCountCheck();
}

int32_t EnemySpawner::RequiredObeliskCountFor(int32_t level) {
    if (level < 10) return 1;
    return (level / 10) % 2 == 1 ? 2 : 1;
}

int32_t EnemySpawner::RequiredObeliskCount() { return RequiredObeliskCountFor(difficultyController->curLevel); }

void EnemySpawner::ObeliskCountCheck() {
    int32_t n = RequiredObeliskCount() - obeliskCount;
    for (int32_t i = 0; i < n; ++i) SpawnEnemy();
}

bool EnemySpawner::IsOccupied(const gw::GameObject* spawnPoint) const {
    return std::any_of(activeObelisks.begin(), activeObelisks.end(),
                       [&](auto& e) { return e.second.Get() == spawnPoint; });
}

bool EnemySpawner::ArcObeliskStanding() const {
    return std::any_of(arcStanding_.begin(), arcStanding_.end(), [&](const gw::Ref<gw::GameObject>& o) {
        return o && std::any_of(activeObelisks.begin(), activeObelisks.end(), [&](auto& e) { return e.first == o; });
    });
}

const gw::TemplateRef& EnemySpawner::PickTemplate(bool& arc) {
    auto& rng = gw::Random::Global();
    // No draw at all before the arc obelisk's levels: the early game plays as it always has.
    arc = !arcObelisk.empty() && difficultyController->curLevel >= arcObeliskFromLevel && !ArcObeliskStanding() &&
          rng.Range(0, 100) < arcObeliskChance;
    if (arc) return gw::At(arcObelisk, rng.Range(0, static_cast<int>(arcObelisk.size())), "arcObelisk");
    return gw::At(obelisk, rng.Range(0, static_cast<int>(obelisk.size())), "obelisk");
}

void EnemySpawner::SpawnEnemy() {
    if (!spawnEnemies) return;
    // A spawner that is itself going (the scene is being torn down) places nothing more.
    if (gameObject().IsDestroyed()) return;
    auto& rng = gw::Random::Global();
    bool arc = false;
    const gw::TemplateRef& tmpl = PickTemplate(arc);
    int count = static_cast<int>(obeliskSpawnLocations.size());
    gw::GameObject* point = gw::At(obeliskSpawnLocations, rng.Range(0, count), "obeliskSpawnLocations").Get();
    // Up to five new picks avoid a taken point; the sixth pick stands even if taken.
    for (int tries = 0; tries < 5 && IsOccupied(point); ++tries)
        point = gw::At(obeliskSpawnLocations, rng.Range(0, count), "obeliskSpawnLocations").Get();
    if (!point) throw gw::EngineError("spawn point is gone");
    if (point->IsDestroyed()) return;
    gw::GameObject& o = gw::Instantiate(tmpl, point);
    activeObelisks.emplace_back(&o, point);
    ++obeliskCount;
    if (arc) {
        std::erase_if(arcStanding_, [](const gw::Ref<gw::GameObject>& a) { return !a; });
        arcStanding_.emplace_back(&o);
    }
}
