/*
 * Turns a settings document into a checked scene list plus the raw JSON. Load reads the file and
 * hands it to FromJson, which throws ContentError when the scene list is missing, empty or holds a
 * non-string. The other keys are kept as they are, unchecked.
 */
#include "engine/data/Settings.h"

#include "engine/core/Content.h"
#include "engine/core/ContentError.h"

namespace gw {

Settings Settings::Load(const std::string& path) { return FromJson(Content::ReadJson(path), path); }

Settings Settings::FromJson(nlohmann::json json, const std::string& path) {
    Settings s;
    s.json_ = std::move(json);
    if (!s.json_.is_object()) throw ContentError(path + ": expected an object");
    auto it = s.json_.find("scenes");
    if (it == s.json_.end() || !it->is_array() || it->empty())
        throw ContentError(path + ": field 'scenes': expected a non-empty array of scene names");
    for (size_t i = 0; i < it->size(); ++i) {
        if (!(*it)[i].is_string())
            throw ContentError(path + ": field 'scenes[" + std::to_string(i) + "]': expected a scene name");
        s.scenes_.push_back((*it)[i].get<std::string>());
    }
    return s;
}

// A linear search, so a name listed twice gives its first index.
int Settings::SceneIndex(const std::string& name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i] == name) return static_cast<int>(i);
    return -1;
}

const nlohmann::json& Settings::Section(const std::string& key) const {
    // Static, so the reference returned for a missing key outlives the call.
    static const nlohmann::json empty = nlohmann::json::object();
    auto it = json_.find(key);
    return it == json_.end() ? empty : *it;
}

}  // namespace gw
