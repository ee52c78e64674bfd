/*
 * Turns a press and release into one click: PointerDown sets pressed_, and PointerUp clears it and
 * calls the subclass's Clicked only if a press was held and the release landed inside.
 */
#include "engine/ui/Selectable.h"

#include "engine/scene/Fields.h"

namespace gw {

void Selectable::Describe(Fields& f) {
    f("interactable", interactable);
    f("normalColor", normalColor);
    f("pressedColor", pressedColor);
    f("disabledColor", disabledColor);
}

Color Selectable::CurrentTint() const {
    if (!interactable) return disabledColor;
    return pressed() ? pressedColor : normalColor;
}

void Selectable::PointerDown() {
    if (!interactable || !isActiveAndEnabled()) return;
    pressed_ = true;
    inside_ = true;
}

bool Selectable::PointerUp(bool inside) {
    bool wasPressed = pressed_;
    // Cleared before Clicked runs, so a handler that reads pressed() or CurrentTint() already sees
    // the released state.
    pressed_ = false;
    inside_ = true;
    // Turned off or disabled during the press: no click.
    if (!wasPressed || !inside || !interactable || !isActiveAndEnabled()) return false;
    Clicked();
    return true;
}

bool Selectable::Click() {
    PointerDown();
    return PointerUp(true);
}

}  // namespace gw
