/*
 * Turns JSON into field values and back, with a component's Describe() reaching Visit() for its
 * fields. FieldReader reads the keys that are present, and Finish(), run after the description,
 * rejects keys that no Visit() claimed. KeepingFieldReader also records values, which
 * FieldReplayer restores in the same order with the help of a CloneMap. Errors leave through
 * LoadContext::Fail(), which adds the location.
 */
#include "engine/scene/Fields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gw {

// Empty parts are left out, for example: level.json: component Turret: field 'speed': expected a
// number, got null.
void LoadContext::Fail(const std::string& message) const {
    std::string where = file.empty() ? std::string("(no file)") : file;
    if (!objectPath.empty()) where += ": object '" + objectPath + "'";
    if (!component.empty()) where += ": component " + component;
    if (!field.empty()) where += ": field '" + field + "'";
    throw ContentError(where + ": " + message);
}

namespace detail {
const char* JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "a number";
    }
}
double ReadNumber(const Json& j, LoadContext& ctx) {
    if (!j.is_number()) ctx.Fail(std::string("expected a number, got ") + JsonTypeName(j));
    double d = j.get<double>();
    // Restoring lets infinities and NaN through, so that a failed set can put back a value that
    // was already non-finite.
    if (!std::isfinite(d) && !ctx.restoring) ctx.Fail("number is not finite");
    return d;
}
float ReadFloat(const Json& j, LoadContext& ctx) {
    const double d = ReadNumber(j, ctx);
    if (ctx.restoring) return static_cast<float>(d);
    // 1e39 is finite as a double but above the float maximum of about 3.4e38; converting it would
    // be undefined behaviour, so it fails here.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        ctx.Fail("number out of range for a single-precision float");
    return static_cast<float>(d);
}
}  // namespace detail

void FieldReader::Visit(const char* name, Field& f) {
    seen_.insert(name);
    auto it = obj_.find(name);
    // An absent key leaves the field at its current value.
    if (it == obj_.end()) return;
    std::string base = ctx_.field;
    // Nested fields extend the path, so speed inside gun is reported as gun.speed; the old path is
    // put back afterwards for the next sibling.
    ctx_.field = base.empty() ? std::string(name) : base + "." + name;
    f.Read(*it, ctx_);
    ctx_.field = base;
}

void KeepingFieldReader::Visit(const char* name, Field& f) {
    FieldReader::Visit(name, f);
    if (read_.contains(name)) kept_.push_back({name, f.Keep()});
}

void FieldReplayer::Visit(const char* name, Field& f) {
    // With a and c kept, describing a, b, c restores a, passes over b because kept_[1] is c, then
    // restores c. After one failure nothing more is restored.
    if (!ok_ || next_ >= kept_.size() || std::strcmp(kept_[next_].name, name) != 0) return;
    const KeptField& k = kept_[next_++];
    ok_ = k.value && f.Restore(*k.value, map_);
}

void CloneMap::Seal() { std::sort(pairs_.begin(), pairs_.end()); }

// A binary search, so Seal() must have sorted the pairs first; an object not in the map gives
// null.
Object* CloneMap::Find(const Object* from) const {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), from,
                               [](const std::pair<const Object*, Object*>& p, const Object* o) { return p.first < o; });
    return it != pairs_.end() && it->first == from ? it->second : nullptr;
}

void FieldReader::Finish(const std::set<std::string, std::less<>>& ignored) {
    if (allowUnknown_) return;
    for (auto it = obj_.begin(); it != obj_.end(); ++it) {
        if (seen_.count(it.key()) || ignored.count(it.key())) continue;
        std::string base = ctx_.field;
        ctx_.field = base.empty() ? it.key() : base + "." + it.key();
        ctx_.Fail("unknown field");
    }
}

void Codec<Color>::Read(const Json& j, Color& c, LoadContext& ctx) {
    if (j.is_string()) {
        // "#rrggbb" or "#rrggbbaa"
        std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') ctx.Fail("expected a colour \"#rrggbb\" or [r, g, b, a]");
        auto hex = [&](size_t at) {
            try {
                return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f;
            } catch (...) {
                ctx.Fail("bad hex digits in colour \"" + s + "\"");
            }
        };
        // "#ff8000" gives 255/255 = 1, 128/255 = about 0.502, 0 and, with no fourth pair, alpha 1.
        c = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
        return;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) ctx.Fail("expected a colour [r, g, b] or [r, g, b, a]");
    c.r = detail::ReadFloat(j[0], ctx);
    c.g = detail::ReadFloat(j[1], ctx);
    c.b = detail::ReadFloat(j[2], ctx);
    c.a = j.size() == 4 ? detail::ReadFloat(j[3], ctx) : 1.0f;
}

GameObject* ResolveObjectField(const Json& j, LoadContext& ctx) {
    if (j.is_null()) return nullptr;
    if (!j.is_string()) ctx.Fail(std::string("expected an object path or null, got ") + detail::JsonTypeName(j));
    std::string path = j.get<std::string>();
    if (!ctx.resolveObject) ctx.Fail("references cannot be resolved here");
    GameObject* o = ctx.resolveObject(path);
    if (!o) ctx.Fail("no object at path '" + path + "'");
    return o;
}

std::string ObjectPathFor(const GameObject* o, SaveContext& ctx) {
    if (ctx.pathOf) return ctx.pathOf(o);
    return o->Path();
}

Json Codec<Ref<GameObject>>::Write(const Ref<GameObject>& r, SaveContext& ctx) {
    GameObject* o = r.Get();
    // An empty reference is written as null, which ResolveObjectField() reads back as no object.
    if (!o) return nullptr;
    return ObjectPathFor(o, ctx);
}

}  // namespace gw
