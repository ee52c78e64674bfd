/*
 * Turns the touch phases of one finger into PointerDown, PointerInside and PointerUp calls on a
 * Selectable. Update finds the target through SelectableAt, which climbs from the element HitTest
 * returns. The Selectable that accepted the press stays in pressed_ until the finger ends, is
 * cancelled or is gone, and the later phases go to it alone.
 */
#include "engine/ui/UiPointer.h"

#include "engine/input/Input.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"

namespace gw {

namespace {
// A Selectable takes presses even with no Image or Text beside it; disabled components of the
// three kinds do not count.
bool TakesPresses(const GameObject& o) {
    if (const Image* i = o.GetComponent<Image>(); i && i->isActiveAndEnabled() && i->raycastTarget) return true;
    if (const Text* t = o.GetComponent<Text>(); t && t->isActiveAndEnabled() && t->raycastTarget) return true;
    const Selectable* s = o.GetComponent<Selectable>();
    return s && s->isActiveAndEnabled();
}
}  // namespace

Selectable* UiPointer::pressed() const { return pressed_.Get(); }

GameObject* UiPointer::HitTest(Scene& scene, vec2 point) {
    GameObject* hit = nullptr;
    ForEachUiObject(scene, [&](GameObject& o, const Rect& r) {
        // No early exit: each later match replaces the one before, so where elements overlap the
        // last one visited wins.
        if (r.Contains(point) && TakesPresses(o)) hit = &o;
    });
    return hit;
}

Selectable* UiPointer::SelectableAt(Scene& scene, vec2 point) {
    for (GameObject* o = HitTest(scene, point); o; o = o->parent()) {
        if (Selectable* s = o->GetComponent<Selectable>(); s && s->isActiveAndEnabled()) return s;
        // Tested after the Selectable, so one on the canvas object itself can still be found
        // before the climb stops.
        if (o->GetComponent<Canvas>()) break;
    }
    return nullptr;
}

void UiPointer::Update(Scene& scene, const Touch* f) {
    if (!f) {
        // A finger that is gone counts as a release outside, as does a new press that finds an old
        // one still held.
        if (Selectable* s = pressed_.Get()) s->PointerUp(false);
        pressed_.Reset();
        return;
    }
    switch (f->phase) {
        case TouchPhase::Began:
            if (Selectable* old = pressed_.Get()) old->PointerUp(false);
            pressed_.Reset();
            // A Selectable that is not interactable swallows the press: the search does not go on
            // to one further up.
            if (Selectable* s = SelectableAt(scene, f->position); s && s->interactable) {
                s->PointerDown();
                pressed_ = s;
            }
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            // Sliding off does not end the press; sliding back on reports inside again.
            if (Selectable* s = pressed_.Get()) s->PointerInside(SelectableAt(scene, f->position) == s);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            if (Selectable* s = pressed_.Get()) {
                bool inside = f->phase == TouchPhase::Ended && SelectableAt(scene, f->position) == s;
                // Cleared before the call, so whatever PointerUp sets off already finds pressed()
                // null.
                pressed_.Reset();
                s->PointerUp(inside);
            }
            break;
    }
}

}  // namespace gw
