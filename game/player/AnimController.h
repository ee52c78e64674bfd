#pragma once
// Sets the triggers of the character skin's animation: run start, the four run directions, death.
#include "engine/anim/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class AnimController : public gw::Component {
public:
    gw::Ref<gw::Animator> anim;  // first animator on this object or its children

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;

    void Run();
    void Bomb();
    void Up();
    void Down();
    void Left();
    void Right();
    void Death();

private:
    void Trigger(const char* name);
};
