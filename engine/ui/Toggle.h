#pragma once
#include "engine/ui/MethodCall.h"
#include "engine/ui/Selectable.h"

namespace gw {

// An on/off switch. `graphic` (say, a check mark or a "muted" overlay) is active while on.
class Toggle : public Selectable {
public:
    bool isOn = true;
    Ref<GameObject> graphic;
    // Called with the new value: content calls get it as a last argument if their method takes one.
    UiEvent<bool> onValueChanged;

    void Describe(Fields& f) override;
    void Bind(Methods& m) override;
    void OnEnable() override;

    // Sets the value; notifies when it changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

protected:
    void Clicked() override;

private:
    void ShowGraphic();
};

}  // namespace gw
