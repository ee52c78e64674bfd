#pragma once
// Field reflection. A component lists its stored fields once:
//
//   void DragPlayer::Describe(Fields& f) { f("gemDistance", gemDistance); f("timeSlow", timeSlow); }
//
// and that one description loads scenes and templates, answers the driver's get and set, and
// copies values. Each field type has a Codec<T> that reads and writes JSON; references read paths
// through the LoadContext.
#include <array>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/ContentError.h"
#include "engine/math/Math.h"
#include "engine/scene/Object.h"

namespace gw {

using Json = nlohmann::json;
class GameObject;
class Component;

// Where a value is being read from, for messages and for resolving references.
struct LoadContext {
    std::string file;        // content path of the file, or "driver"
    std::string objectPath;  // path of the object within the file
    std::string component;   // component type
    std::string field;       // dotted field path
    // Finds an object by path: scene paths from a root, template paths from the template root.
    std::function<GameObject*(std::string_view)> resolveObject;
    // Putting back values a component held before (a failed driver set): they are taken as they
    // were, non-finite numbers included.
    bool restoring = false;

    [[noreturn]] void Fail(const std::string& message) const;
};

struct SaveContext {
    std::function<std::string(const GameObject*)> pathOf;
};

template <class T, class Enable = void>
struct Codec;

// A field's value as a template's prototype read it, kept to be copied into each instance.
struct KeptValue {
    virtual ~KeptValue() = default;
};
struct KeptField {
    const char* name;                  // as the component's Describe names it
    std::unique_ptr<KeptValue> value;  // nullptr: a type that cannot be copied
};

// The objects and components of a prototype tree paired with those of its copy, so that the
// references a copy takes over point into the copy. Anything outside the prototype stays as it is.
class CloneMap {
public:
    void Clear() { pairs_.clear(); }
    void Add(const Object* from, Object* to) { pairs_.emplace_back(from, to); }
    // Once every pair is in: sorted for look-ups.
    void Seal();
    Object* Find(const Object* from) const;
    template <class T>
    T* Map(T* p) const {
        Object* o = p ? Find(p) : nullptr;
        return o ? static_cast<T*>(o) : p;
    }

private:
    std::vector<std::pair<const Object*, Object*>> pairs_;
};

// How a copied value's references are moved into the copy: nothing for plain values, the
// specialisations below for references and what holds them.
template <class T, class Enable = void>
struct CloneRefs {
    static void Remap(T&, const CloneMap&) {}
};

class Fields {
public:
    struct Field {
        virtual ~Field() = default;
        virtual void Read(const Json& j, LoadContext& ctx) = 0;
        virtual Json Write(SaveContext& ctx) const = 0;
        // The value now, to copy into another instance later (nullptr when it cannot be copied).
        virtual std::unique_ptr<KeptValue> Keep() const = 0;
        // Takes a kept value of the same type over, its references moved by `map`; false when the
        // kept value is of another type.
        virtual bool Restore(const KeptValue& kept, const CloneMap& map) = 0;
        virtual void RemapRefs(const CloneMap& map) = 0;
    };

