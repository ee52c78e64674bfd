/*
 * Polls each frame until the progress is loaded, then decides once, destroying the object unless
 * all three progress totals are still zero or less.
 */
#include "game/gems/FirstRunHint.h"

#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/progress/GameData.h"

void FirstRunHint::Describe(gw::Fields& f) { f("gameData", gameData); }

bool FirstRunHint::IsFirstRun(const GameData& data) {
    return data.highestLevelReached <= 0 && data.distanceTravelled <= 0 && data.totalGemsCollected <= 0;
}

void FirstRunHint::OnFrame() {
    // Decided once the save has been read; until then the hint waits.
    const GameData* data = gameData.Get();
    if (!data || !data->dataLoaded) return;
    // Switched off before the verdict, so a hint that stays on screen is not polled any further.
    SetReceivesFrames(false);
    if (!IsFirstRun(*data))
        if (gw::Scene* s = gameObject().scene()) s->Destroy(&gameObject());
}
