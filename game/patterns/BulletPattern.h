#pragma once
// Runs a pattern: fire tag 1 over and over while the object is active, each fire tag and each
// repeat block as its own timed sequence. One cursor (IndexWrapper) is shared by a running fire
// tag and every block nested in it, so a block that ends leaves its caller on the EndRepeat.
//
// Faults (an index outside its list, a block that runs past the end, an empty fire tag 1, a wait
// that is not a finite number) end the run of the fire tag that meets them, blocks included; the
// routine that called it goes on. Each distinct fault is logged once per pattern, not on every
// rerun, naming the pattern's file, the tag and the action (all counted from 1).
//
// Bounds that no pattern can get past, each logged once when reached:
// - kActionsPerFrame actions of the fire tags per frame: past that the routine waits for the
//   next frame (a loop with no wait costs its budget each frame, never the frame);
// - the pool's maxBulletsPerPattern bullets in flight, and maxFanOut of them fired by bullets:
//   past that, shots fire nothing until bullets land;
// - speeds within +-PatternLimits::kMaxSpeed and finite angles: a shot that has neither fires
//   nothing. A bullet script's own budget is kBulletActionsPerFrame per bullet (Bullet).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/data/Template.h"
#include "engine/scene/Component.h"
#include "game/patterns/PatternTypes.h"

class Bullet;
class BulletManager;

class BulletPattern : public gw::Component {
public:
    struct IndexWrapper {
        int32_t idx = 0;
        bool faulted = false;  // set by the block that met a fault, so its callers stop too
        int32_t depth = 0;     // repeat blocks open on this cursor
    };
    // Repeat blocks open inside one another (a block that runs no times sends the cursor back to
    // the start, so blocks can re-enter themselves without end).
    static constexpr int32_t kMaxBlockDepth = 64;

    gw::Transform* tform = nullptr;
    PatternList<FireTag> fireTags;
    PatternList<BulletTag> bulletTags;
    float sequenceSpeed = 0;
    bool started = false;
    float waitBeforeRepeating = 5;
    bool ftFoldout = false;
    std::vector<bool> ftFoldouts;
    bool btFoldout = false;
    std::vector<bool> btFoldouts;
    std::vector<ActionFoldouts> ftaFoldouts;
    std::vector<ActionFoldouts> btaFoldouts;

    static constexpr int32_t kActionsPerFrame = 1024;
    static constexpr int32_t kBulletActionsPerFrame = 64;

    void Describe(gw::Fields& f) override;
    void OnLoaded(const std::string& file) override;
    void OnCreate() override;
    void OnEnable() override;

    // The content file the pattern came from, else its object's name: how messages name it.
    const std::string& Source() const;
    // "bullet tag K" for a bullet's script (the tag whose actions it shares), for messages.
    std::string BulletTagName(const BulletScript& script) const;
    // Bullets in flight that this pattern fired, and those of them fired by its bullets.
    int32_t BulletsInFlight() const { return inFlight_; }
    int32_t FannedInFlight() const { return fannedInFlight_; }
    // A flight of one of our bullets ends (Bullet::Deactivate).
    void BulletLanded(bool firedByBullet);

    // Fires one bullet from `t` as `a` describes; used by the fire tags and by bullets. A bad
    // bullet tag or template index is an EngineError and fires nothing.
    void Fire(gw::Transform& t, const BPAction& a, float param, PrevRotWrapper& prw);

    // Logs `message` once per pattern; true the first time.
    bool ReportOnce(const std::string& message);
    // Logs `message` as an error line the first time.
    void ErrorOnce(const std::string& message);

    // Shots fired so far (tests and the lab read it).
    uint64_t shotsFired = 0;

private:
    gw::Sequence InitiateFire();
    gw::Sequence RunFire(int32_t i);
    gw::Sequence RunNestedFire(int32_t i, IndexWrapper& iw);
    enum class Next { Go, Wait, Call, Block, End };
    // Runs the action at the cursor of fire tag i as far as it goes without waiting and says what
    // the routine must do next. Faults are EngineErrors.
    Next Step(int32_t i, const IndexWrapper& iw, bool inBlock, double& seconds, int32_t& callee);
    // Ends the calling routine: the first time as a logged fault, then silently.
    void Fault(int32_t i, const IndexWrapper& iw, const std::string& what);
    // A bullet of pool k for a shot from `t`: the pool's Take.
    Bullet& GetInstance(int32_t k, gw::Transform& t);

    // Spends one action of this frame's budget; false (logged once) when it is used up.
    bool SpendAction(int32_t i, const IndexWrapper& iw);

    std::set<std::string> reported_;
    int liveRuns_ = 0;  // fire-tag runs in progress: bounds runaway CallFireTag recursion
    // Kept once for the process (gw::Intern): every copy of a template names the same file, and a
    // copy made during play then asks nothing of the heap for it.
    const std::string* sourceFile_ = nullptr;
    FrameBudget budget_;
    int32_t inFlight_ = 0, fannedInFlight_ = 0;
};
