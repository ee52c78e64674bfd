/*
 * Turns a flag or a call by name into one static arc of bullets. OnFrame polls spawnBullets and
 * hands over to SpawnInstantArcBullets, which first creates the parent object and records the
 * arc's values on it, then places a bullet at each position that InstantSemiCircle works out.
 */
#include "game/arcs/EditorBulletPatternCreator.h"

#include "engine/core/Log.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "game/arcs/ArcGeometry.h"
#include "game/patterns/BulletPatternInfo.h"

void EditorBulletPatternCreator::Describe(gw::Fields& f) {
    f("curBulletCount", curBulletCount);
    f("bulletTemplate", bulletTemplate);
    f("radius", radius);
    f("startingAngle", startingAngle);
    f("finalAngle", finalAngle);
    f("spawnBullets", spawnBullets);
}

void EditorBulletPatternCreator::Bind(gw::Methods& m) {
    m("StartShooting", &EditorBulletPatternCreator::StartShooting);
    m("SpawnInstantArcBullets", &EditorBulletPatternCreator::SpawnInstantArcBullets);
}

void EditorBulletPatternCreator::OnFrame() {
    if (!spawnBullets) return;
    // Cleared first: a build that fails must not be tried again every frame.
    spawnBullets = false;
    SpawnInstantArcBullets();
}

gw::vec3 EditorBulletPatternCreator::InstantSemiCircle(gw::vec3 center, float r, int32_t curCount, int32_t totalCount) {
    ArcGeometry arc{startingAngle, finalAngle, ArcGeometry::SpinOf(transform().rotation())};
    return arc.Position(center, r, curCount, totalCount);
}

gw::Ref<gw::GameObject> EditorBulletPatternCreator::SpawnInstantArcBullets() {
    gw::Log::Info("SpawnInstantArcBullets");
    gw::GameObject& pattern = gameObject().scene()->CreateObject("Bullet Pattern");
    BulletPatternInfo& info = pattern.AddComponent<BulletPatternInfo>();
    info.BulletCount = static_cast<float>(curBulletCount);
    info.Radius = radius;
    info.StartingAngle = startingAngle;
    info.EndingAngle = finalAngle;
    // Taken from the new parent, not from this component, so the bullets lie around the object
    // that holds them.
    gw::vec3 center = pattern.transform().position();
    // With a curBulletCount of 0 or less the loop is skipped, and the returned object carries only
    // its BulletPatternInfo.
    for (int32_t i = 0; i < curBulletCount; ++i) {
        gw::vec3 at = InstantSemiCircle(center, radius, i, curBulletCount);
        gw::Instantiate(bulletTemplate, at, ArcGeometry::FacingCenter(at, center), &pattern);
    }
    return &pattern;
}
