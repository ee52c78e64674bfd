#pragma once
// When its object is activated: clears the object's empty component entries, logs a warning line
// saying whether the object still lists components, and removes itself at once. Our objects never
// hold empty entries, and this component is still listed when it looks, so the line it logs is
// "Tried clearing object but could not finish: " with the object's name.
#include "engine/scene/Component.h"

class DestroyComponents : public gw::Component {
public:
    void OnEnable() override;
};
