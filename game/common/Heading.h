#pragma once
// Screen headings: the game's one convention for directions on the screen, and every rotation
// made from or turned by one. Degrees, 0 pointing up the screen (+y), 90 right, positive turns
// clockwise.
//
// Bullets carry their heading as a full 3D rotation that physics must not overwrite: heading h
// is the rotation with Euler angles (270 - h, 270, 0), so forward is (sin h, cos h, 0) and the
// right axis points into the screen; a turn by a degrees clockwise is a rotation by -a about the
// local right axis. Things that only turn in the screen plane (trail gems, obelisks) turn about
// the screen normal instead.
#include "engine/math/Math.h"

struct Heading {
    // The bullet rotation for absolute heading h.
    static gw::quat Absolute(float h);
    // A clockwise turn by a degrees about the local right axis.
    static gw::quat Clockwise(float a);
    // `r` turned clockwise by a degrees: r * Clockwise(a).
    static gw::quat Turn(const gw::quat& r, float a);
    // The signed turn (degrees, clockwise positive) that points `forward` along `toTarget` in the
    // screen plane, measured the way the pattern language defines it (unsigned angle, side from
    // the up axis).
    static float TurnToward(const gw::vec3& forward, const gw::vec3& up, const gw::vec3& toTarget);

    // glm::slerp(from, to, a) with the part that depends only on the pair (the sign, the angle and
    // its sine) worked out once: a turn over many steps then costs two sines a step instead of an
    // arccosine and three. The same operations in the same order, so the very same rotations.
    class Slerp {
    public:
        Slerp(const gw::quat& from, const gw::quat& to);
        gw::quat operator()(float a) const;

    private:
        gw::quat x_, z_;
        float angle_ = 0, sinAngle_ = 1;
        bool linear_ = false;
    };

    // In the screen plane: the rotation about the screen normal whose up axis points along
    // `direction` (a trail gem facing its leader).
    static gw::quat UpAlong(gw::vec2 direction);
    // In the screen plane: the rotation about the screen normal whose down axis points from
    // `from` toward `to` (an obelisk facing the player).
    static gw::quat DownToward(gw::vec3 from, gw::vec3 to);
};
