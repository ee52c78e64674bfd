#pragma once
// The playing field as a box of four walls (objects tagged "Wall") around the camera view, centred
// on this component's object, with two queries for code that keeps something inside the screen.
// The walls are what bouncing arc bullets bounce off; the collision matrix keeps them away from
// the player, who may still leave the view (and dies of it).
//
// Both queries work in the box's plane with the walls' 2D colliders on the layers of
// `collideMask`: the segment test of isOutSideBox and the ray of FindPointInBox use the same
// colliders. The last instance created is the registered one.
#include <cstdint>

#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class CamColliders : public gw::Component {
public:
    static gw::Ref<gw::GameObject> tform;  // the registered instance's object: the box's centre
    static gw::Ref<CamColliders> instance;

    gw::Ref<gw::GameObject> bottom, top, right, left;  // for the scene's own bookkeeping
    uint32_t collideMask = 0;                          // layers of the walls

    // True when the segment from `pos` to the box's centre crosses a wall.
    bool isOutSideBox(gw::vec3 pos);
    // The point 3 units inside the wall that lies from the centre toward `pos`, or zero when no
    // wall is found within 100 units (or `pos` is the centre itself, which gives no direction).
    gw::vec3 FindPointInBox(gw::vec3 pos);

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnCreate() override;
    void OnRemove() override;

private:
    gw::vec3 Centre() const;
};
