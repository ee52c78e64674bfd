/*
 * Runs a pattern's fire tags as timed sequences and turns their Fire actions into bullets from the
 * shared pool. InitiateFire runs the first fire tag again and again; RunFire and RunNestedFire
 * move a cursor over the actions, while Step carries out one action and tells them whether to go
 * on, wait, call another tag, or open or close a block. Bullets that shoot also come in through
 * Fire, so its limits cover both kinds of shot. The in-flight counts rise in Fire and fall in
 * BulletLanded, so a counted flight has to be reported back exactly once.
 */
#include "game/patterns/BulletPattern.h"

#include <fmt/format.h>

#include "engine/core/Interned.h"
#include "engine/core/Log.h"
#include "engine/scene/Methods.h"
#include "game/common/Heading.h"
#include "engine/scene/Scene.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/BulletManager.h"

namespace {
// Fire tags calling each other deeper than this never end (the language has no conditions).
constexpr int kMaxLiveRuns = 64;
// Bullets that fire bullets that fire bullets... within one step, with no wait in between.
constexpr int kMaxShotChain = 16;
// Depth of the Fire calls now on the stack, one count shared by all patterns.
int g_shotChain = 0;

// Keeps a count raised for as long as the object lives. In the sequences it sits in the
// coroutine's frame, so the count stays up across waits and drops when the routine ends, by return
// or by exception. A copy would lower the count twice, hence the deleted copies.
struct Counter {
    int& n;
    explicit Counter(int& c) : n(c) { ++n; }
    ~Counter() { --n; }
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;
};

}  // namespace

void BulletPattern::Describe(gw::Fields& f) {
    f("fireTags", fireTags);
    f("bulletTags", bulletTags);
    f("sequenceSpeed", sequenceSpeed);
    f("started", started);
    f("waitBeforeRepeating", waitBeforeRepeating);
    f("ftFoldout", ftFoldout);
    f("ftFoldouts", ftFoldouts);
    f("btFoldout", btFoldout);
    f("btFoldouts", btFoldouts);
    f("ftaFoldouts", ftaFoldouts);
    f("btaFoldouts", btaFoldouts);
}

// Fire compares addresses with this pointer to tell the pattern's own shots from those of its
// bullets.
void BulletPattern::OnCreate() { tform = &transform(); }

void BulletPattern::OnEnable() {
    if (started) StartSequence(InitiateFire());
}

// The text itself is the key, so the numbers formatted into a message decide what counts as the
// same report.
bool BulletPattern::ReportOnce(const std::string& message) { return reported_.insert(message).second; }

void BulletPattern::ErrorOnce(const std::string& message) {
    if (ReportOnce(message)) gw::Log::Error("{}", message);
}

// An empty name leaves the pointer null, which makes Source fall back to the object's name.
void BulletPattern::OnLoaded(const std::string& file) { sourceFile_ = file.empty() ? nullptr : gw::Intern(file); }

const std::string& BulletPattern::Source() const { return sourceFile_ ? *sourceFile_ : gameObject().name(); }

// The first tag whose actions equal the script wins, so tags that compare equal are reported under
// the lowest number.
std::string BulletPattern::BulletTagName(const BulletScript& script) const {
    for (size_t k = 0; k < bulletTags.size(); ++k)
        if (bulletTags[k].actions == script) return fmt::format("bullet tag {}", k + 1);
    return "bullet script";
}

// The flag must match the one Fire passed to CountIn, or the fanned count drifts from the real
// one. Neither count goes below zero.
void BulletPattern::BulletLanded(bool firedByBullet) {
    if (inFlight_ > 0) --inFlight_;
    if (firedByBullet && fannedInFlight_ > 0) --fannedInFlight_;
}

// All routines of this pattern draw on the one budget. On false the cursor has not moved: the
// caller waits a frame and tries the same action again. The lookups below check both indexes
// because a block's cursor can stand past the end of its tag here, before Step has rejected it;
// the type then reads "?".
bool BulletPattern::SpendAction(int32_t i, const IndexWrapper& iw) {
    if (budget_.Spend(kActionsPerFrame)) return true;
    const FireTag* ft =
        i >= 0 && static_cast<size_t>(i) < fireTags.size() ? &fireTags[static_cast<size_t>(i)] : nullptr;
    const char* type = ft && iw.idx >= 0 && static_cast<size_t>(iw.idx) < ft->actions.size()
                           ? FireActionName(ft->actions[static_cast<size_t>(iw.idx)].type)
                           : "?";
    ErrorOnce(
        fmt::format("{}: fire tag {}, action {} ({}): more than {} actions in one frame with no wait between; "
                    "the rest wait for the next frame",
                    Source(), i + 1, iw.idx + 1, type, kActionsPerFrame));
    return false;
}

