/*
 * Declares a circle whose radius is compared with a remembered copy; a change of radius or of the
 * base's offset counts as changed until RememberParams copies both.
 */
#pragma once
#include "engine/physics/Collider.h"

namespace gw {

class CircleCollider2D : public Collider {
public:
    float radius = 0.5f;
    void Describe(Fields& f) override;
    bool BuildShape(const ShapeFrame& frame, ShapeSpec& out, const char*& why) const override;

protected:
    bool ParamsChanged() const override { return radius != lastRadius_ || Collider::ParamsChanged(); }
    void RememberParams() override {
        lastRadius_ = radius;
        Collider::RememberParams();
    }

private:
    float lastRadius_ = 0;
};

}  // namespace gw
