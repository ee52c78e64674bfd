#pragma once
// Box2D's narrow phase for one pair of shapes, run the way its contacts run it, for pairs that
// are not Box2D contacts (kinematic pairs, swarm members). Box2D is named only by declaration.
#include "engine/math/Math.h"

class b2Shape;
struct b2Transform;

namespace gw {

struct ShapeContact {
    int count = 0;
    vec2 normal{0, 0};  // from the first shape toward the second
    vec2 points[2]{};
    float separations[2]{};
};

// Whether two solid shapes touch (a manifold with points), and where. Box2D's collide functions
// want a polygon first; the answer is given for the pair in the order passed.
bool SolidContact(const b2Shape& a, const b2Transform& xa, const b2Shape& b, const b2Transform& xb, ShapeContact* out);
// Whether two shapes overlap, as Box2D decides it for a trigger.
bool ShapesOverlap(const b2Shape& a, const b2Transform& xa, const b2Shape& b, const b2Transform& xb);

}  // namespace gw