    virtual ~Fields() = default;
    template <class T>
    void operator()(const char* name, T& value) {
        Typed<T> f(value);
        Visit(name, f);
    }

protected:
    virtual void Visit(const char* name, Field& f) = 0;

private:
    template <class T>
    struct Kept final : KeptValue {
        T value;
        explicit Kept(const T& v) : value(v) {}
    };
    template <class T>
    struct Typed final : Field {
        T& v;
        explicit Typed(T& value) : v(value) {}
        void Read(const Json& j, LoadContext& ctx) override { Codec<T>::Read(j, v, ctx); }
        Json Write(SaveContext& ctx) const override { return Codec<T>::Write(v, ctx); }
        std::unique_ptr<KeptValue> Keep() const override {
            if constexpr (std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T>)
                return std::make_unique<Kept<T>>(v);
            else
                return nullptr;
        }
        bool Restore(const KeptValue& kept, const CloneMap& map) override {
            if constexpr (std::is_copy_assignable_v<T>) {
                const auto* k = dynamic_cast<const Kept<T>*>(&kept);
                if (!k) return false;
                v = k->value;
                CloneRefs<T>::Remap(v, map);
                return true;
            } else {
                return false;
            }
        }
        void RemapRefs(const CloneMap& map) override { CloneRefs<T>::Remap(v, map); }
    };
};

// Reads the keys present in a JSON object into the described fields. Unknown keys are errors
// unless `allowUnknown`.
class FieldReader : public Fields {
public:
    FieldReader(const Json& obj, LoadContext& ctx, bool allowUnknown = false)
        : obj_(obj), ctx_(ctx), allowUnknown_(allowUnknown) {}
    // Call after Describe: reports keys that matched no field.
    void Finish(const std::set<std::string, std::less<>>& ignoredKeys = {});

protected:
    void Visit(const char* name, Field& f) override;

private:
    const Json& obj_;
    LoadContext& ctx_;
    bool allowUnknown_;
    std::set<std::string, std::less<>> seen_;
};

// Writes every described field into a JSON object.
class FieldWriter : public Fields {
public:
    explicit FieldWriter(SaveContext& ctx) : ctx_(ctx) {}
    Json result = Json::object();

protected:
    void Visit(const char* name, Field& f) override { result[name] = f.Write(ctx_); }

private:
    SaveContext& ctx_;
};

// A FieldReader that also keeps each value it read (a template's prototype being built).
class KeepingFieldReader : public FieldReader {
public:
    KeepingFieldReader(const Json& obj, LoadContext& ctx, std::vector<KeptField>& kept)
        : FieldReader(obj, ctx), read_(obj), kept_(kept) {}

protected:
    void Visit(const char* name, Field& f) override;

private:
    const Json& read_;
    std::vector<KeptField>& kept_;
};

// Puts the values a KeepingFieldReader kept into another instance of the same component type,
// field by field in the order they were read, as that reader would have read them from the file.
class FieldReplayer : public Fields {
public:
    FieldReplayer(const std::vector<KeptField>& kept, const CloneMap& map) : kept_(kept), map_(map) {}
    // Every kept value found its field.
    bool ok() const { return ok_ && next_ == kept_.size(); }

protected:
    void Visit(const char* name, Field& f) override;

private:
    const std::vector<KeptField>& kept_;
    const CloneMap& map_;
    size_t next_ = 0;
    bool ok_ = true;
};

// Moves the references of described fields by a CloneMap (records inside copied values).
class FieldRemapper : public Fields {
public:
    explicit FieldRemapper(const CloneMap& map) : map_(map) {}

protected:
    void Visit(const char*, Field& f) override { f.RemapRefs(map_); }

private:
    const CloneMap& map_;
};

// Names of the described fields, in order.
class FieldLister : public Fields {
public:
    std::vector<std::string> names;

protected:
    void Visit(const char* name, Field&) override { names.emplace_back(name); }
};

// A record type (a plain struct with Describe) travels as a nested JSON object.
template <class T, class = void>
struct HasDescribe : std::false_type {};
template <class T>
struct HasDescribe<T, std::void_t<decltype(std::declval<T&>().Describe(std::declval<Fields&>()))>> : std::true_type {};

// ---- codecs --------------------------------------------------------------------------------

namespace detail {
const char* JsonTypeName(const Json& j);
double ReadNumber(const Json& j, LoadContext& ctx);
// A number for a single-precision field: finite and within its range (1e300 is not a float).
float ReadFloat(const Json& j, LoadContext& ctx);
}  // namespace detail

template <>
struct Codec<bool> {
    static void Read(const Json& j, bool& v, LoadContext& ctx) {
        if (j.is_boolean())
            v = j.get<bool>();
        else if (j.is_number_integer())
            v = j.get<long long>() != 0;
        else
            ctx.Fail(std::string("expected a boolean, got ") + detail::JsonTypeName(j));
    }
    static Json Write(const bool& v, SaveContext&) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static void Read(const Json& j, T& v, LoadContext& ctx) {
        if constexpr (std::is_same_v<T, float>) {
            v = detail::ReadFloat(j, ctx);
            return;
        }
        double d = detail::ReadNumber(j, ctx);
        if constexpr (std::is_integral_v<T>) {
            // Range first: converting an out-of-range double to an integer is undefined.
            // max() + 1 is a power of two, exact as a double, unlike max() for 64-bit types.
            constexpr double hi = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
            if (!(d >= static_cast<double>(std::numeric_limits<T>::lowest()) && d < hi))
                ctx.Fail("number out of range");
            if (d != std::trunc(d)) ctx.Fail("expected a whole number");
        }
        v = static_cast<T>(d);
    }
    static Json Write(const T& v, SaveContext&) { return v; }
};

// Enumerations are stored as their integer values.
template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void Read(const Json& j, T& v, LoadContext& ctx) {
        using U = std::underlying_type_t<T>;
        U u{};
        Codec<U>::Read(j, u, ctx);
        v = static_cast<T>(u);
    }
    static Json Write(const T& v, SaveContext&) { return static_cast<std::underlying_type_t<T>>(v); }
};

template <>
struct Codec<std::string> {
    static void Read(const Json& j, std::string& v, LoadContext& ctx) {
        if (!j.is_string()) ctx.Fail(std::string("expected a string, got ") + detail::JsonTypeName(j));
        v = j.get<std::string>();
    }
    static Json Write(const std::string& v, SaveContext&) { return v; }
};

