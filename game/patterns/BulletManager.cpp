#include "game/patterns/BulletManager.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "engine/sequence/Scheduler.h"
#include "game/patterns/Bullet.h"
#include "game/progress/CurrentRunMetrics.h"

void BulletManager::Describe(gw::Fields& f) {
    f("bulletTemplates", bulletTemplates);
    f("player", player);
    f("MainCam", MainCam);
    f("bulletCount", bulletCount);
    f("rank", rank);
    f("bulletLifespan", bulletLifespan);
    f("timePerFrame", timePerFrame);
    f("maxBulletsPerPattern", maxBulletsPerPattern);
    f("maxPoolSize", maxPoolSize);
    f("maxFanOut", maxFanOut);
    f("metrics", metrics);
}

void BulletManager::Bind(gw::Methods& m) {
    m("DeactivateAll", &BulletManager::DeactivateAll);
    m("GetBulletCount", &BulletManager::GetBulletCount);
}

void BulletManager::OnCreate() {
    instance = this;
    bullets.clear();
    bullets.resize(bulletTemplates.size());
    // Room for a pool's first bullets at once: growing a list a few bullets at a time would
    // allocate in one frame after another while a run's first volleys fill it.
    const size_t room = static_cast<size_t>(std::clamp(maxPoolSize, 0, kInitialRoom));
    for (BulletList& list : bullets) {
        list.bl.reserve(room);
        list.raw.reserve(room);
    }
    tweens_.reserve(room);
}

void BulletManager::OnEnable() {
    // Disabling the component alone leaves its routine running, as it leaves the bullets'.
    if (!gw::Scheduler::Current().IsRunning(tweenRoutine_)) tweenRoutine_ = StartSequence(StepTweens());
}

void BulletManager::OnRemove() {
    // The bullets go with the pool, and their changes with them (all at once, not one by one).
    for (PoolTween& p : tweens_) p.bullet->poolTweens_ = 0;
    tweens_.clear();
}

void BulletManager::AddTween(Bullet& b, const BulletTween& tw) {
    tweens_.push_back({&b, b.flight_, gw::Scheduler::Current().physicsStep(), tw});
    ++b.poolTweens_;
    b.tweenPool_ = this;
}

gw::Sequence BulletManager::StepTweens() {
    for (;;) {
        co_await gw::NextPhysicsStep{};
        SimulationCost::Span span(&cost);
        // Only changes begun before this step, as a routine waiting for it would be; the list
        // keeps the order they began in.
        const uint64_t now = gw::Scheduler::Current().physicsStep();
        size_t kept = 0;
        for (size_t i = 0; i < tweens_.size(); ++i) {
            PoolTween& p = tweens_[i];
            if (p.flight != p.bullet->flight_ || (p.step < now && !p.tween.Advance(*p.bullet))) {
                --p.bullet->poolTweens_;
                continue;
            }
            if (kept != i) tweens_[kept] = p;
            ++kept;
        }
        tweens_.resize(kept);
    }
}

void BulletManager::OnPhysicsStep() {
    SimulationCost::Span span(&cost);
    const Bullet::StepContext ctx = Bullet::StepContext::Current();
    for (BulletList& list : bullets) {
        // Bullets made during the pass start stepping next time, as the engine's own pass does.
        const size_t n = list.raw.size();
        // A step is a walk over memory no cache holds from one step to the next: ask for each
        // bullet's lines well ahead, and for its transform once its pointer has come in.
        constexpr size_t kAhead = 8, kTransformAhead = 4;
        for (size_t i = 0; i < n && i < list.raw.size(); ++i) {
            if (i + kAhead < n)
                if (const char* a = reinterpret_cast<const char*>(list.raw[i + kAhead]))
                    for (size_t at = 0; at < Bullet::kStepBytes; at += 64) __builtin_prefetch(a + at);
            if (i + kTransformAhead < n)
                if (const Bullet* a = list.raw[i + kTransformAhead]) {
                    const char* t = reinterpret_cast<const char*>(a->tform);
                    __builtin_prefetch(t);
                    __builtin_prefetch(t + 48);  // the local values may start the next line
                    __builtin_prefetch(a->bodyHint());
                }
            Bullet* b = list.raw[i];
            if (!b || !b->Steps()) continue;
            // A fault ends only this bullet's step, logged as the engine logs a hook's.
            try {
                b->StepFlight(ctx);
            } catch (const std::exception& e) {
                gw::Log::Error("{}: OnPhysicsStep: {}", b->DebugName(), e.what());
            }
        }
    }
}

