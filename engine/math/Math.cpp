#include "engine/math/Math.h"

#include <algorithm>

namespace gw {

Color Color::FromHSV(float h, float s, float v, float a) {
    h = h - std::floor(h);
    s = std::clamp(s, 0.0f, 1.0f);
    v = std::clamp(v, 0.0f, 1.0f);
    float h6 = h * 6.0f;
    int sector = static_cast<int>(h6) % 6;
    float f = h6 - std::floor(h6);
    float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (sector) {
        case 0:
            return {v, t, p, a};
        case 1:
            return {q, v, p, a};
        case 2:
            return {p, v, t, a};
        case 3:
            return {p, q, v, a};
        case 4:
            return {t, p, v, a};
        default:
            return {v, p, q, a};
    }
}

Color Lerp(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

quat EulerToQuat(vec3 d) {
    quat qx = glm::angleAxis(d.x * kDeg2Rad, vec3(1, 0, 0));
    quat qy = glm::angleAxis(d.y * kDeg2Rad, vec3(0, 1, 0));
    quat qz = glm::angleAxis(d.z * kDeg2Rad, vec3(0, 0, 1));
    return qy * qx * qz;
}

vec3 QuatToEuler(quat q) {
    // R = Ry * Rx * Rz. Row 1 column 2 of R is -sin(x).
    glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // glm is column-major: m[col][row].
    // x from atan2 keeps its precision near +-90 degrees, where asin has none.
    float sx = -m[2][1];
    float cx = std::hypot(m[0][1], m[1][1]);
    float x = std::atan2(sx, cx);
    float y, z;
    if (cx > 1e-6f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock (x = +-90): only y - z or y + z is defined; fold z into y.
        z = 0;
        y = std::atan2(-m[0][2], m[0][0]);
    }
    return {WrapDegrees(x * kRad2Deg), WrapDegrees(y * kRad2Deg), WrapDegrees(z * kRad2Deg)};
}

float WrapDegrees(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r -= 360.0f;
    // Snap values within float noise of a whole turn back to zero.
    if (r > 359.9999f || r == 0.0f) r = 0.0f;  // also turns -0 into 0
    return r;
}

float DeltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
}

}  // namespace gw
