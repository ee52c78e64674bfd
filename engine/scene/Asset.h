#pragma once
// Shared, cached content: templates, sprites, clips, fonts. Asset<T> is a handle to one loaded
// asset, stored in fields as its content path. T provides
//   static std::shared_ptr<T> Load(const std::string& contentPath);   // throws ContentError
// and the cache keeps one instance per path.
#include <map>
#include <memory>
#include <string>

#include "engine/scene/Fields.h"
#include "engine/core/EngineError.h"
#include "engine/core/Interned.h"

namespace gw {

// Handles keep their content path as one stored copy (Intern): a handle copied into every pooled
// object (a bullet's sprite) then costs a pointer, not a string of its own on the heap.
inline const std::string* EmptyAssetPath() {
    static const std::string* const empty = Intern({});
    return empty;
}

template <class T>
class AssetCache {
public:
    static std::shared_ptr<T> Get(const std::string& path) {
        auto& m = Map();
        if (auto it = m.find(path); it != m.end()) return it->second;
        std::shared_ptr<T> a = T::Load(path);
        m[path] = a;
        return a;
    }
    static void Put(const std::string& path, std::shared_ptr<T> a) { Map()[path] = std::move(a); }
    static void Clear() { Map().clear(); }
    static void Erase(const std::string& path) { Map().erase(path); }
    static bool Has(const std::string& path) { return Map().count(path) > 0; }

private:
    static std::map<std::string, std::shared_ptr<T>>& Map() {
        static std::map<std::string, std::shared_ptr<T>> m;
        return m;
    }
};

template <class T>
class Asset {
public:
    Asset() = default;
    Asset(std::nullptr_t) {}
    explicit Asset(std::shared_ptr<T> p, std::string_view path = {}) : p_(std::move(p)), path_(Intern(path)) {}
    static Asset Load(const std::string& path) { return Asset(AssetCache<T>::Get(path), path); }

    T* get() const { return p_.get(); }
    T& operator*() const { return *Checked(); }
    T* operator->() const { return Checked(); }
    explicit operator bool() const { return static_cast<bool>(p_); }
    bool operator==(const Asset& o) const { return p_ == o.p_; }
    const std::string& path() const { return *path_; }
    const std::shared_ptr<T>& shared() const { return p_; }

private:
    T* Checked() const {
        if (!p_) throw EngineError("empty asset reference");
        return p_.get();
    }
    std::shared_ptr<T> p_;
    const std::string* path_ = EmptyAssetPath();
};

template <class T>
struct Codec<Asset<T>> {
    static void Read(const Json& j, Asset<T>& a, LoadContext& ctx) {
        if (j.is_null()) {
            a = nullptr;
            return;
        }
        if (!j.is_string()) ctx.Fail("expected a content path or null");
        try {
            a = Asset<T>::Load(j.get<std::string>());
        } catch (const ContentError& e) {
            ctx.Fail(e.what());
        }
    }
    static Json Write(const Asset<T>& a, SaveContext&) {
        if (!a) return nullptr;
        return a.path();
    }
};

}  // namespace gw