BulletManager& BulletManager::Get() {
    BulletManager* p = instance.Get();
    if (!p) throw gw::EngineError("no BulletManager in the scene");
    return *p;
}

Bullet& BulletManager::Take(int32_t k, const gw::Transform& at) {
    BulletList& list = gw::At(bullets, k, "bullet pools (templateIndex)");
    const gw::TemplateRef& tmpl = gw::At(bulletTemplates, k, "bullet templates (templateIndex)");
    auto& arr = list.bl;
    for (size_t j = list.firstFree; j < arr.size(); ++j) {
        Bullet* b = arr[j].Get();
        if (!b || b->gameObject().activeSelf()) continue;
        list.firstFree = j + 1;
        b->gameObject().SetActive(true);
        return *b;
    }
    if (!tmpl) throw gw::EngineError(fmt::format("bullet template {} is not set", k));
    if (arr.size() >= static_cast<size_t>(std::max(maxPoolSize, 0))) {
        if (!list.fullReported) {
            list.fullReported = true;
            gw::Log::Error(
                "{}: bullet pool {} ({}) is full: {} bullets in flight (maxPoolSize); shots wait for one to land",
                DebugName(), k, tmpl.path(), arr.size());
        }
        throw BulletPoolFull(fmt::format("bullet pool {} is full", k));
    }
    gw::GameObject& o = gw::Instantiate(tmpl, at.position(), at.rotation());
    Bullet* b = o.GetComponent<Bullet>();
    if (!b) {
        o.scene()->Destroy(&o);
        throw gw::EngineError(fmt::format("bullet template {} has no Bullet component", tmpl.path()));
    }
    // Nothing changes a pooled bullet's body while it flies: the swarm reads only its transform.
    if (gw::Rigidbody2D* body = b->rb.Get()) body->SetSteady(true);
    b->poolIndex_ = k;
    b->poolSlot_ = static_cast<int32_t>(arr.size());
    arr.push_back(b);
    list.raw.push_back(b);
    list.firstFree = arr.size();
    if (!o.activeSelf()) o.SetActive(true);
    return *b;
}

void BulletManager::Return(Bullet& b) {
    if (b.poolIndex_ >= 0 && static_cast<size_t>(b.poolIndex_) < bullets.size()) {
        BulletList& list = bullets[static_cast<size_t>(b.poolIndex_)];
        list.firstFree = std::min(list.firstFree, static_cast<size_t>(b.poolSlot_));
    }
    if (b.gameObject().activeSelf()) b.gameObject().SetActive(false);
}

void BulletManager::Forget(Bullet& b) {
    if (b.poolTweens_ > 0 && b.tweenPool_.Get() == this) {
        std::erase_if(tweens_, [&](const PoolTween& p) { return p.bullet == &b; });
        b.poolTweens_ = 0;
    }
    if (b.poolIndex_ < 0 || static_cast<size_t>(b.poolIndex_) >= bullets.size()) return;
    BulletList& list = bullets[static_cast<size_t>(b.poolIndex_)];
    const size_t slot = static_cast<size_t>(b.poolSlot_);
    if (slot < list.raw.size() && list.raw[slot] == &b) list.raw[slot] = nullptr;
}

void BulletManager::CountAvoided() {
    if (CurrentRunMetrics* m = metrics.Get()) m->Changebullets();
}

void BulletManager::DeactivateAll() {
    for (BulletList& list : bullets)
        for (gw::Ref<Bullet>& b : list.bl)
            if (Bullet* p = b.Get()) p->Deactivate();
}
