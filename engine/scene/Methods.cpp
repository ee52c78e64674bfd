/*
 * Runs bound methods by name: FindBinding picks a component whose type has the method, and
 * InvokeMethod calls it with JSON arguments, which CallContext resolves.
 */
#include "engine/scene/Methods.h"

#include "engine/scene/Scene.h"

namespace gw {

const Json& NoArguments() {
    static const Json none = Json::array();
    return none;
}

LoadContext CallContext(const std::string& method, const Component& target) {
    LoadContext ctx;
    ctx.file = "call";
    ctx.component = method;
    Scene* scene = target.gameObject().scene();
    // The scene pointer is captured raw, so the context must not outlive the scene; without a
    // scene, each path resolves to nullptr.
    ctx.resolveObject = [scene](std::string_view path) -> GameObject* { return scene ? scene->Find(path) : nullptr; };
    return ctx;
}

Component* FindBinding(const GameObject& o, std::string_view method, std::string_view type) {
    for (auto& c : o.components()) {
        if (!type.empty() && c->TypeName() != type) continue;
        if (c->type().FindMethod(method)) return c.get();
    }
    return nullptr;
}

Json InvokeMethod(Component& c, std::string_view method, const Json& args) {
    const BoundMethod* m = c.type().FindMethod(method);
    if (!m) throw EngineError(c.TypeName() + " has no bound method " + std::string(method));
    try {
        return m->invoke(c, args);
    } catch (const ContentError& e) {
        // Reached for a ContentError from the method's own body too, not just from decoding its
        // arguments.
        throw EngineError(e.what());
    }
}

}  // namespace gw
