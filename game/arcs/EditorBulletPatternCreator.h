#pragma once
// A design aid: lays out one arc of bullets with the arc spawner's geometry for a designer to
// look at. Setting `spawnBullets` builds one arc, a new root object "Bullet Pattern" at the world
// origin holding a BulletPatternInfo with the arc's values and one placed (not set up, not
// moving) bullet per position as its children; each tick builds a further one. Only this
// component's rotation about the screen normal turns the arc, never its position.
//
// An arc of one bullet puts it in the middle of the arc (see ArcGeometry). The bullets are only
// placed, so the template should be a marker: an OldBullet template would remove itself at its
// first physics step, never having been set up.
#include <cstdint>

#include "engine/data/Template.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"

class EditorBulletPatternCreator : public gw::Component {
public:
    int32_t curBulletCount = 0;
    gw::TemplateRef bulletTemplate;
    float radius = 5;
    float startingAngle = 120;
    float finalAngle = 240;
    bool spawnBullets = false;

    void StartShooting() {}
    // Builds one arc now; returns the new "Bullet Pattern" object.
    gw::Ref<gw::GameObject> SpawnInstantArcBullets();

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnFrame() override;

private:
    gw::vec3 InstantSemiCircle(gw::vec3 center, float radius, int32_t curCount, int32_t totalCount);
};
