/*
 * Turns object JSON into detached trees, and copies built trees without reading the JSON again.
 * Build makes objects and components and queues each component with its JSON; ApplyFields then
 * works through the queue, once the objects that references name exist. BuildTemplateTree runs
 * both for one template. While a LoadListing lives, ApplyFields also records the values read; the
 * clone functions copy whole trees first, pairing old with new in a map, then replay those records
 * through Describe. Depth, listing, template stack and clone map are shared by the whole process.
 */
#include "engine/data/ObjectBuilder.h"

#include <algorithm>
#include <set>

#include "engine/data/Template.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace gw {

namespace {
const std::set<std::string, std::less<>> kObjectKeys = {"name",     "tag",   "layer",      "active",   "position",
                                                        "rotation", "scale", "components", "children", "template"};
const std::set<std::string, std::less<>> kComponentKeys = {"type", "enabled"};

// Levels of the object tree being built, across the templates built inside it.
int g_depth = 0;
// Where the prototype being built lists its components' loads (nullptr: no prototype).
std::vector<LoadedComponent>* g_loaded = nullptr;
// Undoes its count on a throw too, so a failed build leaves the next one its full depth. The
// outermost object is level 1: level 32 passes, level 33 fails. A template root built in place
// counts one level below the object naming it.
struct DepthGuard {
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};
}  // namespace

void ObjectBuilder::Fail(const std::string& path, const std::string& msg) const {
    throw ContentError(file_ + ": object '" + path + "': " + msg);
}

std::unique_ptr<GameObject> ObjectBuilder::Build(const Json& obj, const std::string& path) {
    DepthGuard depth;
    if (g_depth > kMaxDepth)
        Fail(path, "objects nested deeper than " + std::to_string(kMaxDepth) + " levels (children and templates)");
    if (!obj.is_object()) Fail(path, "expected an object description");
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!kObjectKeys.count(it.key())) Fail(path, "field '" + it.key() + "': unknown field");

    LoadContext ctx;
    ctx.file = file_;
    ctx.objectPath = path;

    std::unique_ptr<GameObject> o;
    if (auto t = obj.find("template"); t != obj.end()) {
        ctx.field = "template";
        TemplateRef tmpl;
        Codec<TemplateRef>::Read(*t, tmpl, ctx);
        if (!tmpl) ctx.Fail("template is null");
        // Inside a prototype being built, the nested template is built so that its loads are
        // listed; elsewhere (a scene file) it is copied from its own prototype.
        o = g_loaded ? BuildTemplateTree(tmpl->json(), tmpl->path()) : tmpl->BuildTree();
        ctx.field.clear();
    } else {
        o = std::make_unique<GameObject>();
    }

    // Returns whether the key was there and leaves `value` alone when it was not, so a template's
    // root keeps its own setting for a key left out. The type of `value` picks the codec.
    auto read = [&](const char* key, auto& value) {
        if (auto it = obj.find(key); it != obj.end()) {
            ctx.field = key;
            Codec<std::decay_t<decltype(value)>>::Read(*it, value, ctx);
            ctx.field.clear();
            return true;
        }
        return false;
    };
    std::string name;
    if (read("name", name))
        o->SetName(name);
    else if (!obj.contains("template"))
        Fail(path, "field 'name': missing");
    std::string tag;
    if (read("tag", tag)) o->SetTag(tag);
    int layer = 0;
    if (read("layer", layer)) {
        if (layer < 0 || layer > 31) Fail(path, "field 'layer': must be 0 to 31");
        o->SetLayer(layer);
    }
    bool active = true;
    if (read("active", active)) o->SetActive(active);
    vec3 v;
    if (read("position", v)) o->transform().SetLocalPosition(v);
    if (read("rotation", v)) o->transform().SetLocalEulerAngles(v);
    if (read("scale", v)) o->transform().SetLocalScale(v);

    if (auto comps = obj.find("components"); comps != obj.end()) {
        if (!comps->is_array()) Fail(path, "field 'components': expected an array");
        for (size_t i = 0; i < comps->size(); ++i) {
            const Json& cj = (*comps)[i];
            std::string where = "components[" + std::to_string(i) + "]";
            if (!cj.is_object()) Fail(path, "field '" + where + "': expected an object");
            auto type = cj.find("type");
            if (type == cj.end() || !type->is_string())
                Fail(path, "field '" + where + ".type': missing component type");
            const TypeInfo* info = TypeRegistry::Find(type->get<std::string>());
            if (!info || !info->CanCreate())
                Fail(path, "field '" + where + ".type': unknown component type \"" + type->get<std::string>() + "\"");
            Component& c = o->AddComponent(*info);
            if (auto en = cj.find("enabled"); en != cj.end()) {
                if (!en->is_boolean()) Fail(path, "field '" + where + ".enabled': expected a boolean");
                c.SetEnabled(en->get<bool>());
            }
            // Only pointers are queued: the JSON and the tree must both stay alive until
            // ApplyFields has run. An object's own components go in before its children's, and
            // they load in that order.
            pending_.push_back({&c, &cj, path});
        }
    }
    if (auto kids = obj.find("children"); kids != obj.end()) {
        if (!kids->is_array()) Fail(path, "field 'children': expected an array");
        for (const Json& kj : *kids) {
            // A nameless child still gets a path for messages: under "Car" it is "Car/?". Its own
            // Build then reports the missing name, unless it has a template.
            std::string childName = kj.is_object() && kj.contains("name") && kj["name"].is_string()
                                        ? kj["name"].get<std::string>()
                                        : std::string("?");
            o->AddChild(Build(kj, path + "/" + childName));
        }
    }
    return o;
}

