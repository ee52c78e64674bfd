/*
 * Runs an enemy's firing as two levels of sequence that share the shooting flag. OnStart looks up
 * the difficulty and enemy components, then starts Shoot, which refreshes the bullet speed and
 * count each round and starts the next pattern by name. The pattern raises shooting, fires through
 * FireArc or PlaceBullet with pauses between, and lowers the flag at its end, which is what lets
 * Shoot begin another round. PlaceBullet creates and sets up every bullet, while the damage for it
 * is charged by the caller.
 */
#include "game/arcs/BulletSpawner.h"

#include "engine/core/EngineError.h"
#include "engine/math/Random.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "game/arcs/ArcGeometry.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/enemies/EnemyController.h"

namespace {
constexpr double kFirstPause = 2.0;     // game seconds before the first pattern
constexpr double kInPattern = 0.25;     // game seconds between bullets or arcs of a pattern
// The radius field sizes only the arcs of SpawnDelayedArcBullets; the other three patterns use
// these fixed radii.
constexpr float kInstantRadius = 2.0f;  // "SpawnInstantArcBullets"
constexpr float kMultiRadius = 1.0f;    // "SpawnMultiInstantArc" and "OddEvenInstantArcs"
constexpr float kMultiSpeed = 0.75f;    // of curBulletSpeed, "SpawnMultiInstantArc"

// 3, 4 or 5 arcs.
int32_t DrawArcCount() { return gw::Random::Global().Range(3, 6); }
}  // namespace

void BulletSpawner::Describe(gw::Fields& f) {
    f("curBulletCount", curBulletCount);
    f("bulletTemplate", bulletTemplate);
    f("radius", radius);
    f("startingAngle", startingAngle);
    f("finalAngle", finalAngle);
    f("curBulletFrequency", curBulletFrequency);
    f("curBulletSpeed", curBulletSpeed);
    f("player", player);
    f("bulletPatterns", bulletPatterns);
    f("shooting", shooting);
    f("dc", dc);
    f("enemyController", enemyController);
}

// OnStart and Shoot start sequences by these strings, so an entry in bulletPatterns must match a
// pattern's name here; rename both together.
void BulletSpawner::Bind(gw::Methods& m) {
    m("StartShooting", &BulletSpawner::StartShooting);
    m("CurrentPattern", &BulletSpawner::CurrentPattern);
    m("InstantSemiCircle", &BulletSpawner::InstantSemiCircle);
    m("SpawnInstantArcBullets", &BulletSpawner::SpawnInstantArcBullets);
    m("SpawnDelayedArcBullets", &BulletSpawner::SpawnDelayedArcBullets);
    m("SpawnMultiInstantArc", &BulletSpawner::SpawnMultiInstantArc);
    m("OddEvenInstantArcs", &BulletSpawner::OddEvenInstantArcs);
    m("Shoot", &BulletSpawner::Shoot);
}

void BulletSpawner::OnStart() {
    gw::GameObject* d = gameObject().scene()->FindWithTag("DifficultyController");
    dc = d ? d->GetComponent<ExperimentalDifficulty>() : nullptr;
    enemyController = GetComponent<EnemyController>();
    StartSequence("Shoot");
}

// The rotation is read on every call, so an enemy that turns during SpawnDelayedArcBullets also
// turns the positions of the bullets still to come.
gw::vec3 BulletSpawner::InstantSemiCircle(gw::vec3 center, float r, int32_t curCount, int32_t totalCount) {
    ArcGeometry arc{startingAngle, finalAngle, ArcGeometry::SpinOf(transform().rotation())};
    return arc.Position(center, r, curCount, totalCount);
}

int32_t BulletSpawner::DrawArcSize() { return gw::Random::Global().Range(3, curBulletCount); }

void BulletSpawner::PlaceBullet(gw::vec3 center, float r, int32_t i, int32_t t, float speed,
                                OldBullet::movementType how) {
    gw::vec3 at = InstantSemiCircle(center, r, i, t);
    gw::GameObject& bullet = gw::Instantiate(bulletTemplate, at, ArcGeometry::FacingCenter(at, center));
    OldBullet* ob = bullet.GetComponent<OldBullet>();
    if (!ob) {
        // Removed before the throw, so that a wrong template leaves no stray object in the scene.
        bullet.scene()->Destroy(&bullet);
        throw gw::EngineError("bulletTemplate " + bulletTemplate.path() + " has no OldBullet");
    }
    // The false rules out bouncing, so the bullet flies on kFlyingLayer. Without this call
    // initialized would stay false and the bullet would end at its first physics step.
    ob->BulletSetup(false, speed, how);
}

