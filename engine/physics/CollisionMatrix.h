#pragma once
// Physics layers and which of them meet, from content/settings.json.
//
//   "layers": {"0": "Default", "8": "Player", "9": "Bullet"},
//   "collisionMatrix": {"Bullet": ["Player"]}
//
// "layers" names layer numbers 0..31 (names are unique). "collisionMatrix" lists, for a layer,
// every layer it meets; a layer without an entry meets all layers. Meeting is mutual: two layers
// meet only when neither entry leaves the other out, so "Bullet": ["Player"] keeps bullets off
// everything but the player. Names in the matrix must be named in "layers".
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace gw {

inline constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

class CollisionMatrix {
public:
    static constexpr int kLayers = 32;
    CollisionMatrix();

    // Reads "layers" and "collisionMatrix" from the settings object; ContentError naming `file`
    // and the key on bad input. Missing keys keep the defaults (layer 0 "Default", all meet).
    static CollisionMatrix FromSettings(const nlohmann::json& settings, const std::string& file = "settings.json");

    bool Meet(int a, int b) const { return (masks_[Index(a)] >> Index(b)) & 1u; }
    // The layers that meet `layer`.
    uint32_t MaskOf(int layer) const { return masks_[Index(layer)]; }
    void SetMeet(int a, int b, bool meet);

    // -1 for an unknown name.
    int NameToLayer(std::string_view name) const;
    // Empty for an unnamed layer.
    const std::string& LayerToName(int layer) const { return names_[Index(layer)]; }
    // The mask of the named layers; an unknown name is an EngineError.
    uint32_t GetMask(std::initializer_list<std::string_view> names) const;

private:
    static size_t Index(int layer) { return static_cast<size_t>(layer) & 31u; }
    std::array<uint32_t, kLayers> masks_;
    std::array<std::string, kLayers> names_;
};

}  // namespace gw
