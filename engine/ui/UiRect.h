#pragma once
// Screen-space UI placement. A `Canvas` (Canvas.h) is the root of a UI tree and covers the whole
// logical screen (1080 x 1920 px, origin bottom-left, y up). Objects below it place themselves with a
// `UiRect`, relative to the rect of the nearest ancestor that has one (or the canvas):
//
//   anchor box = parent.min + anchorMin * parent.size .. parent.min + anchorMax * parent.size
//   size       = anchor box size + sizeDelta
//   pivot point = lerp(anchor box min, anchor box max, pivot) + anchoredPosition
//   rect.min   = pivot point - pivot * size
//
// Objects without a UiRect pass their parent's rect through. Transform position, rotation and
// scale play no part in UI placement.
#include "engine/math/Math.h"
#include "engine/scene/Component.h"

namespace gw {

struct Rect {
    vec2 min{0.0f};
    vec2 size{0.0f};
    vec2 max() const { return min + size; }
    vec2 center() const { return min + size * 0.5f; }
    bool Contains(vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
    }
    bool operator==(const Rect&) const = default;
};

inline constexpr Rect kScreenRect{{0.0f, 0.0f}, {1080.0f, 1920.0f}};

class UiRect : public Component {
public:
    vec2 anchorMin{0.5f, 0.5f};
    vec2 anchorMax{0.5f, 0.5f};
    vec2 pivot{0.5f, 0.5f};
    vec2 anchoredPosition{0.0f, 0.0f};
    vec2 sizeDelta{100.0f, 100.0f};

    void Describe(Fields& f) override;

    // This rect inside `parent`.
    Rect Compute(const Rect& parent) const;
    // This object's rect on the screen, through its UI ancestors.
    Rect ScreenRect() const;
    // Stretches over the whole parent rect (anchors 0..1, no size change).
    void Stretch();
};

// The screen rect of an object through its UI ancestors (the canvas rect for the canvas itself).
Rect UiScreenRect(const GameObject& o);

}  // namespace gw