void BulletSpawner::FireArc(gw::vec3 center, float r, int32_t t, float speed, OldBullet::movementType how) {
    for (int32_t i = 0; i < t; ++i) {
        PlaceBullet(center, r, i, t, speed, how);
        enemyController->TakeDamage(1);
    }
}

gw::Sequence BulletSpawner::Shoot() {
    co_await gw::GameSeconds(kFirstPause);
    // The remainders below divide by the list's size, so an empty list has to stop the sequence
    // here.
    if (bulletPatterns.empty()) throw gw::EngineError("bulletPatterns is empty");
    size_t counter = 0;
    for (;;) {
        while (shooting) co_await gw::NextFrame{};
        curBulletSpeed = dc->GetBulletSpeed();
        curBulletCount = dc->GetCurBulletCount();
        // counter was wrapped with the size of the previous round; wrapping again keeps the index
        // valid if the list has shrunk since. A counter of 3 with two patterns left gives 1.
        current_ = counter % bulletPatterns.size();
        StartSequence(gw::At(bulletPatterns, current_, "bulletPatterns"));
        co_await gw::RealSeconds(curBulletFrequency);
        // Read after the wait, so a new pause first applies in the next round; the first round
        // uses the field's own starting value.
        curBulletFrequency = dc->GetBulletFrequency();
        counter = (counter + 1) % bulletPatterns.size();
    }
}

gw::Sequence BulletSpawner::SpawnInstantArcBullets() {
    shooting = true;
    gw::vec3 center = transform().position();
    float speed = curBulletSpeed;
    FireArc(center, kInstantRadius, DrawArcSize(), speed, OldBullet::movementType::Homing);
    // Holds shooting up until the next frame; this co_await is also what makes the function a
    // coroutine.
    co_await gw::NextFrame{};
    shooting = false;
}

gw::Sequence BulletSpawner::SpawnDelayedArcBullets() {
    shooting = true;
    // Centre and speed are taken once, so the arc keeps one centre even if the enemy moves during
    // the pauses. Six bullets take 1.5 game seconds.
    gw::vec3 center = transform().position();
    float speed = curBulletSpeed;
    int32_t n = DrawArcSize();
    for (int32_t i = 0; i < n; ++i) {
        PlaceBullet(center, radius, i, n, speed, OldBullet::movementType::Angular);
        co_await gw::GameSeconds(kInPattern);
        enemyController->TakeDamage(1);
    }
    shooting = false;
}

gw::Sequence BulletSpawner::SpawnMultiInstantArc() {
    shooting = true;
    int32_t w = DrawArcCount();
    for (int32_t a = 0; a < w; ++a) {
        // Read again for each arc, so successive arcs start from wherever the enemy has moved to.
        gw::vec3 center = transform().position();
        float speed = kMultiSpeed * curBulletSpeed;
        FireArc(center, kMultiRadius, DrawArcSize(), speed, OldBullet::movementType::Angular);
        co_await gw::GameSeconds(kInPattern);
    }
    shooting = false;
}

gw::Sequence BulletSpawner::OddEvenInstantArcs() {
    shooting = true;
    int32_t w = DrawArcCount();
    for (int32_t a = 0; a < w; ++a) {
        gw::vec3 center = transform().position();
        float speed = curBulletSpeed;
        FireArc(center, kMultiRadius, DrawArcSize(), speed, OldBullet::movementType::Angular);
        co_await gw::GameSeconds(kInPattern);
        // Not drawn at random: with a curBulletCount of 8 the first arc has 3 to 7 bullets and
        // this one 7. Both arcs of a pair share one centre, though 0.25 game seconds lie between
        // them.
        FireArc(center, kMultiRadius, curBulletCount - 1, speed, OldBullet::movementType::Angular);
        co_await gw::GameSeconds(kInPattern);
    }
    shooting = false;
}
