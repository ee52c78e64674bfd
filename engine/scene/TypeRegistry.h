#pragma once
// Component types by name: how to make one, and the methods it binds for buttons, animation
// events, the driver and StartSequence(name). Game code registers its types once at start-up;
// a type used only through AddComponent<T> (tests) registers itself under its C++ name.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/sequence/Sequence.h"

namespace gw {

class Component;
class Methods;

struct BoundMethod {
    std::string name;
    size_t arity = 0;
    bool startsSequence = false;  // returns a Sequence: calling it starts that sequence
    std::function<nlohmann::json(Component&, const nlohmann::json& args)> invoke;
    // Set when startsSequence: starts it and returns its handle.
    std::function<SequenceHandle(Component&, const nlohmann::json& args)> start;
};

// Which per-step hooks a type overrides: the scene calls OnFrame / OnPhysicsStep only on
// components whose type (or a base between it and Component) overrides them.
struct HookUse {
    bool frame = true;
    bool physicsStep = true;
    template <class T>
    static constexpr HookUse Of() {
        // &T::OnFrame names Component's own member exactly when nothing on the way overrides it.
        return {!std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>,
                !std::is_same_v<decltype(&T::OnPhysicsStep), void (Component::*)()>};
    }
};

class TypeInfo {
public:
    TypeInfo(std::string name, std::type_index id, std::function<std::unique_ptr<Component>()> create,
             HookUse hooks = {})
        : name_(std::move(name)), id_(id), create_(std::move(create)), hooks_(hooks) {}
    const std::string& name() const { return name_; }
    std::type_index id() const { return id_; }
    HookUse hooks() const { return hooks_; }
    bool CanCreate() const { return static_cast<bool>(create_); }
    std::unique_ptr<Component> Create() const;
    // Looked up by name; built on first use from the type's Bind.
    const BoundMethod* FindMethod(std::string_view name) const;
    const std::vector<BoundMethod>& methods() const;

private:
    friend class TypeRegistry;
    std::string name_;
    bool provisional_ = false;
    std::type_index id_;
    std::function<std::unique_ptr<Component>()> create_;
    HookUse hooks_;
    mutable bool methodsBuilt_ = false;
    mutable std::vector<BoundMethod> methods_;
};

class TypeRegistry {
public:
    template <class T>
    static const TypeInfo& Register(std::string name) {
        std::function<std::unique_ptr<Component>()> make;
        if constexpr (std::is_default_constructible_v<T>) make = [] { return std::make_unique<T>(); };
        return Add(std::move(name), typeid(T), std::move(make), HookUse::Of<T>());
    }
    template <class T>
    static const TypeInfo& Of() {
        if (const TypeInfo* t = Find(typeid(T))) return *t;
        std::function<std::unique_ptr<Component>()> make;
        if constexpr (std::is_default_constructible_v<T>) make = [] { return std::make_unique<T>(); };
        return Add(Demangle(typeid(T).name()), typeid(T), std::move(make), HookUse::Of<T>(), /*provisional=*/true);
    }
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index id);

private:
    // A provisional name (a type first met through AddComponent<T>) gives way to the name the type
    // is registered under later, so scene files find it whatever the order.
    static const TypeInfo& Add(std::string name, std::type_index id, std::function<std::unique_ptr<Component>()> make,
                               HookUse hooks, bool provisional = false);
    static std::string Demangle(const char* name);
};

}  // namespace gw
