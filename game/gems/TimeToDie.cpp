/*
 * Stamps the game time at each activation and compares against it every frame until the delay has
 * passed.
 */
#include "game/gems/TimeToDie.h"

#include "engine/app/Engine.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Scene.h"

void TimeToDie::Describe(gw::Fields& f) {
    f("timeBeforeDeath", timeBeforeDeath);
    f("testing", testing);
}

void TimeToDie::OnEnable() { spawnedTime = static_cast<float>(gw::Time::time()); }

void TimeToDie::OnFrame() {
    // Activated at 10 with a delay of 2, the object is still there at exactly 12 and goes on the
    // first frame after.
    if (gw::Time::time() <= static_cast<double>(spawnedTime) + timeBeforeDeath) return;
    if (testing)
        gameObject().SetActive(false);
    else if (gw::Scene* s = gameObject().scene())
        s->Destroy(&gameObject());
}
