/*
 * Loads, saves and runs calls stored in content as a target, a component name, a method name and
 * JSON arguments. Read builds the call in a local and checks it against the type registry and the
 * target's bindings, so a bad name is reported with its field path at load. Invoke resolves the
 * target and the binding again on each run and turns exceptions into one log line and a false
 * result, so a UiEvent carries on with its next call.
 */
#include "engine/ui/MethodCall.h"

#include "engine/core/Log.h"
#include "engine/scene/Methods.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/GameObject.h"

namespace gw {

namespace {
constexpr const char* kObjectPseudoType = "GameObject";

// Swaps the array's brackets for parentheses: [5,true] becomes (5,true), and an empty array
// becomes ().
std::string ArgsText(const Json& args) {
    std::string s = args.dump();
    return "(" + s.substr(1, s.size() - 2) + ")";
}
}  // namespace

std::string MethodCall::ToString() const {
    GameObject* o = target.Get();
    std::string who = o ? o->Path() : std::string("<gone>");
    return who + ": " + (component.empty() ? std::string() : component + ".") + method + ArgsText(args);
}

bool MethodCall::Invoke(const std::string& caller, const Json& extraArgs) const {
    GameObject* o = target.Get();
    // The handle may still give an object that is already marked destroyed, so both cases are
    // tested.
    if (!o || o->IsDestroyed()) {
        Log::Error("{}: cannot call {}: its target object is gone", caller, method);
        return false;
    }
    try {
        if (component == kObjectPseudoType) {
            if (method != "SetActive") throw EngineError("GameObject has no bound method " + method);
            // A single stored argument wins; otherwise the event's value is used, so a toggle's
            // call with empty args passes its new state.
            Json a = args.size() == 1 ? args : extraArgs;
            if (a.size() != 1 || !a[0].is_boolean()) throw EngineError("SetActive takes one boolean");
            o->SetActive(a[0].get<bool>());
            return true;
        }
        Component* c = FindBinding(*o, method, component);
        if (!c) throw EngineError("no component of " + o->Path() + " binds " + method);
        const BoundMethod* m = c->type().FindMethod(method);
        // Methods that want the event's value (a toggle's new state) get it after the stored args.
        Json a = args;
        // With args [5] and a toggle's extra [true], a method of arity 2 gets [5,true], while one
        // of arity 1 gets [5] alone.
        if (m->arity == args.size() + extraArgs.size())
            for (const Json& x : extraArgs) a.push_back(x);
        InvokeMethod(*c, method, a);
        return true;
    } catch (const std::exception& e) {
        Log::Error("{}: call {} failed: {}", caller, ToString(), e.what());
        return false;
    }
}

void ReportListenerFault(const std::string& caller, const std::exception& e) {
    Log::Error("{}: listener failed: {}", caller, e.what());
}

void Codec<MethodCall>::Read(const Json& j, MethodCall& v, LoadContext& ctx) {
    if (!j.is_object())
        ctx.Fail(std::string("expected a call {target, component, method, args}, got ") + detail::JsonTypeName(j));
    // sub() rewrites ctx.field so that a failure names the key at fault, such as base.method; the
    // saved path is put back at the end.
    std::string base = ctx.field;
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "target" && it.key() != "component" && it.key() != "method" && it.key() != "args") {
            ctx.field = base + "." + it.key();
            ctx.Fail("unknown key in a call");
        }
    MethodCall out;
    auto sub = [&](const char* k) { ctx.field = base + "." + k; };
    sub("target");
    if (!j.contains("target") || j["target"].is_null()) ctx.Fail("a call needs a target object");
    Codec<Ref<GameObject>>::Read(j["target"], out.target, ctx);
    sub("component");
    if (j.contains("component")) Codec<std::string>::Read(j["component"], out.component, ctx);
    sub("method");
    if (!j.contains("method")) ctx.Fail("a call needs a method");
    Codec<std::string>::Read(j["method"], out.method, ctx);
    sub("args");
    if (j.contains("args")) {
        if (!j["args"].is_array()) ctx.Fail("expected an array of arguments");
        out.args = j["args"];
    }
    // Catch typos at load rather than at the first click.
    GameObject* o = out.target.Get();
    // The object itself is not looked up as a component, so its one method is checked by name
    // here, matching the branch in Invoke.
    if (out.component == kObjectPseudoType) {
        sub("method");
        if (out.method != "SetActive") ctx.Fail("GameObject binds only SetActive");
    } else {
        if (!out.component.empty() && !TypeRegistry::Find(out.component)) {
            sub("component");
            ctx.Fail("unknown component type '" + out.component + "'");
        }
        // A target that does not resolve skips this check, since there is no object whose bindings
        // could be searched.
        if (o && !FindBinding(*o, out.method, out.component)) {
            sub("method");
            ctx.Fail("no component " + (out.component.empty() ? std::string() : "'" + out.component + "' ") + "of '" +
                     o->Path() + "' binds '" + out.method + "'");
        }
    }
    ctx.field = base;
    v = std::move(out);
}

Json Codec<MethodCall>::Write(const MethodCall& v, SaveContext& ctx) {
    return {{"target", Codec<Ref<GameObject>>::Write(v.target, ctx)},
            {"component", v.component},
            {"method", v.method},
            {"args", v.args}};
}

}  // namespace gw
