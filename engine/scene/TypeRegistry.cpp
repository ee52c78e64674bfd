/*
 * Keeps one TypeInfo per C++ type, found by name or by type id, and builds a type's method list
 * the first time it is asked for. Add is where entries come from; it returns the existing entry
 * when the id is already known, so repeated registration is harmless.
 */
#include "engine/scene/TypeRegistry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <unordered_map>

#include "engine/scene/Methods.h"
#include "engine/scene/Component.h"

namespace gw {

namespace {
struct Registry {
    // Owns the entries the two maps point to. Held by pointer, they keep their addresses when the
    // vector grows, so references returned by Add stay valid.
    std::vector<std::unique_ptr<TypeInfo>> types;
    std::map<std::string, TypeInfo*, std::less<>> byName;
    std::unordered_map<std::type_index, TypeInfo*> byId;
};
Registry& Reg() {
    // Built on first use, so a registration made during static initialization finds it ready.
    static Registry r;
    return r;
}
}  // namespace

std::unique_ptr<Component> TypeInfo::Create() const {
    if (!create_) return nullptr;
    return create_();
}

const std::vector<BoundMethod>& TypeInfo::methods() const {
    if (!methodsBuilt_) {
        // Set before the prototype is made: if its constructor or Bind asks for this type's
        // methods, it gets the list as it stands instead of recursing.
        methodsBuilt_ = true;
        if (create_) {
            // A detached prototype describes the bindings of its type.
            std::unique_ptr<Component> proto = create_();
            Methods m(methods_);
            proto->Bind(m);
        }
    }
    return methods_;
}

const BoundMethod* TypeInfo::FindMethod(std::string_view name) const {
    for (const BoundMethod& m : methods())
        if (m.name == name) return &m;
    return nullptr;
}

const TypeInfo& TypeRegistry::Add(std::string name, std::type_index id,
                                  std::function<std::unique_ptr<Component>()> make, HookUse hooks, bool provisional) {
    auto& r = Reg();
    if (auto it = r.byId.find(id); it != r.byId.end()) {
        TypeInfo* t = it->second;
        // Only a provisional entry is renamed; the first registered name stays. The make function
        // and hooks passed for a known id are dropped.
        if (t->provisional_ && !provisional && t->name_ != name) {
            r.byName.erase(t->name_);
            t->name_ = name;
            r.byName.emplace(name, t);
        }
        if (!provisional) t->provisional_ = false;
        return *t;
    }
    auto info = std::make_unique<TypeInfo>(name, id, std::move(make), hooks);
    info->provisional_ = provisional;
    TypeInfo* p = info.get();
    r.types.push_back(std::move(info));
    r.byName.emplace(name, p);
    r.byId.emplace(id, p);
    return *p;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
    auto& r = Reg();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index id) {
    auto& r = Reg();
    auto it = r.byId.find(id);
    return it == r.byId.end() ? nullptr : it->second;
}

std::string TypeRegistry::Demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : name;
    // The demangler allocates with malloc, so this must be free, not delete; after a failure the
    // pointer is null and free ignores it.
    std::free(d);
    // Drop namespaces: "gw::Camera" -> "Camera".
    if (auto pos = out.rfind("::"); pos != std::string::npos && out.find('<') == std::string::npos)
        out = out.substr(pos + 2);
    return out;
}

}  // namespace gw
