#pragma once
// The older way for an enemy to shoot: fixed kinds of bullet arcs, taken in turn from a list of
// four, at a pace and density that follow the level. Sits on an enemy's root beside its
// EnemyController; every bullet fired costs the enemy one health, so it shoots until it is used
// up and destroyed.
//
// The firing loop (`Shoot`) waits 2 game seconds, then starts the patterns by name in turn: each
// starts once the previous one has ended and at least `curBulletFrequency` real seconds after the
// previous one started (slow motion does not stretch that pause; it does stretch the 0.25 s
// pauses inside the patterns). The level's speed, count and pause come from the
// ExperimentalDifficulty tagged "DifficultyController". Arcs are fans from `startingAngle` to
// `finalAngle` (see ArcGeometry) that turn with the enemy.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/Template.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "game/arcs/OldBullet.h"

class ExperimentalDifficulty;
class EnemyController;

class BulletSpawner : public gw::Component {
public:
    int32_t curBulletCount = 0;
    gw::TemplateRef bulletTemplate;
    float radius = 5;
    float startingAngle = 120;
    float finalAngle = 240;
    float curBulletFrequency = 1;
    float curBulletSpeed = 0;
    gw::Ref<gw::GameObject> player;  // not used
    std::vector<std::string> bulletPatterns{"SpawnInstantArcBullets", "SpawnDelayedArcBullets", "SpawnMultiInstantArc",
                                            "OddEvenInstantArcs"};
    bool shooting = false;
    gw::Ref<ExperimentalDifficulty> dc;
    gw::Ref<EnemyController> enemyController;

    void StartShooting() {}
    // The name of the pattern started last ("" before the first).
    std::string CurrentPattern() { return current_ < bulletPatterns.size() ? bulletPatterns[current_] : std::string(); }

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;

private:
    gw::vec3 InstantSemiCircle(gw::vec3 center, float radius, int32_t curCount, int32_t totalCount);
    gw::Sequence SpawnInstantArcBullets();
    gw::Sequence SpawnDelayedArcBullets();
    gw::Sequence SpawnMultiInstantArc();
    gw::Sequence OddEvenInstantArcs();
    gw::Sequence Shoot();

    // A random arc size: 3 up to but not including curBulletCount (3 when that is 3 or less).
    int32_t DrawArcSize();
    // Places bullet i of an arc of t around `center` and sets it up (a template without an
    // OldBullet is an error: its bullet would never fly).
    void PlaceBullet(gw::vec3 center, float r, int32_t i, int32_t t, float speed, OldBullet::movementType how);
    // A whole arc at once, the enemy paying one health per bullet.
    void FireArc(gw::vec3 center, float r, int32_t t, float speed, OldBullet::movementType how);

    // Where in bulletPatterns the pattern started last is (kept as a place, not a copy of the name:
    // an enemy's first pattern then costs no string).
    size_t current_ = static_cast<size_t>(-1);
};
