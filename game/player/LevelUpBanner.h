#pragma once
// A level-up's moment on screen: when the level controller raises the level during a run, a
// ribbon reading "LEVEL N" pops in under the top of the screen, holds, and fades (real time, so
// slow motion does not drag it out). The level-up sound is the level controller's own.
#include <cstdint>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"

class ExperimentalDifficulty;

class LevelUpBanner : public gw::Component {
public:
    gw::Ref<ExperimentalDifficulty> difficulty;
    gw::Ref<gw::GameObject> ribbon;  // shown while the banner plays
    gw::Ref<gw::Text> caption;
    float popTime = 0.18f;
    float holdTime = 1.2f;
    float fadeTime = 0.45f;

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

    bool showing() const { return shownAt_ >= 0; }

private:
    void Show(int32_t level, double now);
    void Pose(float t);
    int32_t seen_ = -1;  // level increases already shown
    double shownAt_ = -1;
    gw::vec2 size_{0, 0};
    float fontSize_ = 0;
    gw::Color imageColor_ = gw::Color::White();
    gw::Color textColor_ = gw::Color::White();
};
