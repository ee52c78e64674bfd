#pragma once
// Object templates: stored object trees under content/templates/. Loading a template checks it
// by building it once (types, fields and references), so a bad template fails when the scene
// that names it loads, not halfway through a run.
#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/Asset.h"
#include "engine/math/Math.h"

namespace gw {

class GameObject;

struct TemplatePrototype;

class Template {
public:
    Template();
    ~Template();
    static std::shared_ptr<Template> Load(const std::string& contentPath);
    // The checking half of Load, for a file already read and parsed (the asset loader reads and
    // parses off the main thread; the check builds objects, so it runs on the main thread).
    static std::shared_ptr<Template> FromFile(Json root, const std::string& contentPath);
    static std::shared_ptr<Template> FromJson(Json root, std::string name);

    const Json& json() const { return json_; }
    const std::string& path() const { return path_; }

    // A new detached tree of this template: a copy of the prototype the load's check built (made
    // now when there is none yet), or, for a template whose components do not copy, built from
    // the JSON. Either way the same tree; its root named `rootName` when one is given.
    std::unique_ptr<GameObject> BuildTree(std::string_view rootName = {}) const;

private:
    Json json_;
    std::string path_;
    mutable std::unique_ptr<TemplatePrototype> prototype_;
    mutable bool copies_ = true;  // false once a copy failed: built from the JSON from then on
};

using TemplateRef = Asset<Template>;

// A new instance in the current scene: at the root with the template's placement; under `parent`
// keeping the template's local placement; or at a world position and rotation.
GameObject& Instantiate(const TemplateRef& t, GameObject* parent = nullptr);
GameObject& Instantiate(const TemplateRef& t, vec3 position, quat rotation, GameObject* parent = nullptr);
// The same at a world position and rotation, its root named `name` from the start (its hooks
// already see that name, and a copy costs no string for a long template name it never keeps).
GameObject& InstantiateNamed(const TemplateRef& t, std::string_view name, vec3 position, quat rotation,
                             GameObject* parent = nullptr);

}  // namespace gw
