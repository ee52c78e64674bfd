#pragma once
// A call bound in content: a button's click, a toggle's change. Stored in a scene as
//
//   {"target": "GameManager", "component": "GameData", "method": "SetLevel", "args": [5]}
//
// `target` is an object path (scene path, or relative to the template root inside a template);
// `component` is a registered type name ("" = the first component of the target that binds the
// method, "GameObject" = the object itself: SetActive(bool)); `args` is a JSON array of the
// method's arguments. The load checks that the target exists and something there binds the
// method; the call resolves the target again when it runs, so a destroyed target is one error
// line, not a crash.
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Fields.h"
#include "engine/scene/Object.h"

namespace gw {

class GameObject;
class Component;

struct MethodCall {
    Ref<GameObject> target;
    std::string component;
    std::string method;
    Json args = Json::array();

    // "Target/Path: Type.Method(args)", for messages.
    std::string ToString() const;
    // Calls the method with `args`, followed by `extraArgs` when the method takes them (a toggle
    // passes its new value to methods that want it). Faults are logged as one error line naming
    // `caller` and the call; the result is then false.
    bool Invoke(const std::string& caller, const Json& extraArgs = Json::array()) const;
};

template <>
struct Codec<MethodCall> {
    static void Read(const Json& j, MethodCall& v, LoadContext& ctx);
    static Json Write(const MethodCall& v, SaveContext& ctx);
};

template <>
struct CloneRefs<MethodCall> {
    static void Remap(MethodCall& v, const CloneMap& map) { CloneRefs<Ref<GameObject>>::Remap(v.target, map); }
};

// A list of content bindings plus listeners added by code. A listener added with an owner is
// dropped once that owner is gone.
template <class... A>
class UiEvent {
public:
    std::vector<MethodCall> calls;

    void AddListener(std::function<void(A...)> fn, Component* owner = nullptr) {
        listeners_.push_back({std::move(fn), Ref<Object>(OwnerObject(owner)), owner != nullptr});
    }
    size_t listenerCount() const { return listeners_.size(); }

    // Content calls first, then code listeners, in the order they were added.
    void Invoke(const std::string& caller, A... a);

private:
    static Object* OwnerObject(Component* c);
    struct Listener {
        std::function<void(A...)> fn;
        Ref<Object> owner;
        bool owned = false;
    };
    // In recycled memory (Recycled.h, through Object.h): a button's listeners, added again at each
    // activation, reuse the blocks of those gone with earlier scenes.
    std::vector<Listener, Recycling<Listener>> listeners_;
};

template <class... A>
struct Codec<UiEvent<A...>> {
    static void Read(const Json& j, UiEvent<A...>& v, LoadContext& ctx) {
        Codec<std::vector<MethodCall>>::Read(j, v.calls, ctx);
    }
    static Json Write(const UiEvent<A...>& v, SaveContext& ctx) {
        return Codec<std::vector<MethodCall>>::Write(v.calls, ctx);
    }
};

// A copy takes the content bindings over; listeners are added by code on each instance.
template <class... A>
struct CloneRefs<UiEvent<A...>> {
    static void Remap(UiEvent<A...>& v, const CloneMap& map) {
        CloneRefs<std::vector<MethodCall>>::Remap(v.calls, map);
    }
};

// One error line for a listener that threw.
void ReportListenerFault(const std::string& caller, const std::exception& e);

}  // namespace gw

#include "engine/scene/Component.h"

namespace gw {

template <class... A>
Object* UiEvent<A...>::OwnerObject(Component* c) {
    return c;
}

template <class... A>
void UiEvent<A...>::Invoke(const std::string& caller, A... a) {
    Json extra = Json::array();
    SaveContext sc;
    (extra.push_back(Codec<std::decay_t<A>>::Write(a, sc)), ...);
    // Copies: a call may change this event's lists (a listener that adds another).
    std::vector<MethodCall> contentCalls = calls;
    for (const MethodCall& c : contentCalls) c.Invoke(caller, extra);
    std::erase_if(listeners_, [](const Listener& l) { return l.owned && !l.owner; });
    const std::vector<Listener, Recycling<Listener>> ls = listeners_;
    for (const Listener& l : ls) {
        if (l.owned && !l.owner) continue;
        try {
            l.fn(a...);
        } catch (const std::exception& e) {
            ReportListenerFault(caller, e);
        }
    }
}

}  // namespace gw
