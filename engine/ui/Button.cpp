/*
 * A click accepted by Selectable runs onClick, passing the object's path plus "/Button" to name
 * the caller in error lines.
 */
#include "engine/ui/Button.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"

namespace gw {

void Button::Describe(Fields& f) {
    Selectable::Describe(f);
    f("onClick", onClick);
}

void Button::Bind(Methods& m) { m("Click", &Button::Click); }

void Button::Clicked() { onClick.Invoke(gameObject().Path() + "/Button"); }

}  // namespace gw
