/*
 * Turns a collider's local point list into a world-ready polygon spec, refusing lists that are too
 * long or that ValidPolygon rejects.
 */
#include "engine/physics/PolygonCollider2D.h"

#include <cstddef>

#include "engine/scene/Fields.h"

namespace gw {

void PolygonCollider2D::Describe(Fields& f) {
    Collider::Describe(f);
    f("points", points);
}

bool PolygonCollider2D::BuildShape(const ShapeFrame& frame, ShapeSpec& out, const char*& why) const {
    out.circle = false;
    // Tested before the copy, because the loop below writes out.points by index without a bound of
    // its own.
    if (points.size() > static_cast<size_t>(ShapeSpec::kMaxPoints)) {
        why = "a polygon has at most 8 points";
        return false;
    }
    out.count = static_cast<int>(points.size());
    for (int i = 0; i < out.count; ++i) out.points[i] = frame.Apply(offset + points[static_cast<size_t>(i)]);
    return out.ValidPolygon(why);
}

}  // namespace gw
