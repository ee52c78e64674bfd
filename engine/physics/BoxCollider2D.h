/*
 * Declares a box whose size is compared with a remembered copy, so that an edit is noticed at the
 * next sync; both overrides also call the base, which does the same for the offset.
 */
#pragma once
#include "engine/physics/Collider.h"

namespace gw {

class BoxCollider2D : public Collider {
public:
    vec2 size{1, 1};
    void Describe(Fields& f) override;
    bool BuildShape(const ShapeFrame& frame, ShapeSpec& out, const char*& why) const override;

protected:
    bool ParamsChanged() const override { return size != lastSize_ || Collider::ParamsChanged(); }
    void RememberParams() override {
        lastSize_ = size;
        Collider::RememberParams();
    }

private:
    vec2 lastSize_{0, 0};
};

}  // namespace gw
