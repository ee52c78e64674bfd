/*
 * Keeps isOn and the graphic's active state in step; a click flips the value through SetIsOn,
 * which notifies once both are updated.
 */
#include "engine/ui/Toggle.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"

namespace gw {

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
    // Setting the current value stops here, so a listener that sets the same value again does not
    // loop.
    if (on == isOn) return;
    SetIsOnWithoutNotify(on);
    onValueChanged.Invoke(gameObject().Path() + "/Toggle", isOn);
}

void Toggle::Clicked() { SetIsOn(!isOn); }

}  // namespace gw
