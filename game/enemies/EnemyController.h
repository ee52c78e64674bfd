#pragma once
// On an obelisk's root: keeps it turned toward the player, holds its health, and reports to its
// spawner when it goes.
#include "engine/scene/Component.h"

class EnemySpawner;

class EnemyController : public gw::Component {
public:
    gw::Ref<gw::GameObject> player;
    float speed = 1;
    int32_t health = 100;
    gw::Ref<EnemySpawner> es;

    void TakeDamage(int32_t damage);

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnCreate() override;
    void OnFrame() override;
    void OnRemove() override;
};
