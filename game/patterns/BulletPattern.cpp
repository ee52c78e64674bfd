#include "game/patterns/BulletPattern.h"

#include <fmt/format.h>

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
int g_shotChain = 0;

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

void BulletPattern::OnCreate() { tform = &transform(); }

void BulletPattern::OnEnable() {
    if (started) StartSequence(InitiateFire());
}

bool BulletPattern::ReportOnce(const std::string& message) { return reported_.insert(message).second; }

gw::Sequence BulletPattern::InitiateFire() {
    if (!started) {
        // Not reached by activation (it only starts a started pattern); kept for callers that
        // start the loop by hand.
        co_await gw::GameSeconds(1.0);
        started = true;
    }
    for (;;) {
        co_await RunFire(0);
        co_await gw::GameSeconds(waitBeforeRepeating * BulletManager::Get().timePerFrame);
    }
}

void BulletPattern::Fault(int32_t i, const IndexWrapper& iw, const std::string& what) {
    std::string message = fmt::format("{}: fire tag {}, action {}: {}", gameObject().name(), i + 1, iw.idx + 1, what);
    if (ReportOnce(message)) throw gw::EngineError(message);
}

BulletPattern::Next BulletPattern::Step(int32_t i, const IndexWrapper& iw, bool inBlock, double& seconds,
                                        int32_t& callee) {
    FireTag& ft = gw::At(fireTags, i, "fire tags");
    if (inBlock && iw.idx >= static_cast<int32_t>(ft.actions.size()))
        throw gw::EngineError("repeat block runs past the end of the fire tag (no matching EndRepeat)");
    const FireAction& a = gw::At(ft.actions, iw.idx, "actions");
    switch (a.type) {
        case FireActionType::Wait:
            seconds = static_cast<double>(a.Wait(BulletManager::Get().rank)) * BulletManager::Get().timePerFrame;
            return Next::Wait;
        case FireActionType::Fire:
            Fire(*tform, a, ft.param, ft.prw);
            return Next::Go;
        case FireActionType::CallFireTag: {
            int32_t k = a.fireTagIndex - 1;
            FireTag& target = gw::At(fireTags, k, "fire tags");
            if (a.passParam)
                target.param = a.Param();
            else if (a.passPassedParam)
                target.param = gw::At(fireTags, i).param;
            callee = k;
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
        ++iw.idx;
    }
}

gw::Sequence BulletPattern::RunNestedFire(int32_t i, IndexWrapper& iw) {
    const int32_t start = iw.idx;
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
    Counter chain(g_shotChain);
    if (g_shotChain > kMaxShotChain)
        throw gw::EngineError(
            fmt::format("bullets fire bullets more than {} deep with no wait between", kMaxShotChain));
    BulletManager& pool = BulletManager::Get();
    // 1. The bullet tag and its pool; a bad index fires nothing.
    const BulletTag& bt = gw::At(bulletTags, a.bulletTagIndex - 1, "bullet tags (bulletTagIndex counts from 1)");
    Bullet& b = GetInstance(bt.templateIndex, t);
    gw::Transform& bt_ = b.transform();

    // 2. Seed the tracker with where the bullet points now, before it is placed.
    if (prw.prevRotationNull) {
        prw.prevRotationNull = false;
        prw.previousRotation = bt_.localRotation();
    }
    // 3. Place it.
    const gw::quat tRot = t.rotation();
    bt_.SetPositionAndRotation(t.position(), tRot);
    // 4. The angle.
    const float angle = a.useParam ? param : a.Angle(pool.rank);
    // 5. Aim.
    switch (a.direction) {
        case DirectionType::TargetPlayer: {
            gw::GameObject* p = pool.player.Get();
            if (!p) throw gw::EngineError("the bullet pool has no player to aim at");
            float toward = Heading::TurnToward(bt_.forward(), bt_.up(), p->transform().position() - t.position());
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
            gw::quat prev = prw.previousRotation;
            // A stored tracker that was never seeded holds no rotation at all.
            if (glm::dot(prev, prev) < 1e-12f) prev = bt_.localRotation();
            bt_.SetLocalRotation(Heading::Turn(prev, angle));
            break;
        }
    }
    // 6. Remember the heading.
    prw.previousRotation = bt_.localRotation();
    // 7. Speed.
    if (a.overwriteBulletSpeed) {
        float s = a.Speed(pool.rank);
        if (a.useSequenceSpeed) {
            s += sequenceSpeed;
            sequenceSpeed = s;
        } else {
            sequenceSpeed = 0;
        }
        b.speed = s;
    } else {
        b.speed = bt.Speed(pool.rank);
    }
    // 8. The script, shared with the tag.
    b.actions = bt.actions;
    // 9. The parameter; passPassedParam wins when both are set.
    if (a.passParam) b.param = a.Param();
    if (a.passPassedParam) b.param = param;
    // 10. Off it goes.
    b.master = this;
    ++shotsFired;
    b.Activate();
}
