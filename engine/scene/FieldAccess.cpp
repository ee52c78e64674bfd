#include "engine/scene/FieldAccess.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/Scene.h"

namespace gw {

namespace {
constexpr const char* kEnabled = "enabled";

LoadContext WriteContext(Component& c, const std::string& source) {
    LoadContext ctx;
    ctx.file = source;
    ctx.component = c.TypeName();
    Scene* scene = c.gameObject().scene();
    ctx.resolveObject = [scene](std::string_view p) -> GameObject* { return scene ? scene->Find(p) : nullptr; };
    return ctx;
}

Json Described(Component& c) {
    SaveContext sc;
    FieldWriter w(sc);
    c.Describe(w);
    return std::move(w.result);
}

[[noreturn]] void NoField(const Component& c, std::string_view field) {
    throw EngineError(c.TypeName() + " has no field \"" + std::string(field) + "\"");
}
}  // namespace

Json FieldAccess::ReadAll(Component& c) {
    Json values = Described(c);
    values[kEnabled] = c.enabled();
    return values;
}

Json FieldAccess::Read(Component& c, std::string_view field) {
    if (field == kEnabled) return c.enabled();
    Json values = Described(c);
    auto it = values.find(field);
    if (it == values.end()) NoField(c, field);
    return *it;
}

void FieldAccess::Write(Component& c, const Json& values, const std::string& source) {
    if (!values.is_object()) throw EngineError("field values must be a JSON object");
    Json fieldValues = values;
    if (auto en = values.find(kEnabled); en != values.end()) {
        if (!en->is_boolean()) throw EngineError("\"enabled\" must be a boolean");
        fieldValues.erase(kEnabled);
    }
    // Check every name before changing anything.
    {
        FieldLister names;
        c.Describe(names);
        for (auto it = fieldValues.begin(); it != fieldValues.end(); ++it)
            if (std::find(names.names.begin(), names.names.end(), it.key()) == names.names.end()) NoField(c, it.key());
    }
    // A bad value half way through must not leave the earlier ones changed: keep the current
    // values and put them back on failure.
    Json before = Described(c);
    try {
        LoadContext ctx = WriteContext(c, source);
        ctx.objectPath = c.gameObject().Path();
        FieldReader r(fieldValues, ctx);
        c.Describe(r);
        r.Finish();
    } catch (...) {
        // Only the fields the set touched, each on its own, so one that cannot be put back (its
        // reference gone meanwhile) leaves the others restored; values go back as they were,
        // non-finite ones included.
        for (auto it = fieldValues.begin(); it != fieldValues.end(); ++it) {
            auto was = before.find(it.key());
            if (was == before.end()) continue;
            LoadContext restore = WriteContext(c, source);
            restore.restoring = true;
            Json one = Json::object();
            one[it.key()] = *was;
            FieldReader back(one, restore, true);
            try {
                c.Describe(back);
            } catch (const std::exception& e) {
                Log::Warning("{}: {}: could not restore field \"{}\" after a failed set: {}", source, c.DebugName(),
                             it.key(), e.what());
            }
        }
        throw;
    }
    if (auto en = values.find(kEnabled); en != values.end()) c.SetEnabled(en->get<bool>());
}

}  // namespace gw
