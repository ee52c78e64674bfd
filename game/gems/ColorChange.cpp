/*
 * Drives an Image's tint round a list of colours. OnStart finds the Image and picks the colour
 * that follows currentIndex; each frame then rechecks the setup, advances the timer, steps both
 * indices once the timer passes changeColourTime, and writes the blend. CurrentTint indexes the
 * list without checks, so both indices must be in range before it is called, as OnFrame ensures.
 */
#include "game/gems/ColorChange.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"

void ColorChange::Describe(gw::Fields& f) {
    f("colors", colors);
    f("currentIndex", currentIndex);
    f("nextIndex", nextIndex);
    f("changeColourTime", changeColourTime);
    f("timer", timer);
    f("image", image);
}

bool ColorChange::Usable() {
    const char* fault = nullptr;
    if (colors.empty())
        fault = "needs at least one colour in 'colors'";
    else if (currentIndex < 0 || currentIndex >= static_cast<int32_t>(colors.size()))
        fault = "'currentIndex' is outside 'colors'";
    else if (!image)
        fault = "needs an Image on its object";
    if (!fault) return true;
    gw::Log::Error("{}: ColorChange {}", gameObject().Path(), fault);
    SetEnabled(false);
    return false;
}

void ColorChange::OnStart() {
    image = GetComponent<gw::Image>();
    if (!Usable()) return;
    nextIndex = (currentIndex + 1) % static_cast<int32_t>(colors.size());
}

gw::Color ColorChange::CurrentTint() const {
    // A duration of zero or less gives t = 1, which avoids the division and shows the next colour
    // outright. With a duration of 2 and a timer of 0.5, t is 0.25.
    const float t = changeColourTime > 0 ? std::clamp(timer / changeColourTime, 0.0f, 1.0f) : 1.0f;
    return gw::Lerp(colors[static_cast<size_t>(currentIndex)], colors[static_cast<size_t>(nextIndex)], t);
}

void ColorChange::OnFrame() {
    if (!Usable()) return;
    const int32_t n = static_cast<int32_t>(colors.size());
    // The list may have been shortened through the driver since the start.
    if (nextIndex < 0 || nextIndex >= n) nextIndex = (currentIndex + 1) % n;
    timer += gw::Time::deltaTime();
    if (timer > changeColourTime) {
        // The modulo wraps the pair round the end: with three colours, (1, 2) becomes (2, 0). A
        // single colour blends with itself.
        currentIndex = (currentIndex + 1) % n;
        nextIndex = (currentIndex + 1) % n;
        timer = 0;
    }
    image->color = CurrentTint();
}
