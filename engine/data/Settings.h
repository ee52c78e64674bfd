#pragma once
// content/settings.json: the build's scene list (index 0 is "Main"), physics layers and their
// collision matrix, and service settings such as the advertising game identifier.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gw {

class Settings {
public:
    // Reads and checks content/settings.json (ContentError on a bad file).
    static Settings Load(const std::string& contentPath = "settings.json");
    // The same checks on settings already read (tools and benchmarks that vary a value); `name`
    // is what messages call them.
    static Settings FromJson(nlohmann::json json, const std::string& name);

    const std::vector<std::string>& scenes() const { return scenes_; }
    // Build index of a scene name, or -1.
    int SceneIndex(const std::string& name) const;
    // The whole file, for the services that read their own sections.
    const nlohmann::json& json() const { return json_; }
    // A section by key, or an empty object.
    const nlohmann::json& Section(const std::string& key) const;

private:
    nlohmann::json json_ = nlohmann::json::object();
    std::vector<std::string> scenes_;
};

}  // namespace gw
