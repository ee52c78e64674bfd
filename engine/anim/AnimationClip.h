#pragma once
// A keyed animation loaded from content/animations/*.json:
//
//   {"length": 1.0, "loop": true,
//    "tracks": [
//      {"path": "", "property": "localPosition.y",
//       "keys": [{"time": 0, "value": 0}, {"time": 0.5, "value": 0.3, "outTangent": 0}, {"time": 1, "value": 0}]},
//      {"path": "Skin/Body", "property": "sprite",
//       "keys": [{"time": 0, "value": "sprites/player/a.svg"}, {"time": 0.5, "value": "sprites/player/b.svg"}]},
//      {"path": "Spark", "property": "active", "keys": [{"time": 0, "value": false}, {"time": 0.8, "value": true}]}],
//    "events": [{"time": 0.5, "method": "Footstep"}, {"time": 1, "method": "SetTrigger", "arg": "Done"}]}
//
// Tracks: `path` is relative to the animator's object ("" = itself). Properties:
//   localPosition, localScale (vec3; localScale also takes one number for all axes), localRotation
//   (Euler degrees: one number = z, or a vec3), their components (".x", ".y", ".z"), color / tint
//   (of the SpriteRenderer, else of the UI Image; [r,g,b(,a)] or "#rrggbb(aa)"; components ".r",
//   ".g", ".b", ".a"), sprite (content path or null; always step), active (bool; always step).
// Numeric keys are joined by straight lines unless "interpolation" (on the track, or on a key for
// the segment after it) says "step", or a key gives "inTangent" / "outTangent" (a number, or one
// per component), which make that side a Hermite slope in units per second.
// `length` defaults to the last key or event time. Keys and events lie in [0, length], keys in
// increasing time. Any fault is a ContentError naming the file and the field.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimationCurve.h"
#include "engine/scene/Asset.h"

namespace gw {

class Sprite;

enum class AnimProperty { LocalPosition, LocalRotation, LocalScale, Color, Sprite, Active };

struct AnimationTrack {
    std::string path;
    std::string propertyName;  // as written in the file, for messages
    AnimProperty property = AnimProperty::LocalPosition;
    // Numeric tracks write channels [firstChannel, firstChannel + channelCount) of the property's
    // vector (x, y, z or r, g, b, a), one curve each; `uniform` writes curves[0] to x, y and z.
    int firstChannel = 0;
    int channelCount = 0;
    bool uniform = false;
    std::vector<AnimationCurve> curves;

    struct SpriteKey {
        float time;
        Asset<Sprite> sprite;
    };
    struct BoolKey {
        float time;
        bool value;
    };
    std::vector<SpriteKey> spriteKeys;
    std::vector<BoolKey> activeKeys;

    bool numeric() const { return property != AnimProperty::Sprite && property != AnimProperty::Active; }
    // Value of channel i (0..channelCount-1) at time t.
    float Sample(int i, float t) const { return curves[static_cast<size_t>(uniform ? 0 : i)].Evaluate(t); }
    // The step keys: the last key at or before t (the first key before it starts).
    const Asset<Sprite>& SampleSprite(float t) const;
    bool SampleActive(float t) const;
};

struct AnimationEvent {
    float time = 0;
    std::string method;
    nlohmann::json args = nlohmann::json::array();  // [] or [arg]
};

class AnimationClip {
public:
    std::string name;  // content path
    float length = 0;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
    std::vector<AnimationEvent> events;  // in time order

    static std::shared_ptr<AnimationClip> Load(const std::string& contentPath);
    // Parses a clip description; `file` names it in errors.
    static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& j, const std::string& file);
};

}  // namespace gw