gw::Sequence BulletPattern::InitiateFire() {
    if (!started) {
        // Not reached by activation (it only starts a started pattern); kept for callers that
        // start the loop by hand.
        co_await gw::GameSeconds(1.0);
        started = true;
    }
    for (;;) {
        // Waits for the whole run, including the tags it calls. A run that ends in a fault still
        // comes back here, so the pattern tries again after the pause.
        co_await RunFire(0);
        // The pause is counted in frames: the default 5 at 0.01666 seconds a frame is about 0.083
        // seconds.
        co_await gw::GameSeconds(waitBeforeRepeating * BulletManager::Get().timePerFrame);
    }
}

// Throws only the first time a message is seen and returns normally after that, so a caller must
// follow it with co_return to stop in both cases.
void BulletPattern::Fault(int32_t i, const IndexWrapper& iw, const std::string& what) {
    std::string message = fmt::format("{}: fire tag {}, action {}: {}", Source(), i + 1, iw.idx + 1, what);
    if (ReportOnce(message)) throw gw::EngineError(message);
}

// Does not wait itself: seconds is set only for Next::Wait and callee only for a fire tag call.
// The cursor is const here because moving it is the routines' job.
BulletPattern::Next BulletPattern::Step(int32_t i, const IndexWrapper& iw, bool inBlock, double& seconds,
                                        int32_t& callee) {
    BulletManager* pool = BulletManager::instance.Get();
    SimulationCost::Span span(pool ? &pool->cost : nullptr);
    FireTag& ft = gw::At(fireTags, i, "fire tags");
    // RunFire's loop condition stops at the end of the list, but a block loops until its EndRepeat
    // and needs this check to end.
    if (inBlock && iw.idx >= static_cast<int32_t>(ft.actions.size()))
        throw gw::EngineError("repeat block runs past the end of the fire tag (no matching EndRepeat)");
    const FireAction& a = gw::At(ft.actions, iw.idx, "actions");
    switch (a.type) {
        case FireActionType::Wait: {
            const float w = a.Wait(BulletManager::Get().rank);
            if (!PatternLimits::Finite(w))
                throw gw::EngineError(fmt::format("Wait of {} frames is not a finite wait", w));
            // Waits are written in frames: 30 frames at 0.01666 become about 0.5 seconds.
            seconds = static_cast<double>(w) * BulletManager::Get().timePerFrame;
            return Next::Wait;
        }
        case FireActionType::Fire:
            Fire(*tform, a, ft.param, ft.prw);
            return Next::Go;
        case FireActionType::CallFireTag: {
            int32_t k = a.fireTagIndex - 1;
            if (k < 0 || static_cast<size_t>(k) >= fireTags.size())
                throw gw::EngineError(
                    fmt::format("CallFireTag: fireTagIndex {} is outside 1..{} (fire tags count from 1)",
                                a.fireTagIndex, fireTags.size()));
            FireTag& target = fireTags[static_cast<size_t>(k)];
            // The parameter is stored in the target tag before its run starts, so overlapping runs
            // of that tag share it. With neither flag set the tag keeps its last value. passParam
            // wins here, while in Fire passPassedParam does.
            if (a.passParam)
                target.param = a.Param();
            else if (a.passPassedParam)
                target.param = gw::At(fireTags, i).param;
            callee = k;
            // Calling an empty tag is passed over, since RunFire would treat it as a fault.
            return target.actions.empty() ? Next::Go : Next::Call;
        }
        case FireActionType::StartRepeat:
            return Next::Block;
        case FireActionType::EndRepeat:
            return Next::End;
    }
    return Next::Go;
}

gw::Sequence BulletPattern::RunFire(int32_t i) {
    // A caller stays counted while it awaits the tag it called, so this measures the call depth:
    // the 65th live run is refused.
    Counter live(liveRuns_);
    IndexWrapper iw;
    std::string fault;
    if (liveRuns_ > kMaxLiveRuns)
        fault = fmt::format("fire tags call each other more than {} deep", kMaxLiveRuns);
    else if (i < 0 || i >= static_cast<int32_t>(fireTags.size()))
        fault = fmt::format("no fire tag {} (the pattern has {})", i + 1, fireTags.size());
    else if (fireTags[static_cast<size_t>(i)].actions.empty())
        fault = "the fire tag has no actions";
    if (!fault.empty()) {
        Fault(i, iw, fault);
        co_return;
    }
    while (iw.idx < static_cast<int32_t>(fireTags[static_cast<size_t>(i)].actions.size())) {
        if (!SpendAction(i, iw)) {
            co_await gw::NextFrame{};
            continue;
        }
        double seconds = 0;
        int32_t callee = 0;
        Next next = Next::Go;
        try {
            next = Step(i, iw, false, seconds, callee);
        } catch (const gw::EngineError& e) {
            fault = e.what();
        }
        if (!fault.empty()) {
            Fault(i, iw, fault);
            co_return;
        }
        if (next == Next::Wait)
            co_await gw::GameSeconds(seconds);
        else if (next == Next::Call)
            co_await RunFire(callee);
        else if (next == Next::Block) {
            co_await RunNestedFire(i, iw);
            if (iw.faulted) co_return;
        }
        // After a block the cursor rests on its EndRepeat, so this moves past it. An EndRepeat met
        // outside a block does nothing and is stepped over here too.
        ++iw.idx;
    }
}

