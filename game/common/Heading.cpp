#include "game/common/Heading.h"

#include <algorithm>
#include <cmath>

gw::quat Heading::Absolute(float h) { return gw::EulerToQuat(gw::vec3(270.0f - h, 270.0f, 0.0f)); }

gw::quat Heading::Clockwise(float a) { return glm::angleAxis(-a * gw::kDeg2Rad, gw::vec3(1, 0, 0)); }

gw::quat Heading::Turn(const gw::quat& r, float a) { return r * Clockwise(a); }

float Heading::TurnToward(const gw::vec3& forward, const gw::vec3& up, const gw::vec3& toTarget) {
    // In the screen plane: a target off the plane must not tilt the aim.
    gw::vec2 f(forward.x, forward.y), v(toTarget.x, toTarget.y);
    float lf = glm::length(f), lv = glm::length(v);
    if (lf < 1e-6f || lv < 1e-6f) return 0.0f;
    float c = std::clamp(glm::dot(f, v) / (lf * lv), -1.0f, 1.0f);
    float unsignedAngle = std::acos(c) * gw::kRad2Deg;
    // The up axis lies 90 degrees clockwise of forward: a target on that side is a clockwise turn.
    return (up.x * v.x + up.y * v.y) > 0.0f ? unsignedAngle : -unsignedAngle;
}

Heading::Slerp::Slerp(const gw::quat& from, const gw::quat& to) : x_(from), z_(to) {
    float c = glm::dot(from, to);
    if (c < 0.0f) {
        z_ = -to;
        c = -c;
    }
    linear_ = c > 1.0f - glm::epsilon<float>();
    if (!linear_) {
        angle_ = std::acos(c);
        sinAngle_ = std::sin(angle_);
    }
}

gw::quat Heading::Slerp::operator()(float a) const {
    if (linear_)
        return gw::quat(glm::mix(x_.w, z_.w, a), glm::mix(x_.x, z_.x, a), glm::mix(x_.y, z_.y, a),
                        glm::mix(x_.z, z_.z, a));
    return (std::sin((1.0f - a) * angle_) * x_ + std::sin(a * angle_) * z_) / sinAngle_;
}

gw::quat Heading::UpAlong(gw::vec2 direction) {
    // Anticlockwise about the normal by the heading's opposite.
    return gw::RotationZ(std::atan2(-direction.x, direction.y) * gw::kRad2Deg);
}

gw::quat Heading::DownToward(gw::vec3 from, gw::vec3 to) {
    // The direction's angle from +x, anticlockwise; a quarter turn more brings down onto it.
    float angle = std::atan2(to.y - from.y, to.x - from.x) * gw::kRad2Deg + 90.0f;
    return gw::RotationZ(angle);
}