void ObjectBuilder::ApplyFields(const std::function<GameObject*(std::string_view)>& resolve) {
    // OnLoaded runs straight after a component's own fields, so components later in the queue have
    // not had theirs read yet. While a listing is active, a nested template's components load
    // before all of these, since BuildTemplateTree ran a separate builder for them during Build.
    for (const Pending& p : pending_) {
        LoadContext ctx;
        ctx.file = file_;
        ctx.objectPath = p.objectPath;
        ctx.component = p.component->TypeName();
        ctx.resolveObject = resolve;
        if (g_loaded) {
            std::vector<KeptField> kept;
            KeepingFieldReader r(*p.json, ctx, kept);
            p.component->Describe(r);
            r.Finish(kComponentKeys);
            g_loaded->push_back({p.component, file_, std::move(kept)});
        } else {
            FieldReader r(*p.json, ctx);
            p.component->Describe(r);
            r.Finish(kComponentKeys);
        }
        p.component->OnLoaded(file_);
    }
    pending_.clear();
}

namespace {
// Templates being built, outermost first: a template that contains itself would never end.
std::vector<std::string>& BuildStack() {
    static std::vector<std::string> s;
    return s;
}
}  // namespace

std::unique_ptr<GameObject> BuildTemplateTree(const Json& root, const std::string& file) {
    auto& stack = BuildStack();
    // Checked before the push, so a match means an outer build of the same file is still running.
    // With a.json and b.json on the stack, asking for a.json again reports "a.json -> b.json ->
    // a.json".
    if (std::find(stack.begin(), stack.end(), file) != stack.end()) {
        std::string chain;
        for (const std::string& f : stack) chain += f + " -> ";
        throw ContentError(file + ": template includes itself (" + chain + file + ")");
    }
    stack.push_back(file);
    // Takes the file off whether the build returns or throws; an entry left behind would make the
    // next build of this template look like a cycle.
    struct Pop {
        ~Pop() { BuildStack().pop_back(); }
    } pop;
    ObjectBuilder b(file);
    std::string rootName = root.is_object() && root.contains("name") && root["name"].is_string()
                               ? root["name"].get<std::string>()
                               : std::string("?");
    std::unique_ptr<GameObject> tree = b.Build(root, rootName);
    GameObject* r = tree.get();
    // Template references are relative to the template's root ("" or "." is the root itself).
    b.ApplyFields([r](std::string_view path) { return r->Find(path); });
    return tree;
}

