#include "engine/ui/Canvas.h"

#include <algorithm>
#include <vector>

#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace gw {

namespace {
// Enabled canvases, in the order they were enabled; the draw and the hit test walk only these.
std::vector<Canvas*>& Canvases() {
    static std::vector<Canvas*> list;
    return list;
}

bool UnderAnotherCanvas(const GameObject& o) {
    for (const GameObject* p = o.parent(); p; p = p->parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}
}  // namespace

bool IsRootCanvas(const GameObject& o) { return o.GetComponent<Canvas>() && !UnderAnotherCanvas(o); }

Canvas::~Canvas() { std::erase(Canvases(), this); }

void Canvas::Describe(Fields& f) { f("sortingOrder", sortingOrder); }

void Canvas::OnEnable() {
    if (std::find(Canvases().begin(), Canvases().end(), this) == Canvases().end()) Canvases().push_back(this);
}

void Canvas::OnDisable() { std::erase(Canvases(), this); }

namespace {
void VisitTree(GameObject& o, const Rect& r, const std::function<void(GameObject&, const Rect&)>& fn) {
    fn(o, r);
    // Index loop: a callback may add children (they are visited if they land in range).
    for (size_t i = 0; i < o.childCount(); ++i) {
        GameObject& c = o.child(i);
        if (!c.activeInHierarchy() || c.IsDestroyed()) continue;
        const UiRect* ur = c.GetComponent<UiRect>();
        VisitTree(c, ur ? ur->Compute(r) : r, fn);
    }
}
}  // namespace

void ForEachUiObject(Scene& scene, const std::function<void(GameObject&, const Rect&)>& fn) {
    std::vector<Canvas*> roots;
    for (Canvas* c : Canvases())
        if (c->gameObject().scene() == &scene && c->isActiveAndEnabled() && IsRootCanvas(c->gameObject()))
            roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    // Handles: a callback may destroy a canvas.
    std::vector<Ref<GameObject>> objs;
    for (Canvas* c : roots) objs.emplace_back(&c->gameObject());
    for (Ref<GameObject>& r : objs)
        if (GameObject* o = r.Get(); o && o->activeInHierarchy()) VisitTree(*o, kScreenRect, fn);
}

}  // namespace gw
