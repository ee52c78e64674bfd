// Bullets know what they hit by its type alone: any BulletTarget on an object tagged "Player"
// takes the hit, and the bullet goes back to its pool whatever the target is.
#include <gtest/gtest.h>

#include "game/common/BulletTarget.h"
#include "tests/game/patterns/PatternFixture.h"

using namespace patterns_test;

namespace {

// Another kind of player: it only counts what hits it.
class CountingTarget : public gw::Component, public BulletTarget {
public:
    int hits = 0;
    void HitByBullet() override { ++hits; }
};

class BulletTargets : public PatternFixture {
protected:
    Bullet& FireOne() {
        auto& p = MakePattern({{FFire(DirectionType::Absolute, 180), FWait(100000)}});
        Start(p);
        return *Bullets().back();
    }
};

TEST_F(BulletTargets, AnyTargetOnThePlayerTakesTheHit) {
    auto& target = player->AddComponent<CountingTarget>();
    Bullet& b = FireOne();
    b.HitPlayer(*player);
    EXPECT_EQ(target.hits, 1);
    EXPECT_FALSE(b.InFlight());
    EXPECT_FALSE(b.gameObject().activeSelf());
    EXPECT_EQ(InFlight(), 0);
}

TEST_F(BulletTargets, ATargetNotTaggedPlayerIsNotHit) {
    auto& other = scene().CreateObject("Decoy");
    auto& target = other.AddComponent<CountingTarget>();
    Bullet& b = FireOne();
    b.HitPlayer(other);
    EXPECT_EQ(target.hits, 0);
    EXPECT_TRUE(b.InFlight());
}

}  // namespace
