#pragma once
// Cycles the tint of the Image on its object through `colors`, blending from one to the next over
// `changeColourTime` seconds of game time. An empty list, an index outside it or a missing Image is
// a content fault: one error line, and the component switches itself off.
#include <vector>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Image.h"

class ColorChange : public gw::Component {
public:
    std::vector<gw::Color> colors;
    int32_t currentIndex = 0;
    int32_t nextIndex = 0;
    float changeColourTime = 2.0f;
    float timer = 0;
    gw::Ref<gw::Image> image;

    void Describe(gw::Fields& f) override;
    void OnStart() override;
    void OnFrame() override;

    // The blend for the current indices and timer.
    gw::Color CurrentTint() const;

private:
    bool Usable();
};