// Runs the block whose StartRepeat is at the cursor. With StartRepeat at index 2, EndRepeat at 5
// and a count of 3, it runs 3 and 4, returns to 3 twice, and leaves the cursor on 5 so that the
// caller goes on at 6.
gw::Sequence BulletPattern::RunNestedFire(int32_t i, IndexWrapper& iw) {
    Counter open(iw.depth);
    if (iw.depth > kMaxBlockDepth) {
        // Set before Fault, which may throw: the callers learn of the failure only through this
        // flag on the shared cursor.
        iw.faulted = true;
        Fault(i, iw, fmt::format("repeat blocks open inside one another more than {} deep", kMaxBlockDepth));
        co_return;
    }
    const int32_t start = iw.idx;
    // Worked out once on entry, so a change of rank during the block does not alter its number of
    // passes.
    const int32_t count = gw::At(fireTags, i).actions[static_cast<size_t>(start)].Repeats(BulletManager::Get().rank);
    ++iw.idx;
    if (count < 1) {
        // A block that runs no times: its actions are skipped by leaving the cursor at 0, so the
        // fire tag goes on from its second action.
        iw.idx = 0;
        co_return;
    }
    int32_t passes = 0;
    std::string fault;
    for (;;) {
        if (!SpendAction(i, iw)) {
            co_await gw::NextFrame{};
            continue;
        }
        double seconds = 0;
        int32_t callee = 0;
        Next next = Next::Go;
        try {
            next = Step(i, iw, true, seconds, callee);
        } catch (const gw::EngineError& e) {
            fault = e.what();
        }
        if (!fault.empty()) {
            iw.faulted = true;
            Fault(i, iw, fault);
            co_return;
        }
        switch (next) {
            case Next::Wait:
                co_await gw::GameSeconds(seconds);
                break;
            case Next::Call:
                co_await RunFire(callee);
                break;
            case Next::Block:
                co_await RunNestedFire(i, iw);
                if (iw.faulted) co_return;
                break;
            case Next::End:
                if (++passes < count) {
                    iw.idx = start + 1;
                    // Skips the increment at the bottom of the loop, which would otherwise jump
                    // over the block's first action.
                    continue;
                }
                co_return;  // the cursor stays on this EndRepeat
            case Next::Go:
                break;
        }
        ++iw.idx;
    }
}

Bullet& BulletPattern::GetInstance(int32_t k, gw::Transform& t) { return BulletManager::Get().Take(k, t); }

