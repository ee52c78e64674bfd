#include "game/enemies/EnemySpawner.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/scene/Methods.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"
#include "game/common/Water.h"
#include "game/course/ExperimentalPathing.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/enemies/ObeliskAnimation.h"

void EnemySpawner::Describe(gw::Fields& f) {
    f("obelisk", obelisk);
    f("obeliskSpawnLocations", obeliskSpawnLocations);
    f("obeliskCount", obeliskCount);
    f("difficultyController", difficultyController);
    f("spawnEnemies", spawnEnemies);
    f("arcObelisk", arcObelisk);
    f("arcObeliskFromLevel", arcObeliskFromLevel);
    f("arcObeliskPairFromLevel", arcObeliskPairFromLevel);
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
    // The level's count is of pattern obelisks; arc obelisks come on top of it.
    int32_t n = RequiredObeliskCount() - (obeliskCount - ArcObelisksStanding());
    for (int32_t i = 0; i < n; ++i) SpawnEnemy(false);
    int32_t arcs = ArcObeliskQuotaFor(difficultyController->curLevel) - ArcObelisksStanding();
    for (int32_t i = 0; i < arcs; ++i)
        if (DrawArcObelisk()) SpawnEnemy(true);
}

int32_t EnemySpawner::ArcObeliskQuotaFor(int32_t level) const {
    if (arcObelisk.empty() || level < arcObeliskFromLevel) return 0;
    return level < arcObeliskPairFromLevel ? 1 : 2;
}

void EnemySpawner::ClearComingStretch() {
    for (auto& [o, point] : activeObelisks) {
        gw::GameObject* go = o.Get();
        gw::GameObject* p = point.Get();
        if (!go || go->IsDestroyed() || !p || !OnComingStretch(*p)) continue;
        // Paused for its patterns: it sinks the way it always ends. Still rising (the first half
        // of its clip): it goes now. Already sinking: it is gone before the stretch gets there.
        // An arc obelisk has no sinking to come (its clip ends standing, and it stands until its
        // health runs out), so it goes now whatever its clip has done.
        ObeliskAnimation* anim = go->GetComponentInChildren<ObeliskAnimation>();
        gw::Animator* animator = anim ? anim->GetComponent<gw::Animator>() : nullptr;
        const bool arc = std::any_of(arcStanding_.begin(), arcStanding_.end(),
                                     [&](const gw::Ref<gw::GameObject>& a) { return a.Get() == go; });
        if (!arc && animator && !animator->enabled())
            anim->ContinueAnimation();
        else if (arc || !animator || animator->normalizedTime() < 0.5f)
            go->scene()->Destroy(go);
    }
}

bool EnemySpawner::IsOccupied(const gw::GameObject* spawnPoint) const {
    return std::any_of(activeObelisks.begin(), activeObelisks.end(),
                       [&](auto& e) { return e.second.Get() == spawnPoint; });
}

bool EnemySpawner::StandsInWater(const gw::GameObject& spawnPoint) const {
    return Water::PointsIn(gw::vec2(spawnPoint.transform().position()), footprint * 0.5f) == 5;
}

bool EnemySpawner::OnComingStretch(const gw::GameObject& spawnPoint) const {
    const ExperimentalPathing* path = difficultyController ? difficultyController->pathController.Get() : nullptr;
    return path && path->OnComingStretch(gw::vec2(spawnPoint.transform().position()), footprint * 0.5f);
}

bool EnemySpawner::OnTurnBand(const gw::GameObject& spawnPoint) const {
    const ExperimentalPathing* path = difficultyController ? difficultyController->pathController.Get() : nullptr;
    return path && path->OnTurnBand(gw::vec2(spawnPoint.transform().position()), footprint * 0.5f);
}

int32_t EnemySpawner::ArcObelisksStanding() const {
    return static_cast<int32_t>(
        std::count_if(arcStanding_.begin(), arcStanding_.end(), [&](const gw::Ref<gw::GameObject>& o) {
            return o &&
                   std::any_of(activeObelisks.begin(), activeObelisks.end(), [&](auto& e) { return e.first == o; });
        }));
}

bool EnemySpawner::DrawArcObelisk() {
    // Called only where the level has a place for one: before the arc obelisk's levels nothing
    // is drawn, so the early game plays as it always has.
    return spawnEnemies && gw::Random::Global().Range(0, 100) < arcObeliskChance;
}

bool EnemySpawner::SpawnEnemy(bool arc) {
    if (!spawnEnemies) return false;
    // A spawner that is itself going (the scene is being torn down) places nothing more.
    if (gameObject().IsDestroyed()) return false;
    auto& rng = gw::Random::Global();
    const gw::TemplateRef& tmpl =
        arc ? gw::At(arcObelisk, rng.Range(0, static_cast<int>(arcObelisk.size())), "arcObelisk")
            : gw::At(obelisk, rng.Range(0, static_cast<int>(obelisk.size())), "obelisk");
    // An obelisk stands in the water beside the course, never on the stone the character runs
    // on nor where the stretch after a coming turn will run: the draw is among the points whose
    // whole footprint is water now and off that stretch (when none is, as on a course with no
    // water colliders, among those off it, and failing that among all). Of those it takes the
    // ones off the band where the next turn, whenever it comes, lays its stretch, if any are: an
    // obelisk raised there would sink again at that turn, its patterns cut short.
    // Kept between draws: a spawn that allocated its candidate lists would hitch its frame.
    std::vector<gw::GameObject*>& points = drawPoints_;
    std::vector<gw::GameObject*>& offStretch = drawOffStretch_;
    points.clear();
    offStretch.clear();
    for (auto& ref : obeliskSpawnLocations) {
        gw::GameObject* p = ref.Get();
        if (!p || OnComingStretch(*p)) continue;
        offStretch.push_back(p);
        if (StandsInWater(*p)) points.push_back(p);
    }
    if (points.empty()) points.assign(offStretch.begin(), offStretch.end());
    if (points.empty())
        for (auto& ref : obeliskSpawnLocations) points.push_back(ref.Get());
    if (std::any_of(points.begin(), points.end(), [&](gw::GameObject* p) { return p && !OnTurnBand(*p); }))
        std::erase_if(points, [&](gw::GameObject* p) { return !p || OnTurnBand(*p); });
    int count = static_cast<int>(points.size());
    gw::GameObject* point = gw::At(points, rng.Range(0, count), "obeliskSpawnLocations");
    // Up to five new picks avoid a taken point; the sixth pick stands even if taken.
    for (int tries = 0; tries < 5 && IsOccupied(point); ++tries)
        point = gw::At(points, rng.Range(0, count), "obeliskSpawnLocations");
    if (!point) throw gw::EngineError("spawn point is gone");
    if (point->IsDestroyed()) return false;
    gw::GameObject& o = gw::Instantiate(tmpl, point);
    activeObelisks.emplace_back(&o, point);
    ++obeliskCount;
    if (arc) {
        std::erase_if(arcStanding_, [](const gw::Ref<gw::GameObject>& a) { return !a; });
        arcStanding_.emplace_back(&o);
    }
    return true;
}
