#pragma once
// Keeps the level's number of obelisks standing: places each new one, from a random template, at a
// random free spawn point, and tops the number up whenever one goes. Spawning is switched on at the
// start of a run and after an intermission, and off for intermissions and at the player's death.
#include <utility>
#include <vector>

#include "engine/data/Template.h"
#include "engine/scene/Component.h"

class ExperimentalDifficulty;

class EnemySpawner : public gw::Component {
public:
    std::vector<gw::TemplateRef> obelisk;
    std::vector<gw::Ref<gw::GameObject>> obeliskSpawnLocations;
    // Each standing obelisk with the spawn point it was placed at, in placement order.
    std::vector<std::pair<gw::Ref<gw::GameObject>, gw::Ref<gw::GameObject>>> activeObelisks;
    int32_t obeliskCount = 0;  // every obelisk standing, arc obelisks included
    gw::Ref<ExperimentalDifficulty> difficultyController;
    bool spawnEnemies = true;
    // The second kind of obelisk, which fires arcs (BulletSpawner) instead of patterns. It stands
    // beside the level's pattern obelisks, never in their place, and its pace and density follow
    // the level, so it is what makes each level harder than the last where the pattern obelisks
    // stay the same. From `arcObeliskFromLevel` on one is kept standing (a gone one is replaced at
    // once, by `arcObeliskChance` percent at each top-up), and two from `arcObeliskPairFromLevel`,
    // where the pattern obelisks fall back from two to one.
    std::vector<gw::TemplateRef> arcObelisk;
    int32_t arcObeliskFromLevel = 5;
    int32_t arcObeliskPairFromLevel = 40;
    int32_t arcObeliskChance = 35;
    // The ground an obelisk covers round its spawn point, in world units; it goes only where all
    // of it is water (the "Water" layer).
    gw::vec2 footprint{1.2f, 2.5f};

    bool SpawnEnemies() const { return spawnEnemies; }
    void SetSpawnEnemies(bool on) { spawnEnemies = on; }

    void StartEnemies();
    void StopEnemies();
    void ClearObelisks();
    void removeObelisk(gw::GameObject* o);
    void ObeliskDeath();
    // The course is about to turn: an obelisk whose spawn point lies on the coming stretch sinks
    // (or goes at once while it still rises), and its replacement stands elsewhere.
    void ClearComingStretch();

    // The number of pattern obelisks `level` asks for: 1 below 10, then 2 and 1 by turns every ten
    // levels.
    static int32_t RequiredObeliskCountFor(int32_t level);
    // The number of arc obelisks kept standing at `level`.
    int32_t ArcObeliskQuotaFor(int32_t level) const;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;

private:
    void ObeliskCountCheck();
    // Places one obelisk of the kind asked for; false when none could stand.
    bool SpawnEnemy(bool arc);
    int32_t RequiredObeliskCount();
    bool IsOccupied(const gw::GameObject* spawnPoint) const;
    bool StandsInWater(const gw::GameObject& spawnPoint) const;
    bool OnComingStretch(const gw::GameObject& spawnPoint) const;
    bool OnTurnBand(const gw::GameObject& spawnPoint) const;
    // Whether a free arc obelisk place is filled now (by its chance).
    bool DrawArcObelisk();
    int32_t ArcObelisksStanding() const;

    std::vector<gw::Ref<gw::GameObject>> arcStanding_;          // arc obelisks placed, some maybe gone
    std::vector<gw::GameObject*> drawPoints_, drawOffStretch_;  // SpawnEnemy's candidates
};