void BulletPattern::Fire(gw::Transform& t, const BPAction& a, float param, PrevRotWrapper& prw) {
    // Held until Activate below has returned, so shots a bullet fires while being activated count
    // as one level deeper.
    Counter chain(g_shotChain);
    if (g_shotChain > kMaxShotChain)
        throw gw::EngineError(
            fmt::format("bullets fire bullets more than {} deep with no wait between", kMaxShotChain));
    BulletManager& pool = BulletManager::Get();
    const bool fromBullet = &t != tform;  // bullets fire through their own transforms
    // 1. The bullet tag; a bad index fires nothing.
    if (a.bulletTagIndex < 1 || static_cast<size_t>(a.bulletTagIndex) > bulletTags.size())
        throw gw::EngineError(fmt::format("Fire: bulletTagIndex {} is outside 1..{} (bullet tags count from 1)",
                                          a.bulletTagIndex, bulletTags.size()));
    const BulletTag& bt = bulletTags[static_cast<size_t>(a.bulletTagIndex - 1)];
    // The angle and the speed first, so a shot the physics could not take takes no bullet. They
    // are drawn in the order of the firing steps: the angle, then the speed.
    const float angle = a.useParam ? param : a.Angle(pool.rank);
    // With a stored sequence speed of 2 and an action speed of 0.5, the shot flies at 2.5 and 2.5
    // is stored; the next such shot flies at 3.
    const bool seq = a.overwriteBulletSpeed && a.useSequenceSpeed;
    const float speed =
        a.overwriteBulletSpeed ? a.Speed(pool.rank) + (seq ? sequenceSpeed : 0.0f) : bt.Speed(pool.rank);
    if (!PatternLimits::Finite(angle)) {
        ErrorOnce(fmt::format("{}: {} fires at an angle of {}, which is not a finite number; the shot fires nothing",
                              Source(), fromBullet ? "a bullet" : "a fire tag", angle));
        return;
    }
    if (!PatternLimits::SpeedOk(speed)) {
        ErrorOnce(
            fmt::format("{}: bullet tag {} is fired at a speed of {}, beyond +-{} units per second; the shot "
                        "fires nothing",
                        Source(), a.bulletTagIndex, speed, PatternLimits::kMaxSpeed));
        return;
    }
    // The pattern's limits: bullets in flight, and how wide bullets firing bullets may fan out.
    if (inFlight_ >= pool.maxBulletsPerPattern) {
        ErrorOnce(
            fmt::format("{}: {} bullets in flight, the most one pattern may have (maxBulletsPerPattern); "
                        "shots fire nothing until some land",
                        Source(), inFlight_));
        return;
    }
    // Holds back only shots from bullets; the fire tags may go on firing up to the pattern's own
    // limit.
    if (fromBullet && fannedInFlight_ >= pool.maxFanOut) {
        ErrorOnce(
            fmt::format("{}: {} bullets fired by bullets are in flight, the most one pattern may have "
                        "(maxFanOut); bullets fire nothing until some land",
                        Source(), fannedInFlight_));
        return;
    }
    Bullet* taken = nullptr;
    try {
        taken = &GetInstance(bt.templateIndex, t);
    } catch (const BulletPoolFull&) {
        // Returning lets the routine go on to its next action. Uncaught, this would reach Step's
        // caller as an EngineError and end the run.
        return;  // the pool said so once
    }
    Bullet& b = *taken;
    gw::Transform& bt_ = b.transform();

    // 2. Seed the tracker with where the bullet points now, before it is placed.
    if (prw.prevRotationNull) {
        // A reused bullet still has the rotation of its last flight, so the seed must be read
        // before the placement below overwrites it.
        prw.prevRotationNull = false;
        prw.previousRotation = bt_.localRotation();
    }
    // 3. Place it.
    const gw::quat tRot = t.rotation();
    // Has to come before aiming, which reads the bullet's forward and up directions.
    bt_.SetPositionAndRotation(t.position(), tRot);
    // 5. Aim (4, the angle, is above).
    switch (a.direction) {
        case DirectionType::TargetPlayer: {
            gw::GameObject* p = pool.player.Get();
            if (!p) {
                // The bullet is already active but not yet counted or launched, so it must go back
                // before the throw or its place in the pool stays taken.
                pool.Return(b);
                throw gw::EngineError("the bullet pool has no player to aim at");
            }
            float toward = Heading::TurnToward(bt_.forward(), bt_.up(), p->transform().position() - t.position());
            // The angle is an offset from the line to the player; 0 aims straight at them.
            bt_.SetRotation(Heading::Turn(tRot, toward + angle));
            break;
        }
        case DirectionType::Absolute:
            bt_.SetLocalRotation(Heading::Absolute(angle));
            break;
        case DirectionType::Relative:
            bt_.SetLocalRotation(Heading::Turn(t.localRotation(), angle));
            break;
        case DirectionType::Sequence: {
            // Turns on from the previous shot: an angle of 10 gives headings 10, 20 and 30 from
            // the seed. Shots of the other directions update the tracker as well, so a sequence
            // continues from whatever was fired last.
            gw::quat prev = prw.previousRotation;
            // A stored tracker that was never seeded holds no rotation at all.
            if (glm::dot(prev, prev) < 1e-12f) prev = bt_.localRotation();
            bt_.SetLocalRotation(Heading::Turn(prev, angle));
            break;
        }
    }
    // 6. Remember the heading.
    prw.previousRotation = bt_.localRotation();
    // 7. Speed; the sequence speed runs on (or starts again) only with a shot that uses the action's.
    if (a.overwriteBulletSpeed) sequenceSpeed = seq ? speed : 0.0f;
    b.speed = speed;
    // 8. The script, shared with the tag.
    b.actions = bt.actions;
    // 9. The parameter; passPassedParam wins when both are set.
    if (a.passParam) b.param = a.Param();
    if (a.passPassedParam) b.param = param;
    // 10. Off it goes, counted as ours while it flies.
    b.master = this;
    ++shotsFired;
    // Counted before Activate, so shots fired during activation meet limits that already include
    // this bullet.
    ++inFlight_;
    if (fromBullet) ++fannedInFlight_;
    b.CountIn(this, fromBullet);
    b.Activate();
}
