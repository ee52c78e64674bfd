#pragma once
// Axis-aligned boxes and planes for culling and picking.
#include <algorithm>

#include "engine/math/Math.h"

namespace gw {

struct Bounds {
    vec3 center{0, 0, 0};
    vec3 extents{0, 0, 0};  // half the size on each axis

    Bounds() = default;
    Bounds(vec3 c, vec3 e) : center(c), extents(e) {}
    static Bounds FromMinMax(vec3 mn, vec3 mx) { return Bounds((mn + mx) * 0.5f, (mx - mn) * 0.5f); }

    vec3 min() const { return center - extents; }
    vec3 max() const { return center + extents; }
    vec3 size() const { return extents * 2.0f; }

    // Boundaries count as inside.
    bool Contains(vec3 p) const {
        vec3 mn = min(), mx = max();
        return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
    }
    // Touching boxes intersect.
    bool Intersects(const Bounds& o) const {
        vec3 d = glm::abs(center - o.center), e = extents + o.extents;
        return d.x <= e.x && d.y <= e.y && d.z <= e.z;
    }
    // Grows to include the point / box.
    void Encapsulate(vec3 p) { *this = FromMinMax(glm::min(min(), p), glm::max(max(), p)); }
    void Encapsulate(const Bounds& b) { *this = FromMinMax(glm::min(min(), b.min()), glm::max(max(), b.max())); }
};

// Points p with dot(normal, p) + distance == 0; the side the normal points to is positive.
struct Plane {
    vec3 normal{0, 0, 1};
    float distance = 0;

    Plane() = default;
    Plane(vec3 n, float d) : normal(n), distance(d) {}
    // The plane through `point` with unit normal `n`.
    static Plane Through(vec3 n, vec3 point) { return Plane(n, -glm::dot(n, point)); }
    float GetDistanceToPoint(vec3 p) const { return glm::dot(normal, p) + distance; }
};

}  // namespace gw
