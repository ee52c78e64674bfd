/*
 * Turns the size and offset into four body-local corners. Each corner goes through the whole
 * frame, so a rotated, unevenly scaled parent may give a slanted quadrilateral, which ValidPolygon
 * then checks.
 */
#include "engine/physics/BoxCollider2D.h"

#include "engine/scene/Fields.h"

namespace gw {

void BoxCollider2D::Describe(Fields& f) {
    Collider::Describe(f);
    f("size", size);
}

bool BoxCollider2D::BuildShape(const ShapeFrame& frame, ShapeSpec& out, const char*& why) const {
    out.circle = false;
    vec2 h = size * 0.5f;
    const vec2 corners[4] = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
    out.count = 4;
    for (int i = 0; i < 4; ++i) out.points[i] = frame.Apply(offset + corners[i]);
    return out.ValidPolygon(why);
}

}  // namespace gw
