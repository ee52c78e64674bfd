#include "engine/ui/Button.h"

#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"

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

void Button::Describe(Fields& f) {
    Selectable::Describe(f);
    f("onClick", onClick);
}

void Button::Bind(Methods& m) { m("Click", &Button::Click); }

void Button::Clicked() { onClick.Invoke(gameObject().Path() + "/Button"); }

void Toggle::Describe(Fields& f) {
    Selectable::Describe(f);
    f("isOn", isOn);
    f("graphic", graphic);
    f("onValueChanged", onValueChanged);
}

void Toggle::Bind(Methods& m) {
    m("Click", &Toggle::Click);
    m("SetIsOn", &Toggle::SetIsOn);
}

void Toggle::OnEnable() { ShowGraphic(); }

void Toggle::ShowGraphic() {
    if (GameObject* g = graphic.Get(); g && g->activeSelf() != isOn) g->SetActive(isOn);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn = on;
    ShowGraphic();
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn) return;
    SetIsOnWithoutNotify(on);
    onValueChanged.Invoke(gameObject().Path() + "/Toggle", isOn);
}

void Toggle::Clicked() { SetIsOn(!isOn); }

}  // namespace gw
