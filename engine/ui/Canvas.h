#pragma once
// The root of a UI tree: it covers the whole logical screen (see UiRect.h for how the objects below
// it place themselves). Canvases draw in ascending sortingOrder; the draw and the UI hit test walk
// them through ForEachUiObject.
#include <functional>

#include "engine/scene/Component.h"
#include "engine/ui/UiRect.h"

namespace gw {

class Canvas : public Component {
public:
    // Canvases draw in ascending sortingOrder (later = on top); equal orders in the order they
    // were enabled.
    int sortingOrder = 0;

    ~Canvas() override;
    void Describe(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;
};

// A canvas with no canvas above it covers the screen; a nested one is placed like any UI object.
bool IsRootCanvas(const GameObject& o);

// Visits every active object of every active root canvas in draw order: canvases by sortingOrder,
// then each canvas's tree depth first, parents before children, children in order. Canvases under
// another canvas are part of that canvas.
void ForEachUiObject(Scene& scene, const std::function<void(GameObject&, const Rect&)>& fn);

}  // namespace gw
