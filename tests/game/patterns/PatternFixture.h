/*
 * Builds short fire and bullet scripts from calls such as FRepeat(3), FFire(), FEnd() and runs
 * them against a live pool. The fixture's constructor sets up the pool and the player; MakePattern
 * then assembles a pattern on an inactive object, and Start activates it, so a test changes the
 * pattern's fields between the two. Shots end up in the pool's first list, where Bullets reads
 * them back and HeadingOf gives their direction. The view switch and the hook that points at it
 * are shared by the whole process, so the fixture sets both on entry.
 */
#pragma once
// A scene with a bullet pool (one plain bullet template with no renderer), a player target and a
// pattern object facing down the screen; the view test is a switch the test holds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/app/EngineComponents.h"
#include "engine/data/Template.h"
#include "game/GameComponents.h"
#include "game/common/Heading.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"
#include "tests/support/EngineFixture.h"

namespace patterns_test {

inline bool g_inView = true;
inline bool ViewSwitch(Bullet&) { return g_inView; }

// The heading (0 up, 90 right) a transform flies along.
inline float HeadingOf(const gw::Transform& t) {
    gw::vec3 f = t.forward();
    // With x before y, atan2 measures clockwise from up: a forward of (1, 0) gives 90, and (0, -1)
    // gives 180.
    return gw::WrapDegrees(std::atan2(f.x, f.y) * gw::kRad2Deg);
}

inline FireAction FWait(float frames) {
    FireAction a;
    a.type = FireActionType::Wait;
    a.waitTime = {frames, 0, 0};
    return a;
}
// Tags count from 1, so the default is the pattern's first bullet tag.
inline FireAction FFire(DirectionType d = DirectionType::Absolute, float angle = 0, int tag = 1) {
    FireAction a;
    a.type = FireActionType::Fire;
    a.direction = d;
    a.angle = {angle, 0, 0};
    a.bulletTagIndex = tag;
    return a;
}
inline FireAction FRepeat(float n) {
    FireAction a;
    a.type = FireActionType::StartRepeat;
    // The second number is the share that grows with rank: {3, 1} with rankRepeat set at rank 1.5
    // makes 4.5, which fires four times.
    a.repeatCount = {n, 0};
    return a;
}
inline FireAction FEnd() {
    FireAction a;
    a.type = FireActionType::EndRepeat;
    return a;
}
// Counted from 1: FCall(2) runs the second list given to MakePattern.
inline FireAction FCall(int k) {
    FireAction a;
    a.type = FireActionType::CallFireTag;
    a.fireTagIndex = k;
    return a;
}
inline BulletAction BAct(BulletActionType t, float frames = 0) {
    BulletAction a;
    a.type = t;
    a.waitTime = {frames, 0, 0};
    return a;
}

class PatternFixture : public gw::test::EngineFixture {
protected:
    PatternFixture() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        g_inView = true;
        Bullet::viewTest = &ViewSwitch;
        gw::Json bullet = {{"name", "TestBullet"}, {"tag", "Bullet"}, {"components", {{{"type", "Bullet"}}}}};
        bulletTemplate = gw::TemplateRef(gw::Template::FromJson(bullet, "test/bullet.json"), "test/bullet.json");

        auto& poolObject = scene().CreateObject("Pool");
        // Kept inactive until the templates and the player are set, so that activation finds both.
        poolObject.SetActive(false);
        pool = &poolObject.AddComponent<BulletManager>();
        // With a single template, 0 is the only templateIndex in range.
        pool->bulletTemplates = {bulletTemplate};
        player = &scene().CreateObject("Player");
        player->SetTag("Player");
        player->transform().SetPosition({0, -5, 0});
        pool->player = player;
        poolObject.SetActive(true);
    }
    // The hook is static and outlives the fixture; left set, g_inView would go on deciding for
    // later tests.
    ~PatternFixture() override { Bullet::viewTest = nullptr; }

    // A pattern at `position` facing `facing` degrees; not started until Start().
    BulletPattern& MakePattern(std::vector<std::vector<FireAction>> tags,
                               std::vector<BulletTag> bulletTags = {BulletTag{}}, gw::vec3 position = {0, 0, 0},
                               float facing = 180) {
        auto& o = scene().CreateObject("Pattern");
        o.SetActive(false);
        o.transform().SetPosition(position);
        o.transform().SetRotation(Heading::Absolute(facing));
        auto& p = o.AddComponent<BulletPattern>();
        for (auto& actions : tags) {
            FireTag ft;
            ft.actions.assign(actions.begin(), actions.end());
            p.fireTags.push_back(std::move(ft));
        }
        p.bulletTags.assign(bulletTags.begin(), bulletTags.end());
        // Activation runs only a pattern marked as started.
        p.started = true;
        // In frames: long enough that a short test sees one run of the fire tag. Tests about
        // repeating lower it before Start.
        p.waitBeforeRepeating = 1000;
        return p;
    }
    // The first actions run during activation, so shots can be counted before any Step.
    void Start(BulletPattern& p) { p.gameObject().SetActive(true); }

    static BulletTag Tag(std::vector<BulletAction> script, float speed = 1) {
        BulletTag t;
        t.speed = {speed, 0, 0};
        t.actions = std::make_shared<const std::vector<BulletAction>>(std::move(script));
        return t;
    }

    // Bullets of the first pool, in creation order.
    std::vector<Bullet*> Bullets() const {
        std::vector<Bullet*> out;
        // Free bullets stay in the list and are reused in place, so an index is not always the
        // order of firing.
        for (auto& r : pool->bullets.at(0).bl) out.push_back(r.Get());
        return out;
    }
    int InFlight() const { return pool->bulletCount; }

    gw::TemplateRef bulletTemplate;
    BulletManager* pool = nullptr;
    gw::GameObject* player = nullptr;
};

}  // namespace patterns_test
