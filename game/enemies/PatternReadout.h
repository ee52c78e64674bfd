#pragma once
// The pattern lab's caption: which list and which pattern the keyboard test mode is showing.
#include "engine/scene/Component.h"
#include "engine/ui/Text.h"

class CyclePatterns;

class PatternReadout : public gw::Component {
public:
    gw::Ref<CyclePatterns> cycler;
    gw::Ref<gw::Text> label;

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

private:
    int shownDifficulty_ = -1, shownIndex_ = -1;
};
