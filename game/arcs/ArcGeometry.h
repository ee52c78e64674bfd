#pragma once
// Where the bullets of an arc lie, shared by the arc spawner and the pattern preview tool.
//
// Angles are screen headings (degrees, 0 up the screen, 90 right, clockwise). Bullet 0 of an arc
// of n sits at `startingAngle`, bullet n - 1 at `finalAngle`, the rest evenly between; the whole
// arc turns with its owner: `spin` is the owner's rotation about the screen normal (its Euler z,
// anticlockwise), so turning the owner anticlockwise turns the arc the same way.
#include "engine/math/Math.h"

struct ArcGeometry {
    float startingAngle = 120;
    float finalAngle = 240;
    float spin = 0;

    // The heading of bullet i of an arc of n. An arc of one has no spacing (the span would be
    // divided by n - 1 = 0): its single bullet points at the middle of the arc.
    float AngleOf(int i, int n) const;
    // Bullet i of n around `center` at distance `radius`, in the centre's plane.
    gw::vec3 Position(gw::vec3 center, float radius, int i, int n) const;
    // The rotation about the screen normal that turns the up axis from `at` toward `center` (the
    // way a placed bullet faces); none when the two points coincide.
    static gw::quat FacingCenter(gw::vec3 at, gw::vec3 center);
    // The object's rotation about the screen normal in degrees, 0 to 360.
    static float SpinOf(const gw::quat& rotation);
};
