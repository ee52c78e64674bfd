/*
 * Runs an endless sequence that waits out the gem interval and then makes one percentage draw.
 * Attempt turns that draw into a gem under the path controller's gem path, or into a better chance
 * for the next draw.
 */
#include "game/gems/GemSpawner.h"

#include "engine/scene/Methods.h"
#include "engine/math/Random.h"
#include "engine/scene/Scene.h"
#include "game/course/ExperimentalPathing.h"

void GemSpawner::Describe(gw::Fields& f) {
    f("gemTemplate", gemTemplate);
    f("gemSpawnTimer", gemSpawnTimer);
    f("initSpawnChance", initSpawnChance);
    f("spawnChance", spawnChance);
    f("spawnChanceHelp", spawnChanceHelp);
    f("pathController", pathController);
}

void GemSpawner::Bind(gw::Methods& m) {
    m("StartGems", &GemSpawner::StartGems);
    m("GemSpawning", &GemSpawner::GemSpawning);
}

void GemSpawner::StartGems() { StartSequence(GemSpawning()); }

bool GemSpawner::Attempt(float r) {
    // With the defaults the chance starts at 20: draws of 50 and 60 miss and raise it to 30, then
    // a draw of 28 places a gem and drops it to 5.
    if (!(r < spawnChance)) {
        spawnChance += spawnChanceHelp;
        return false;
    }
    gw::Transform* parent = pathController->GetGemPath();
    gw::GameObject& gem = gw::Instantiate(gemTemplate, parent ? &parent->gameObject() : nullptr);
    // The gem lands within 5 units of the parent's origin, in its local plane.
    gw::vec2 p = gw::Random::Global().InsideUnitCircle() * 5.0f;
    gem.transform().SetLocalPosition({p.x, p.y, 0});
    spawnChance = initSpawnChance;
    return true;
}

gw::Sequence GemSpawner::GemSpawning() {
    for (;;) {
        while (pathController->Intermission) co_await gw::NextFrame{};
        co_await gw::GameSeconds(gemSpawnTimer);
        Attempt(gw::Random::Global().Range(0.0f, 100.0f));
    }
}
