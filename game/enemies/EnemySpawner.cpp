#include "game/enemies/EnemySpawner.h"

#include <algorithm>

#include "engine/scene/Methods.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsWorld.h"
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
    f("footprint", footprint);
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

bool EnemySpawner::StandsInWater(const gw::GameObject& spawnPoint) const {
    const gw::vec2 at(spawnPoint.transform().position());
    const gw::vec2 half = footprint * 0.5f;
    const uint32_t water = 1u << kWaterLayer;
    for (gw::vec2 corner : {gw::vec2(0, 0), gw::vec2(-half.x, -half.y), gw::vec2(half.x, -half.y),
                            gw::vec2(-half.x, half.y), gw::vec2(half.x, half.y)})
        if (!gw::Physics2D::OverlapPoint(at + corner, water)) return false;
    return true;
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
    // An obelisk stands in the water beside the course, never on the stone the character runs
    // on: the draw is among the points whose whole footprint is water now (all of them when none
    // is, as on a course with no water colliders).
    std::vector<gw::GameObject*> points;
    for (auto& ref : obeliskSpawnLocations)
        if (gw::GameObject* p = ref.Get(); p && StandsInWater(*p)) points.push_back(p);
    if (points.empty())
        for (auto& ref : obeliskSpawnLocations) points.push_back(ref.Get());
    int count = static_cast<int>(points.size());
    gw::GameObject* point = gw::At(points, rng.Range(0, count), "obeliskSpawnLocations");
    // Up to five new picks avoid a taken point; the sixth pick stands even if taken.
    for (int tries = 0; tries < 5 && IsOccupied(point); ++tries)
        point = gw::At(points, rng.Range(0, count), "obeliskSpawnLocations");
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
