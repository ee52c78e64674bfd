#pragma once
// A collection boat: sails in beside the course for an intermission, opens the shop when touched,
// and sails off when the intermission ends.
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/ui/Text.h"

class GemBoatController : public gw::Component {
public:
    gw::Ref<gw::GameObject> waitingDestination;
    gw::Ref<gw::GameObject> FinalDestination;
    gw::vec3 startingPostion{0, 0, 0};
    float speed = 0;
    bool finished = false;
    gw::Ref<gw::Text> gemCounter;

    void StartFinish() { finished = true; }

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;
    void OnPointerDown() override;

private:
    void PromptGemCollection();
};
