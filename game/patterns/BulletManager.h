#pragma once
// The bullet pools and the settings every pattern and bullet reads (rank, frame length, lifespan,
// the player, the camera, the run metrics). One per game scene; it publishes itself through
// `instance` when it is created. Bullets are never destroyed by the pool: a free bullet is one
// whose own object is inactive, and the first free one in creation order is reused. Take and
// Return are the only ways in and out of a pool; nothing else keeps its free list.
#include <cstdint>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/data/Template.h"
#include "engine/scene/Component.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/PatternTypes.h"

class CurrentRunMetrics;

struct BulletList {
    std::vector<gw::Ref<Bullet>> bl;

private:
    friend class BulletManager;
    // Lowest index that may hold a free bullet; every entry below it is in flight. Keeps the
    // first-free search from walking the busy front of a large pool on every shot.
    size_t firstFree = 0;
    // The same bullets as plain pointers for the pool's own passes (a bullet leaving the scene
    // clears its entry), so a step does not look up a handle per bullet.
    std::vector<Bullet*> raw;
    bool fullReported = false;  // the pool reached maxPoolSize and said so
};

// Take found every bullet of the pool in flight and the pool at maxPoolSize: the shot is not fired.
struct BulletPoolFull : gw::EngineError {
    using gw::EngineError::EngineError;
};

class BulletManager : public gw::Component {
public:
    std::vector<BulletList> bullets;
    std::vector<gw::TemplateRef> bulletTemplates;
    gw::Ref<gw::GameObject> player;
    gw::Ref<gw::GameObject> MainCam;
    int32_t bulletCount = 0;
    float rank = 0;
    float bulletLifespan = 5.0f;
    float timePerFrame = 0.01666f;
    // How far one pattern may go (a hostile pattern costs at most this, and never the game); a
    // limit that is reached is logged once. The defaults leave room for 50,000 bullets in flight.
    int32_t maxBulletsPerPattern = 65536;  // bullets one pattern has in flight
    int32_t maxPoolSize = 65536;           // bullets each pool (one per template) may grow to
    int32_t maxFanOut = 4096;              // bullets in flight that other bullets of a pattern fired
    // Bullets each pool has room for from the start (no more than maxPoolSize).
    static constexpr int32_t kInitialRoom = 512;
    static inline gw::Ref<BulletManager> instance;
    gw::Ref<CurrentRunMetrics> metrics;
    // Time this pool's bullets and the patterns firing into it take (the workbench turns it on).
    SimulationCost cost;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnCreate() override;
    void OnEnable() override;
    void OnRemove() override;
    // Steps every pooled bullet in flight, in pool order: one hook call for the whole pool
    // instead of one per bullet, with the per-step values worked out once.
    void OnPhysicsStep() override;

    // The pool in use; an EngineError when the scene has none.
    static BulletManager& Get();
    // Takes a bullet from pool k and activates its object: the first free one in creation order,
    // left as it was last used (the caller places it), else a new one instantiated at `at`'s
    // world position and rotation. A bad k, an unset template or one without a Bullet is an
    // EngineError and takes nothing; a pool that is full is BulletPoolFull (logged the first time).
    Bullet& Take(int32_t k, const gw::Transform& at);
    // Gives a bullet back: its object goes inactive and its place in the pool is free again.
    void Return(Bullet& b);
    // A bullet of this pool is leaving the scene.
    void Forget(Bullet& b);
    // Adds one to the run's avoided bullets, if the scene has run metrics.
    void CountAvoided();
    // Returns every bullet in flight to its pool.
    void DeactivateAll();
    int32_t GetBulletCount() { return bulletCount; }

    // A change of heading or speed a bullet of this pool began and does not await: stepped from
    // the next physics step on, one update a step, in the order the changes began, until it ends
    // or the bullet's routines stop.
    void AddTween(Bullet& b, const BulletTween& tw);
    size_t TweensRunning() const { return tweens_.size(); }

private:
    struct PoolTween {
        Bullet* bullet;
        uint32_t flight;  // the bullet's flight_ when it began
        uint64_t step;    // the physics step it began in
        BulletTween tween;
    };
    std::vector<PoolTween> tweens_;
    gw::SequenceHandle tweenRoutine_;
    // After every physics step, where a bullet's own routine would resume: the changes under way.
    gw::Sequence StepTweens();
};
