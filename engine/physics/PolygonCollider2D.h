#pragma once
#include <algorithm>
#include <array>
#include <vector>

#include "engine/physics/Collider.h"

namespace gw {

// A convex polygon of at most 8 points (object-local, offset added).
class PolygonCollider2D : public Collider {
public:
    // In recycled memory, as the collider itself: a new collider's points allocate nothing once
    // others have come and gone.
    using PointList = std::vector<vec2, Recycling<vec2>>;
    PointList points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    void Describe(Fields& f) override;
    bool BuildShape(const ShapeFrame& frame, ShapeSpec& out, const char*& why) const override;

protected:
    bool ParamsChanged() const override {
        const bool same =
            points.size() == lastCount_ &&
            (lastCount_ <= kKept ? std::equal(points.begin(), points.end(), lastPoints_.begin()) : points == lastMore_);
        return !same || Collider::ParamsChanged();
    }
    void RememberParams() override {
        // Kept in place for a polygon that can be built (a shape that changes often allocates
        // nothing); a longer list, which the step refuses, in a list of its own.
        lastCount_ = points.size();
        if (lastCount_ <= kKept)
            std::copy(points.begin(), points.end(), lastPoints_.begin());
        else
            lastMore_ = points;
        Collider::RememberParams();
    }

private:
    static constexpr size_t kKept = 8;  // the most points a polygon may have
    std::array<vec2, kKept> lastPoints_{};
    size_t lastCount_ = static_cast<size_t>(-1);  // none remembered yet
    PointList lastMore_;
};

}  // namespace gw
