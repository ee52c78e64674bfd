#pragma once
// A button: a click invokes its onClick calls (see Selectable for what makes a click).
#include "engine/ui/MethodCall.h"
#include "engine/ui/Selectable.h"

namespace gw {

class Button : public Selectable {
public:
    UiEvent<> onClick;

    void Describe(Fields& f) override;
    void Bind(Methods& m) override;

protected:
    void Clicked() override;
};

}  // namespace gw
