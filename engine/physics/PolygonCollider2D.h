#pragma once
#include <vector>

#include "engine/physics/Collider.h"

namespace gw {

// A convex polygon of at most 8 points (object-local, offset added).
class PolygonCollider2D : public Collider {
public:
    std::vector<vec2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    void Describe(Fields& f) override;
    bool BuildShape(const ShapeFrame& frame, ShapeSpec& out, const char*& why) const override;

protected:
    bool ParamsChanged() const override { return points != lastPoints_ || Collider::ParamsChanged(); }
    void RememberParams() override {
        lastPoints_ = points;
        Collider::RememberParams();
    }

private:
    std::vector<vec2> lastPoints_;
};

}  // namespace gw