template <int N>
struct VecCodec {
    template <class V>
    static void Read(const Json& j, V& v, LoadContext& ctx) {
        if (!j.is_array() || j.size() != N) ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
        for (int i = 0; i < N; ++i) v[i] = detail::ReadFloat(j[static_cast<size_t>(i)], ctx);
    }
    template <class V>
    static Json Write(const V& v, SaveContext&) {
        Json a = Json::array();
        for (int i = 0; i < N; ++i) a.push_back(v[i]);
        return a;
    }
};
template <>
struct Codec<vec2> : VecCodec<2> {};
template <>
struct Codec<vec3> : VecCodec<3> {};
template <>
struct Codec<vec4> : VecCodec<4> {};

template <>
struct Codec<Color> {
    static void Read(const Json& j, Color& c, LoadContext& ctx);
    static Json Write(const Color& c, SaveContext&) { return Json::array({c.r, c.g, c.b, c.a}); }
};

// Rotations travel as Euler angles in degrees.
template <>
struct Codec<quat> {
    static void Read(const Json& j, quat& q, LoadContext& ctx) {
        vec3 e;
        Codec<vec3>::Read(j, e, ctx);
        q = EulerToQuat(e);
    }
    static Json Write(const quat& q, SaveContext& ctx) { return Codec<vec3>::Write(QuatToEuler(q), ctx); }
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
    static void Read(const Json& j, std::vector<T, A>& v, LoadContext& ctx) {
        if (!j.is_array()) ctx.Fail(std::string("expected an array, got ") + detail::JsonTypeName(j));
        std::vector<T, A> out(j.size());
        std::string base = ctx.field;
        for (size_t i = 0; i < j.size(); ++i) {
            ctx.field = base + "[" + std::to_string(i) + "]";
            Codec<T>::Read(j[i], out[i], ctx);
        }
        ctx.field = base;
        v = std::move(out);
    }
    static Json Write(const std::vector<T, A>& v, SaveContext& ctx) {
        Json a = Json::array();
        for (const T& e : v) a.push_back(Codec<T>::Write(e, ctx));
        return a;
    }
};

template <class T>
struct Codec<T, std::enable_if_t<HasDescribe<T>::value && !std::is_base_of_v<Component, T>>> {
    static void Read(const Json& j, T& v, LoadContext& ctx) {
        if (!j.is_object()) ctx.Fail(std::string("expected an object, got ") + detail::JsonTypeName(j));
        std::string base = ctx.field;
        FieldReader r(j, ctx);
        v.Describe(r);
        r.Finish();
        ctx.field = base;
    }
    static Json Write(const T& v, SaveContext& ctx) {
        FieldWriter w(ctx);
        const_cast<T&>(v).Describe(w);
        return w.result;
    }
};

// References to scene objects and components: a path string or null.
GameObject* ResolveObjectField(const Json& j, LoadContext& ctx);
std::string ObjectPathFor(const GameObject* o, SaveContext& ctx);

template <class T, class A>
struct CloneRefs<std::vector<T, A>> {
    static void Remap(std::vector<T, A>& v, const CloneMap& map) {
        if constexpr (!std::is_arithmetic_v<T> && !std::is_enum_v<T>)  // vector<bool> has no T&
            for (T& e : v) CloneRefs<T>::Remap(e, map);
    }
};

template <class T>
struct CloneRefs<T, std::enable_if_t<HasDescribe<T>::value && !std::is_base_of_v<Component, T>>> {
    static void Remap(T& v, const CloneMap& map) {
        FieldRemapper r(map);
        v.Describe(r);
    }
};

template <class T>
struct CloneRefs<Ref<T>> {
    static void Remap(Ref<T>& r, const CloneMap& map) { r = map.Map(r.Get()); }
};

template <>
struct Codec<Ref<GameObject>> {
    static void Read(const Json& j, Ref<GameObject>& r, LoadContext& ctx) { r = ResolveObjectField(j, ctx); }
    static Json Write(const Ref<GameObject>& r, SaveContext& ctx);
};

template <class T>
struct Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static void Read(const Json& j, Ref<T>& r, LoadContext& ctx);
    static Json Write(const Ref<T>& r, SaveContext& ctx);
};

}  // namespace gw

#include "engine/scene/GameObject.h"

namespace gw {

template <class T>
void Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::Read(const Json& j, Ref<T>& r,
                                                                            LoadContext& ctx) {
    GameObject* o = ResolveObjectField(j, ctx);
    if (!o) {
        r = nullptr;
        return;
    }
    T* c = o->GetComponent<T>();
    if (!c) ctx.Fail("object '" + o->Path() + "' has no " + TypeRegistry::Of<T>().name());
    r = c;
}

template <class T>
Json Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>>::Write(const Ref<T>& r, SaveContext& ctx) {
    T* c = r.Get();
    if (!c) return nullptr;
    return ObjectPathFor(&c->gameObject(), ctx);
}

}  // namespace gw
