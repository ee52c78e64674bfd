/*
 * Builds a body-local circle: the centre goes through the whole frame, while the radius takes the
 * larger axis scale, so a scale of (2, 3) turns radius 0.5 into 1.5.
 */
#include "engine/physics/CircleCollider2D.h"

#include <cmath>

#include "engine/scene/Fields.h"

namespace gw {

void CircleCollider2D::Describe(Fields& f) {
    Collider::Describe(f);
    f("radius", radius);
}

bool CircleCollider2D::BuildShape(const ShapeFrame& frame, ShapeSpec& out, const char*& why) const {
    out.circle = true;
    out.count = 0;
    out.center = frame.Apply(offset);
    out.radius = radius * frame.LengthScale();
    // The comparison is negated so that a NaN radius is refused too.
    if (!(out.radius > 0) || !std::isfinite(out.radius) || !std::isfinite(out.center.x) ||
        !std::isfinite(out.center.y)) {
        why = radius > 0 ? "the object's scale is zero" : "radius is not positive";
        return false;
    }
    return true;
}

}  // namespace gw
