/*
 * Works out each position from the absolute clock instead of adding to the previous one, so no
 * drift builds up. OnStart must record the rest position before the first OnFrame, because
 * PositionAt swings around it.
 */
#include "game/gems/FloatingAnim.h"

#include <cmath>
#include <numbers>

#include "engine/app/Engine.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Transform.h"

void FloatingAnim::Describe(gw::Fields& f) {
    f("verticalAmplitude", verticalAmplitude);
    f("verticalFrequency", verticalFrequency);
    f("horizontalAmplitude", horizontalAmplitude);
    f("horizontalFrequency", horizontalFrequency);
    f("posOffset", posOffset);
    f("tempPos", tempPos);
}

void FloatingAnim::OnStart() { posOffset = transform().localPosition(); }

gw::vec3 FloatingAnim::PositionAt(double t) const {
    const double pi = std::numbers::pi;
    // At frequency 1, t = 0.5 gives the full amplitude, t = 1 is back at the centre and t = 2 ends
    // the cycle. The sine is taken in double and narrowed afterwards, which keeps precision at
    // large times.
    return {posOffset.x + static_cast<float>(std::sin(t * pi * horizontalFrequency)) * horizontalAmplitude,
            posOffset.y + static_cast<float>(std::sin(t * pi * verticalFrequency)) * verticalAmplitude, posOffset.z};
}

void FloatingAnim::OnFrame() {
    // Physics time, so the swing keeps step with the bodies it may sit beside.
    tempPos = PositionAt(gw::Engine::Get().clock().fixedTime());
    transform().SetLocalPosition(tempPos);
}