// Remembers the listing it replaces and the destructor puts it back, so listings nest and must end
// in reverse order. `into` must outlive this object.
LoadListing::LoadListing(std::vector<LoadedComponent>& into) : outer_(g_loaded) { g_loaded = &into; }
LoadListing::~LoadListing() { g_loaded = outer_; }

TemplatePrototype BuildTemplatePrototype(const Json& root, const std::string& file) {
    TemplatePrototype p;
    // A template loaded while this one builds (a field naming it) keeps a prototype of its own.
    LoadListing listing(p.loaded);
    p.tree = BuildTemplateTree(root, file);
    // Its copies share its long names rather than each copying them.
    const auto keep = [](auto& self, GameObject& o) -> void {
        o.KeepName();
        for (const auto& c : o.children()) self(self, *c);
    };
    if (p.tree) keep(keep, *p.tree);
    return p;
}

namespace {
// Copies structure and settings but no component fields; ReplayLoads sets those. `name` applies to
// the root alone, since the recursion passes none, and an empty one means the original's name.
std::unique_ptr<GameObject> CloneObject(const GameObject& from, CloneMap& map, std::string_view name = {}) {
    auto o = std::make_unique<GameObject>(std::string(name));
    if (name.empty()) o->NameAs(from);
    map.Add(&from, o.get());
    o->TagAs(from);
    o->SetLayer(from.layer());
    o->SetActive(from.activeSelf());
    o->transform().CopyLocalPose(from.transform());
    o->Reserve(from.components().size(), from.childCount());
    for (const auto& fc : from.components()) {
        Component& c = o->AddComponent(fc->type());
        c.SetEnabled(fc->enabled());
        map.Add(fc.get(), &c);
    }
    for (const auto& child : from.children()) o->AddChild(CloneObject(*child, map));
    return o;
}

// The prototype's loads replayed into the copies `map` pairs it with.
bool ReplayLoads(const std::vector<LoadedComponent>& loaded, const CloneMap& map) {
    // Follows the recorded order, so OnLoaded calls come as in the build. On a false return,
    // earlier components may already have had OnLoaded called; both callers then discard the
    // copies.
    for (const LoadedComponent& l : loaded) {
        auto* c = static_cast<Component*>(map.Find(l.component));
        if (!c) return false;
        FieldReplayer r(l.fields, map);
        c->Describe(r);
        if (!r.ok()) return false;
        c->OnLoaded(l.file);
    }
    return true;
}

CloneMap& SharedCloneMap() {
    static CloneMap map;  // kept between copies so that a copy allocates no look-up table
    map.Clear();
    return map;
}
}  // namespace

std::unique_ptr<GameObject> CloneTemplatePrototype(const TemplatePrototype& p, std::string_view rootName) {
    if (!p.tree) return nullptr;
    CloneMap& map = SharedCloneMap();
    std::unique_ptr<GameObject> tree = CloneObject(*p.tree, map, rootName);
    // Every pair is added before the map is sealed and searched, so a field can refer to an object
    // later in the tree.
    map.Seal();
    if (!ReplayLoads(p.loaded, map)) return nullptr;
    return tree;
}

bool ClonePrototypeTrees(const std::vector<std::unique_ptr<GameObject>>& trees,
                         const std::vector<LoadedComponent>& loaded, std::vector<std::unique_ptr<GameObject>>& out) {
    CloneMap& map = SharedCloneMap();
    const size_t had = out.size();
    out.reserve(had + trees.size());
    // All trees are copied before any field is replayed, so a reference from the first tree to the
    // last finds its copy.
    for (const auto& t : trees) out.push_back(CloneObject(*t, map));
    map.Seal();
    if (ReplayLoads(loaded, map)) return true;
    // Destroys just the copies appended here: with 3 trees already in `out` and 2 copied, it goes
    // from 5 back to 3.
    out.resize(had);
    return false;
}

}  // namespace gw
