#pragma once
// Warns of a coming turn: shortly before the corner already laid turns the course, its banner
// shows which way the new stretch goes, and it goes again once the course has turned. A piece of
// scene furniture of ours; the course knows nothing of it.
#include <string>
#include <string_view>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "game/course/ExperimentalPathing.h"

class TurnSignal : public gw::Component {
public:
    gw::Ref<ExperimentalPathing> pathing;
    gw::Ref<gw::GameObject> banner;
    gw::Ref<gw::Text> label;
    float leadSeconds = 2.5f;  // how long before the turn the banner shows, in game seconds

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

    // What the banner says for a turn toward that direction.
    static std::string_view Wording(ExperimentalPathing::Directions next);
};
