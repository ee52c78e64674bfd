#pragma once
// Pressable UI, the base of Button and Toggle. A press that begins on one (the topmost UI element
// under the finger; see UiPointer) and is released on it again clicks it. While pressed, and while
// not interactable, the Image on the same object is tinted with pressedColor / disabledColor.
#include "engine/scene/Component.h"

namespace gw {

class Selectable : public Component {
public:
    bool interactable = true;
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    void Describe(Fields& f) override;
    void OnDisable() override { pressed_ = false; }

    // The tint for the Image on this object in its current state.
    Color CurrentTint() const;
    bool pressed() const { return pressed_ && inside_; }

    // Pointer handling (UiPointer): a press began on it; the finger is on it or not; it was
    // released, on it or not. Returns whether that release clicked it.
    void PointerDown();
    void PointerInside(bool inside) { inside_ = inside; }
    bool PointerUp(bool inside);
    // A press and release on it (the driver's click). True when it clicked.
    bool Click();

protected:
    virtual void Clicked() = 0;

private:
    bool pressed_ = false;
    bool inside_ = true;
};

}  // namespace gw
