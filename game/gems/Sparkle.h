#pragma once
// One sparkle: its animation ends by sending "AttackAnimationEnded" to AlertObservers (an
// animation event), and the sparkle goes. Any other message is ignored.
#include <string_view>

#include "engine/anim/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class Sparkle : public gw::Component {
public:
    gw::Ref<gw::Animator> anim;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;

    void AlertObservers(std::string_view message);
};
