#pragma once
// The ghost boss: glides into view near the end of an intermission, attacks, and glides out again.
#include "engine/anim/Animator.h"
#include "engine/scene/Component.h"

class GhostController : public gw::Component {
public:
    float exitSpeed = 5;
    float entranceSpeed = 3;
    gw::Ref<gw::GameObject> inViewLocation;
    gw::Ref<gw::GameObject> outOfViewLocation;
    gw::Ref<gw::Animator> topAnim;
    gw::Ref<gw::Animator> midAnim;
    gw::Ref<gw::Animator> botAnim;

    void Attack();
    void EnterScreen();
    void ExitScreen();
    // Started directly by the run and the intermission timer (also by name).
    gw::Sequence EnterScreenSequence();
    gw::Sequence ExitScreenSequence();

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;

private:
    gw::Sequence Glide(gw::Ref<gw::GameObject> target, float rate);
};
