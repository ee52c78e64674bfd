/*
 * Keeps one 32-bit mask per layer, where bit b of mask a says that layers a and b meet, and loads
 * the masks and the layer names from JSON. The names are read first, since the matrix refers to
 * layers by name. Every pair meets at the start and entries can just clear bits, so their order
 * does not matter.
 */
#include "engine/physics/CollisionMatrix.h"

#include "engine/core/ContentError.h"
#include "engine/core/EngineError.h"

namespace gw {

CollisionMatrix::CollisionMatrix() {
    masks_.fill(kAllLayers);
    names_[0] = "Default";
}

void CollisionMatrix::SetMeet(int a, int b, bool meet) {
    // Both masks are written to keep the matrix symmetric, because Meet reads one of them. Index
    // keeps the low five bits, so layer 33 acts as layer 1.
    uint32_t ba = 1u << Index(a), bb = 1u << Index(b);
    if (meet) {
        masks_[Index(a)] |= bb;
        masks_[Index(b)] |= ba;
    } else {
        masks_[Index(a)] &= ~bb;
        masks_[Index(b)] &= ~ba;
    }
}

int CollisionMatrix::NameToLayer(std::string_view name) const {
    // Unnamed slots hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    for (int i = 0; i < kLayers; ++i)
        if (names_[static_cast<size_t>(i)] == name) return i;
    return -1;
}

uint32_t CollisionMatrix::GetMask(std::initializer_list<std::string_view> names) const {
    uint32_t mask = 0;
    for (std::string_view n : names) {
        int l = NameToLayer(n);
        if (l < 0) throw EngineError("no physics layer named \"" + std::string(n) + "\"");
        mask |= 1u << l;
    }
    return mask;
}

CollisionMatrix CollisionMatrix::FromSettings(const nlohmann::json& settings, const std::string& file) {
    CollisionMatrix m;
    auto fail = [&](const std::string& key, const std::string& msg) {
        throw ContentError(file + ": field '" + key + "': " + msg);
    };
    if (!settings.is_object()) return m;
    if (auto it = settings.find("layers"); it != settings.end()) {
        if (!it->is_object()) fail("layers", "expected an object of layer number to name");
        // A given list replaces the defaults, so "Default" is gone unless the list names it.
        m.names_.fill({});
        for (auto& [key, value] : it->items()) {
            std::string where = "layers." + key;
            size_t used = 0;
            int layer = -1;
            try {
                layer = std::stoi(key, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // stoi stops at the first character it cannot use; comparing the length refuses "8x",
            // which would otherwise read as 8.
            if (used != key.size() || layer < 0 || layer >= kLayers) fail(where, "layer numbers are 0..31");
            if (!value.is_string() || value.get<std::string>().empty()) fail(where, "expected a layer name");
            std::string name = value.get<std::string>();
            if (m.NameToLayer(name) >= 0) fail(where, "layer name \"" + name + "\" is used twice");
            m.names_[static_cast<size_t>(layer)] = name;
        }
    }
    if (auto it = settings.find("collisionMatrix"); it != settings.end()) {
        if (!it->is_object()) fail("collisionMatrix", "expected an object of layer name to the layers it meets");
        auto layerOf = [&](const std::string& where, const std::string& name) {
            int l = m.NameToLayer(name);
            if (l < 0) fail(where, "no layer named \"" + name + "\" in 'layers'");
            return l;
        };
        for (auto& [key, value] : it->items()) {
            std::string where = "collisionMatrix." + key;
            int layer = layerOf(where, key);
            if (!value.is_array()) fail(where, "expected an array of layer names");
            uint32_t meets = 0;
            for (auto& n : value) {
                if (!n.is_string()) fail(where, "expected an array of layer names");
                meets |= 1u << layerOf(where, n.get<std::string>());
            }
            // With "Bullet": ["Player"], Bullet loses the other 31 layers, itself included.
            // Nothing is set here, so a pair that another entry cleared stays cleared.
            for (int other = 0; other < kLayers; ++other)
                if (!((meets >> other) & 1u)) m.SetMeet(layer, other, false);
        }
    }
    return m;
}

}  // namespace gw
