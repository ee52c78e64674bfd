// The clearing wave: a real pooled bullet inside the growing circle leaves play (back to its pool,
// inactive) while one beyond it stays in flight until the wave gets there.
#include <gtest/gtest.h>

#include <ranges>

#include "engine/data/Template.h"
#include "game/common/Heading.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"
#include "tests/game/patterns/PatternFixture.h"
#include "tests/game/player/PlayerFixture.h"

namespace {

class ClearingWave : public player_test::PlayerTest {
protected:
    ClearingWave() {
        clear->gameObject().SetLayer(8);  // as on the character's template
        gw::GameObject& poolObject = scene().CreateObject("BulletPool");
        poolObject.SetActive(false);
        pool = &poolObject.AddComponent<BulletManager>();
        pool->bulletTemplates = {gw::TemplateRef::Load("templates/bullets/small_magenta.json")};
        pool->player = &player->gameObject();
        pool->bulletLifespan = 1000;  // nothing leaves by age here
        poolObject.SetActive(true);
        col = clear->gameObject().GetComponent<gw::CircleCollider2D>();
    }

    // A bullet standing still at `at` (a pattern that fires one with speed 0 and then waits).
    Bullet& StillBullet(gw::vec2 at) {
        gw::GameObject& o = scene().CreateObject("Pattern");
        o.SetActive(false);
        o.transform().SetPosition({at.x, at.y, 0});
        BulletPattern& p = o.AddComponent<BulletPattern>();
        p.fireTags.resize(1);
        p.fireTags[0].actions = {patterns_test::FFire(DirectionType::Absolute, 0), patterns_test::FWait(100000)};
        BulletTag tag;
        tag.speed = {0, 0, 0};
        p.bulletTags = {tag};
        p.started = true;
        o.SetActive(true);
        Bullet* b = nullptr;
        for (auto& list : pool->bullets)
            for (Bullet* x : list.bl | std::views::transform([](auto& r) { return r.Get(); }))
                if (x && x->InFlight() && glm::distance(gw::vec2(x->transform().position()), at) < 0.01f) b = x;
        EXPECT_NE(b, nullptr);
        return *b;
    }

    BulletManager* pool = nullptr;
    gw::CircleCollider2D* col = nullptr;
};

TEST_F(ClearingWave, TakesTheBulletsItReachesOutOfPlay) {
    Bullet& near = StillBullet({4, 0});
    Bullet& far = StillBullet({0, 8});
    Step();
    ASSERT_TRUE(near.InFlight());
    player->invincible = false;
    player->extraLives = 1;
    player->KillPlayer("Bullet");  // an absorbed hit starts the wave
    ASSERT_TRUE(clear->enabled());
    ASSERT_TRUE(col->enabled());
    while (col->radius < 3.5f) Step();
    EXPECT_TRUE(near.InFlight()) << "not reached yet";
    while (col->radius < 4.5f) Step();
    EXPECT_FALSE(near.InFlight()) << "the wave reached it";
    EXPECT_FALSE(near.gameObject().activeSelf());
    EXPECT_TRUE(far.InFlight());
    while (col->radius < 8.5f) Step();
    EXPECT_FALSE(far.InFlight());
    EXPECT_EQ(pool->bulletCount, 0) << "both went back to the pool";
    EXPECT_FALSE(player->dead);
}

}  // namespace
