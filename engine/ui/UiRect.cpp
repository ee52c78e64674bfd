/*
 * Turns anchored placement into screen rects. UiScreenRect recurses up the parents to a root
 * canvas or a parentless object, and Compute applies each UiRect on the way back down. Nothing is
 * cached, so a changed field shows in the next query.
 */
#include "engine/ui/UiRect.h"

#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"

namespace gw {

void UiRect::Describe(Fields& f) {
    f("anchorMin", anchorMin);
    f("anchorMax", anchorMax);
    f("pivot", pivot);
    f("anchoredPosition", anchoredPosition);
    f("sizeDelta", sizeDelta);
}

// With the default fields on the 1080 x 1920 screen the anchor box is the point (540, 960), the
// size 100 x 100 and min (490, 910).
Rect UiRect::Compute(const Rect& parent) const {
    vec2 boxMin = parent.min + anchorMin * parent.size;
    vec2 boxMax = parent.min + anchorMax * parent.size;
    Rect r;
    r.size = (boxMax - boxMin) + sizeDelta;
    vec2 pivotPoint = boxMin + (boxMax - boxMin) * pivot + anchoredPosition;
    r.min = pivotPoint - pivot * r.size;
    return r;
}

Rect UiRect::ScreenRect() const { return UiScreenRect(gameObject()); }

// The pivot can stay as it is: with no size change and no offset it cancels out of Compute.
void UiRect::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

Rect UiScreenRect(const GameObject& o) {
    // A UiRect on the root canvas itself is therefore ignored.
    if (IsRootCanvas(o)) return kScreenRect;
    Rect parent = o.parent() ? UiScreenRect(*o.parent()) : kScreenRect;
    const UiRect* r = o.GetComponent<UiRect>();
    return r ? r->Compute(parent) : parent;
}

}  // namespace gw
