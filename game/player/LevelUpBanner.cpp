/*
 * Polls the level controller each frame, starts a timed ribbon when its clearedLevels count rises,
 * and poses the ribbon by the time passed since. Show sets the text and restarts the clock; Pose
 * works out size and alpha from that time, on top of the stored look. A negative shownAt_ means
 * nothing is playing.
 */
#include "game/player/LevelUpBanner.h"

#include <algorithm>
#include <string>

#include "engine/app/Engine.h"
#include "engine/scene/Fields.h"
#include "game/difficulty/ExperimentalDifficulty.h"

using namespace gw;

void LevelUpBanner::Describe(Fields& f) {
    f("difficulty", difficulty);
    f("ribbon", ribbon);
    f("caption", caption);
    f("popTime", popTime);
    f("holdTime", holdTime);
    f("fadeTime", fadeTime);
}

void LevelUpBanner::OnFrame() {
    const double now = Time::realtimeSinceStartup();
    if (ExperimentalDifficulty* d = difficulty.Get()) {
        // Raises since the scene loaded; a start level picked in the menu is no level-up.
        if (seen_ < 0) seen_ = d->clearedLevels;
        // Several levels gained between two frames give one banner, reading the current level. A
        // rise while a banner is up restarts it from the pop.
        if (d->clearedLevels > seen_) Show(d->curLevel, now);
        seen_ = d->clearedLevels;
    }
    if (shownAt_ < 0) return;
    const float t = static_cast<float>(now - shownAt_);
    if (t >= popTime + holdTime + fadeTime) {
        shownAt_ = -1;
        Pose(popTime + holdTime + fadeTime);
        if (GameObject* r = ribbon.Get()) r->SetActive(false);
        return;
    }
    Pose(t);
}

void LevelUpBanner::Show(int32_t level, double now) {
    GameObject* r = ribbon.Get();
    if (!r) return;
    if (shownAt_ < 0) {
        // The look the scene gave it, to pose from.
        if (auto* rect = r->GetComponent<UiRect>()) size_ = rect->sizeDelta;
        if (auto* image = r->GetComponent<Image>()) imageColor_ = image->color;
        if (Text* c = caption.Get()) {
            fontSize_ = c->fontSize;
            textColor_ = c->color;
        }
    }
    if (Text* c = caption.Get()) c->text = "LEVEL " + std::to_string(level);
    r->SetActive(true);
    shownAt_ = now;
    Pose(0);
}

void LevelUpBanner::Pose(float t) {
    GameObject* r = ribbon.Get();
    if (!r) return;
    // Pops in a little large and settles, then fades out.
    const float pop = popTime > 0 ? std::clamp(t / popTime, 0.0f, 1.0f) : 1.0f;
    // Eases out from 1.3 to 1: at half of popTime the factor is 1.3 - 0.3 * 0.75 = 1.075.
    const float scale = 1.3f - 0.3f * pop * (2.0f - pop);
    const float fade = fadeTime > 0 ? std::clamp((t - popTime - holdTime) / fadeTime, 0.0f, 1.0f) : 0.0f;
    // Full opacity is reached at half of popTime. With the default times the fade runs from 1.38
    // to 1.83 seconds.
    const float alpha = std::min(pop * 2.0f, 1.0f) * (1.0f - fade);
    if (auto* rect = r->GetComponent<UiRect>()) rect->sizeDelta = size_ * scale;
    if (auto* image = r->GetComponent<Image>()) {
        image->color = imageColor_;
        image->color.a *= alpha;
    }
    if (Text* c = caption.Get()) {
        c->fontSize = fontSize_ * scale;
        c->color = textColor_;
        c->color.a *= alpha;
    }
}
