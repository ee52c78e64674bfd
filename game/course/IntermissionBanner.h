#pragma once
// Shows the intermission notice when an intermission begins; the course hides it again when the
// intermission ends. A piece of scene furniture of ours: the course itself only ever hides it.
#include "engine/scene/Component.h"

class ExperimentalPathing;

class IntermissionBanner : public gw::Component {
public:
    gw::Ref<ExperimentalPathing> pathing;
    gw::Ref<gw::GameObject> info;

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

private:
    bool wasIntermission_ = false;
};
