/*
 * Runs Box2D's collision routines directly on two shapes, with no b2Contact involved. SolidContact
 * picks the routine by shape type and converts the resulting manifold to world space in the
 * caller's order, while ShapesOverlap gives only a yes or no.
 */
#include "engine/physics/ShapeContact.h"

#include <utility>

#include <box2d/box2d.h>

namespace gw {

bool SolidContact(const b2Shape& a, const b2Transform& xa, const b2Shape& b, const b2Transform& xb, ShapeContact* out) {
    const b2Shape* s1 = &a;
    const b2Shape* s2 = &b;
    const b2Transform* x1 = &xa;
    const b2Transform* x2 = &xb;
    // Box2D's mixed routine takes the polygon first, so a circle-polygon pair is exchanged,
    // transforms included.
    const bool swapped = s1->GetType() == b2Shape::e_circle && s2->GetType() == b2Shape::e_polygon;
    if (swapped) {
        std::swap(s1, s2);
        std::swap(x1, x2);
    }
    const bool circle1 = s1->GetType() == b2Shape::e_circle, circle2 = s2->GetType() == b2Shape::e_circle;
    b2Manifold m;
    m.pointCount = 0;
    if (circle1 && circle2)
        b2CollideCircles(&m, static_cast<const b2CircleShape*>(s1), *x1, static_cast<const b2CircleShape*>(s2), *x2);
    else if (!circle1 && circle2)
        b2CollidePolygonAndCircle(&m, static_cast<const b2PolygonShape*>(s1), *x1,
                                  static_cast<const b2CircleShape*>(s2), *x2);
    else if (!circle1 && !circle2)
        b2CollidePolygons(&m, static_cast<const b2PolygonShape*>(s1), *x1, static_cast<const b2PolygonShape*>(s2), *x2);
    if (m.pointCount == 0) return false;
    // With a null out only the answer is wanted, and the world-space conversion is skipped.
    if (!out) return true;
    b2WorldManifold wm;
    wm.Initialize(&m, *x1, s1->m_radius, *x2, s2->m_radius);
    out->count = m.pointCount;
    // The manifold's normal runs from s1 to s2, which after a swap is from b to a: (0, 1) is then
    // reported as (0, -1).
    out->normal = swapped ? vec2(-wm.normal.x, -wm.normal.y) : vec2(wm.normal.x, wm.normal.y);
    for (int i = 0; i < m.pointCount && i < 2; ++i) {
        out->points[i] = {wm.points[i].x, wm.points[i].y};
        out->separations[i] = wm.separations[i];
    }
    return true;
}

bool ShapesOverlap(const b2Shape& a, const b2Transform& xa, const b2Shape& b, const b2Transform& xb) {
    // Circles and polygons have a single child, index 0.
    return b2TestOverlap(&a, 0, &b, 0, xa, xb);
}

}  // namespace gw
