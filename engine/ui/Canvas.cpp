#include "engine/ui/Canvas.h"

#include <algorithm>
#include <array>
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
    // The scene's root canvases by sortingOrder, ties in the order they were enabled, each with a
    // handle (a callback may destroy a canvas). A scene has a few, so an insertion sort into a
    // small array: a hit test every frame the finger is down allocates nothing (a spill vector
    // takes any beyond the array).
    struct Root {
        int order = 0;
        Ref<GameObject> object;
    };
    constexpr size_t kInline = 16;
    std::array<Root, kInline> inlineRoots;
    std::vector<Root> spill;
    auto root = [&](size_t i) -> Root& { return i < kInline ? inlineRoots[i] : spill[i - kInline]; };
    size_t n = 0;
    for (Canvas* c : Canvases()) {
        if (c->gameObject().scene() != &scene || !c->isActiveAndEnabled() || !IsRootCanvas(c->gameObject())) continue;
        if (n >= kInline) spill.emplace_back();
        size_t i = n++;
        for (; i > 0 && root(i - 1).order > c->sortingOrder; --i) root(i) = root(i - 1);
        root(i) = Root{c->sortingOrder, &c->gameObject()};
    }
    for (size_t i = 0; i < n; ++i)
        if (GameObject* o = root(i).object.Get(); o && o->activeInHierarchy()) VisitTree(*o, kScreenRect, fn);
}

}  // namespace gw
