#pragma once
// Presses on UI elements. The UiSystem calls Update once a frame (frame step 4) with finger 0; the
// UI sees the same presses the game does and hides none of them from it.
#include "engine/math/Math.h"
#include "engine/scene/Object.h"

namespace gw {

class Scene;
class Selectable;
class GameObject;
struct Touch;

class UiPointer {
public:
    void Update(Scene& scene, const Touch* finger0);
    void Reset() { pressed_.Reset(); }
    Selectable* pressed() const;

    // The topmost UI element under a logical point that takes presses (the last drawn whose rect
    // holds it: an Image or Text marked raycastTarget, or a Selectable), or nullptr.
    static GameObject* HitTest(Scene& scene, vec2 point);
    // The Selectable a press at `point` goes to: on the element hit or its nearest ancestor.
    static Selectable* SelectableAt(Scene& scene, vec2 point);

private:
    Ref<Selectable> pressed_;
};

}  // namespace gw
