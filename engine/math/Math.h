#pragma once
// Value types shared by the engine and the game: GLM vectors and quaternions, colours, and
// rotations given as Euler angles in degrees applied z, then x, then y (q = qy * qx * qz).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <cmath>

namespace gw {

using vec2 = glm::vec2;
using vec3 = glm::vec3;
using vec4 = glm::vec4;
using quat = glm::quat;
using mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // h, s, v in [0, 1]; h wraps.
    static Color FromHSV(float h, float s, float v, float a = 1);
    Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
};

Color Lerp(const Color& a, const Color& b, float t);

inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

// The logical screen every screen point refers to: 1080 x 1920 px, portrait, origin bottom-left,
// y up; windows and offscreen targets letterbox it.
inline constexpr float kLogicalWidth = 1080.0f;
inline constexpr float kLogicalHeight = 1920.0f;

// Rotation from Euler angles in degrees, order z, x, y.
quat EulerToQuat(vec3 degrees);
// Euler angles in degrees (each in [0, 360)) of a rotation, the inverse of EulerToQuat.
vec3 QuatToEuler(quat q);
// A rotation of `degrees` about the z axis (the screen normal).
inline quat RotationZ(float degrees) { return glm::angleAxis(degrees * kDeg2Rad, vec3(0, 0, 1)); }

// Wraps an angle in degrees into [0, 360).
float WrapDegrees(float degrees);
// Smallest signed difference b - a in degrees, in (-180, 180].
float DeltaAngle(float a, float b);

inline float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

}  // namespace gw
