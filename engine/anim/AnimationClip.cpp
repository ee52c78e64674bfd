/*
 * Turns a clip's JSON into an AnimationClip, and samples the tracks whose values change in steps
 * (sprite and active). Load reads the content file and hands it to FromJson, which runs a fresh
 * Parser over it. Parse takes the clip's length first, then builds the tracks through ParseTrack,
 * then the events, and works out the length from the last key or event when none was given.
 * Numeric tracks become one curve per channel, or a single curve for a uniform scale. Bad input
 * ends in a ContentError that names the file and usually the field, so no half-built clip is
 * returned.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/Content.h"
#include "engine/core/ContentError.h"
#include "engine/render/Sprite.h"

namespace gw {

using Json = nlohmann::json;

const Asset<Sprite>& AnimationTrack::SampleSprite(float t) const {
    // Finds the last key at or before t; a time before the first key gets the first key's sprite.
    // With keys at 0, 0.5 and 1, t = 0.7 stops at i = 1. It relies on ascending times and at least
    // one key, both of which ParseTrack enforces.
    size_t i = 0;
    while (i + 1 < spriteKeys.size() && spriteKeys[i + 1].time <= t) ++i;
    return spriteKeys[i].sprite;
}

bool AnimationTrack::SampleActive(float t) const {
    // Same search as SampleSprite: a key takes effect exactly at its time. With true at 0 and
    // false at 1, t = 0.99 gives true and t = 1 gives false.
    size_t i = 0;
    while (i + 1 < activeKeys.size() && activeKeys[i + 1].time <= t) ++i;
    return activeKeys[i].value;
}

namespace {

// One keyable name and the channels it drives: `first` is the starting channel and `count` how
// many follow, so "localPosition.y" is channel 1 alone. Sprite and active also carry 0, but they
// have no channels and stay at 0.
struct PropertyInfo {
    const char* name;
    AnimProperty property;
    int first;
    int count;  // 0: decided by the value (number or vector)
};

// Every name a track may key.
constexpr PropertyInfo kProperties[] = {
    {"localPosition", AnimProperty::LocalPosition, 0, 3},
    {"localPosition.x", AnimProperty::LocalPosition, 0, 1},
    {"localPosition.y", AnimProperty::LocalPosition, 1, 1},
    {"localPosition.z", AnimProperty::LocalPosition, 2, 1},
    {"localRotation", AnimProperty::LocalRotation, 0, 0},
    {"localRotation.x", AnimProperty::LocalRotation, 0, 1},
    {"localRotation.y", AnimProperty::LocalRotation, 1, 1},
    {"localRotation.z", AnimProperty::LocalRotation, 2, 1},
    {"localScale", AnimProperty::LocalScale, 0, 0},
    {"localScale.x", AnimProperty::LocalScale, 0, 1},
    {"localScale.y", AnimProperty::LocalScale, 1, 1},
    {"localScale.z", AnimProperty::LocalScale, 2, 1},
    {"color", AnimProperty::Color, 0, 4},
    {"color.r", AnimProperty::Color, 0, 1},
    {"color.g", AnimProperty::Color, 1, 1},
    {"color.b", AnimProperty::Color, 2, 1},
    {"color.a", AnimProperty::Color, 3, 1},
    {"tint", AnimProperty::Color, 0, 4},
    {"tint.r", AnimProperty::Color, 0, 1},
    {"tint.g", AnimProperty::Color, 1, 1},
    {"tint.b", AnimProperty::Color, 2, 1},
    {"tint.a", AnimProperty::Color, 3, 1},
    {"sprite", AnimProperty::Sprite, 0, 0},
    {"active", AnimProperty::Active, 0, 0},
};

// Holds the state of one parse. hasLength_ and maxTime_ are not reset, so a second document needs
// a second Parser.
class Parser {
public:
    explicit Parser(std::string file) : file_(std::move(file)) {}

    // An empty field stands for the document's root and is left out of the message. A nested
    // failure reads like "clip.json: tracks[0].keys[1].time: missing".
    [[noreturn]] void Fail(const std::string& field, const std::string& message) const {
        throw ContentError(file_ + ": " + (field.empty() ? "" : field + ": ") + message);
    }

    void ExpectObject(const Json& j, const std::string& field) const {
        if (!j.is_object()) Fail(field, std::string("expected an object, got ") + j.type_name());
    }
    // Call ExpectObject first: the JSON iterator has a key() for objects but throws its own
    // exception, not a ContentError, on an array.
    void OnlyKeys(const Json& j, const std::string& field, std::initializer_list<const char*> allowed) const {
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool ok = false;
            for (const char* a : allowed) ok = ok || it.key() == a;
            if (!ok) Fail(Join(field, it.key()), "unknown field");
        }
    }
    static std::string Join(const std::string& base, const std::string& key) {
        return base.empty() ? key : base + "." + key;
    }
    static std::string Index(const std::string& base, size_t i) { return base + "[" + std::to_string(i) + "]"; }

    float Number(const Json& j, const std::string& field) const {
        if (!j.is_number()) Fail(field, std::string("expected a number, got ") + j.type_name());
        double d = j.get<double>();
        // CheckTime depends on this: a NaN would pass both of its comparisons.
        if (!std::isfinite(d)) Fail(field, "number is not finite");
        return static_cast<float>(d);
    }
    bool Bool(const Json& j, const std::string& field) const {
        if (!j.is_boolean()) Fail(field, std::string("expected true or false, got ") + j.type_name());
        return j.get<bool>();
    }
    std::string String(const Json& j, const std::string& field) const {
        if (!j.is_string()) Fail(field, std::string("expected a string, got ") + j.type_name());
        return j.get<std::string>();
    }

    // A number for every channel: one number, or an array of `n`.
    std::vector<float> Numbers(const Json& j, size_t n, const std::string& field, bool allowScalar) const {
        // With allowScalar one number is spread over every channel: 2 with n = 3 gives {2, 2, 2}.
        // When n is 1, an array of one number is accepted below as well.
        if (j.is_number() && (allowScalar || n == 1)) return std::vector<float>(n, Number(j, field));
        if (!j.is_array() || j.size() != n) {
            if (n == 1) Fail(field, std::string("expected a number, got ") + j.type_name());
            Fail(field, "expected " + std::string(allowScalar ? "a number or " : "") + "an array of " +
                            std::to_string(n) + " numbers");
        }
        std::vector<float> out;
        for (size_t i = 0; i < n; ++i) out.push_back(Number(j[i], Index(field, i)));
        return out;
    }

    std::vector<float> ColorValue(const Json& j, const std::string& field) const {
        LoadContext ctx;  // the shared colour syntax; its message is re-homed under our field
        Color c;
        try {
            Codec<Color>::Read(j, c, ctx);
        } catch (const ContentError& e) {
            std::string m = e.what();
            // The context has no file, so its errors start with "(no file)". That prefix, up to
            // the first ": ", is cut so that Fail can put the real file and field in its place; a
            // message of another form is rethrown unchanged.
            if (auto p = m.find(": "); m.rfind("(no file)", 0) == 0 && p != std::string::npos)
                m = m.substr(p + 2);
            else
                throw;
            Fail(field, m);
        }
        // This order matches the table's channels: r is 0 and a is 3.
        return {c.r, c.g, c.b, c.a};
    }

    // Fills a track in dependent steps: the property comes first, then the default interpolation,
    // the channel layout, the keys and finally the tangents. Throws at the first problem, leaving
    // `track` partly filled.
    void ParseTrack(const Json& j, const std::string& field, AnimationTrack& track) const {
        ExpectObject(j, field);
        OnlyKeys(j, field, {"path", "property", "keys", "interpolation"});
        if (j.contains("path")) track.path = String(j["path"], Join(field, "path"));
        if (!j.contains("property")) Fail(Join(field, "property"), "missing");
        // The spelling is kept as written, since "color" and "tint" map to the same property.
        track.propertyName = String(j["property"], Join(field, "property"));
        const PropertyInfo* info = nullptr;
        for (const PropertyInfo& p : kProperties)
            if (track.propertyName == p.name) info = &p;
        if (!info) Fail(Join(field, "property"), "unknown property \"" + track.propertyName + "\"");
        track.property = info->property;
        track.firstChannel = info->first;
        track.channelCount = info->count;

        // Must follow the property lookup, because Interpolation asks the track whether it is
        // numeric.
        std::string defaultInterp = "linear";
        if (j.contains("interpolation"))
            defaultInterp = Interpolation(j["interpolation"], Join(field, "interpolation"), track);

        std::string keysField = Join(field, "keys");
        if (!j.contains("keys")) Fail(keysField, "missing");
        const Json& keys = j["keys"];
        if (!keys.is_array() || keys.empty()) Fail(keysField, "expected a non-empty array of keys");

        // A number or a vector decides the shape of localRotation and localScale.
        if (track.channelCount == 0 && track.numeric()) {
            // The const operator[] must not be used on a missing key, hence the contains test. A
            // malformed first key counts as a vector here, and the key loop below then reports it
            // under its own field.
            const Json& v0 = keys[0].is_object() && keys[0].contains("value") ? keys[0]["value"] : Json();
            bool scalar = v0.is_number();
            if (track.property == AnimProperty::LocalRotation) {
                // A single number is a turn about z: 90 gives channel 2 alone, while [0, 0, 90]
                // gives channels 0 to 2.
                track.firstChannel = scalar ? 2 : 0;
                track.channelCount = scalar ? 1 : 3;
            } else {
                track.channelCount = 3;
                // A single number scales all three channels from one shared curve, so channelCount
                // stays 3 while only one curve is stored.
                track.uniform = scalar;
            }
        }
        // From here on `curves` is also how many numbers a key must hold. The first key fixes the
        // shape: after [1, 1, 1], a later plain 2 is refused.
        size_t curves = track.numeric() ? static_cast<size_t>(track.uniform ? 1 : track.channelCount) : 0;
        track.curves.assign(curves, AnimationCurve{});

        std::vector<std::vector<float>> explicitIn, explicitOut;  // per key; empty where not given
        float previous = -1;
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string kf = Index(keysField, i);
            const Json& k = keys[i];
            ExpectObject(k, kf);
            OnlyKeys(k, kf, {"time", "value", "inTangent", "outTangent", "interpolation"});
            if (!k.contains("time")) Fail(Join(kf, "time"), "missing");
            if (!k.contains("value")) Fail(Join(kf, "value"), "missing");
            float t = Number(k["time"], Join(kf, "time"));
            CheckTime(t, Join(kf, "time"));
            // Times must rise strictly, so two keys at one time are an error. The samplers stop at
            // the first key later than t and would miss keys that were out of order.
            if (i > 0 && t <= previous)
                Fail(Join(kf, "time"), fmt::format("{} is not after the previous key's time {}", t, previous));
            previous = t;
            std::string interp = defaultInterp;
            if (k.contains("interpolation"))
                interp = Interpolation(k["interpolation"], Join(kf, "interpolation"), track);
            const Json& v = k["value"];
            std::string vf = Join(kf, "value");

            if (track.property == AnimProperty::Sprite) {
                if (k.contains("inTangent") || k.contains("outTangent")) Fail(kf, "sprite keys take no tangents");
                Asset<Sprite> s;
                // A null value is a valid key that holds an empty sprite asset.
                if (!v.is_null()) {
                    std::string path = String(v, vf);
                    try {
                        s = Asset<Sprite>::Load(path);
                    } catch (const ContentError& e) {
                        // Rethrown so that the message names this clip and key as well as the
                        // sprite's own problem.
                        Fail(vf, e.what());
                    }
                }
                track.spriteKeys.push_back({t, s});
                continue;
            }
            if (track.property == AnimProperty::Active) {
                if (k.contains("inTangent") || k.contains("outTangent")) Fail(kf, "active keys take no tangents");
                track.activeKeys.push_back({t, Bool(v, vf)});
                continue;
            }

            std::vector<float> values;
            // The shared colour syntax applies to whole colours; "color.a" and its like have one
            // channel and take a plain number.
            if (track.property == AnimProperty::Color && track.channelCount == 4)
                values = ColorValue(v, vf);
            else
                values = Numbers(v, curves, vf, false);
            std::vector<float> in, out;
            // Unlike values, tangents may be one number for all channels, even on a vector track.
            if (k.contains("inTangent")) in = Numbers(k["inTangent"], curves, Join(kf, "inTangent"), true);
            if (k.contains("outTangent")) out = Numbers(k["outTangent"], curves, Join(kf, "outTangent"), true);
            for (size_t c = 0; c < curves; ++c) {
                // The zero tangents are placeholders until the pass after this loop.
                Keyframe key{t, values[c], 0, 0, interp == "step"};
                track.curves[c].keys.push_back(key);
            }
            explicitIn.push_back(std::move(in));
            explicitOut.push_back(std::move(out));
        }
        // Linear slopes first, then the tangents the file gives.
        for (size_t c = 0; c < curves; ++c) {
            AnimationCurve& curve = track.curves[c];
            curve.MakeLinear();
            for (size_t i = 0; i < curve.keys.size(); ++i) {
                // Both lists gained one entry per numeric key, so index i matches the curve's key
                // i. A key may give just one side; the other keeps its linear slope.
                if (!explicitIn[i].empty()) curve.keys[i].inTangent = explicitIn[i][c];
                if (!explicitOut[i].empty()) curve.keys[i].outTangent = explicitOut[i][c];
            }
        }
    }

    // The end itself is allowed: with length 2, a time of 2 passes and 2.5 fails. Without a given
    // length maxTime_ is infinite and nothing is too late.
    void CheckTime(float t, const std::string& field) const {
        if (t < 0) Fail(field, "must not be negative");
        if (t > maxTime_) Fail(field, fmt::format("{} is beyond the clip's length {}", t, maxTime_));
    }

    std::string Interpolation(const Json& j, const std::string& field, const AnimationTrack& track) const {
        std::string s = String(j, field);
        if (s != "linear" && s != "step") Fail(field, "unknown interpolation \"" + s + "\" (expected linear, step)");
        // Sprite and active tracks may spell out "step", but "linear" is an error rather than
        // being ignored.
        if (!track.numeric() && s != "step") Fail(field, track.propertyName + " keys are always step");
        return s;
    }

    // Expects a parsed track, which has at least one key. All curves of a track share their key
    // times, so the first one answers for the rest.
    float LastTime(const AnimationTrack& t) const {
        if (!t.curves.empty()) return t.curves[0].keys.back().time;
        if (!t.spriteKeys.empty()) return t.spriteKeys.back().time;
        return t.activeKeys.back().time;
    }

    std::shared_ptr<AnimationClip> Parse(const Json& j) {
        auto clip = std::make_shared<AnimationClip>();
        clip->name = file_;
        ExpectObject(j, "");
        OnlyKeys(j, "", {"length", "loop", "tracks", "events"});
        if (j.contains("loop")) clip->loop = Bool(j["loop"], "loop");
        // Read before tracks and events, whatever the order in the file, because CheckTime
        // measures them against maxTime_.
        if (j.contains("length")) {
            clip->length = Number(j["length"], "length");
            if (clip->length < 0) Fail("length", "must not be negative");
            hasLength_ = true;
            maxTime_ = clip->length;
        }

        if (j.contains("tracks")) {
            const Json& tracks = j["tracks"];
            if (!tracks.is_array()) Fail("tracks", std::string("expected an array, got ") + tracks.type_name());
            for (size_t i = 0; i < tracks.size(); ++i) {
                AnimationTrack t;
                ParseTrack(tracks[i], Index("tracks", i), t);
                clip->tracks.push_back(std::move(t));
            }
        }
        if (j.contains("events")) {
            const Json& events = j["events"];
            if (!events.is_array()) Fail("events", std::string("expected an array, got ") + events.type_name());
            for (size_t i = 0; i < events.size(); ++i) {
                std::string ef = Index("events", i);
                const Json& e = events[i];
                ExpectObject(e, ef);
                OnlyKeys(e, ef, {"time", "method", "arg"});
                AnimationEvent ev;
                if (!e.contains("time")) Fail(Join(ef, "time"), "missing");
                if (!e.contains("method")) Fail(Join(ef, "method"), "missing");
                ev.time = Number(e["time"], Join(ef, "time"));
                CheckTime(ev.time, Join(ef, "time"));
                ev.method = String(e["method"], Join(ef, "method"));
                if (ev.method.empty()) Fail(Join(ef, "method"), "must name a method");
                // An explicit null still counts as an argument; leaving the field out gives an
                // empty list.
                if (e.contains("arg")) ev.args.push_back(e["arg"]);
                clip->events.push_back(std::move(ev));
            }
            // Events may be listed in any order, unlike keys. The stable sort keeps file order
            // among events at the same time.
            std::stable_sort(clip->events.begin(), clip->events.end(),
                             [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
        }

        float last = 0;
        for (const AnimationTrack& t : clip->tracks) last = std::max(last, LastTime(t));
        for (const AnimationEvent& e : clip->events) last = std::max(last, e.time);
        // Keys ending at 1.5 and an event at 2 give a length of 2. A given length stands even if
        // everything ends earlier.
        if (!hasLength_) clip->length = last;
        // Checked after the length is settled, so it also catches a looping clip whose keys all
        // lie at 0. Without looping, a length of 0 is accepted.
        if (clip->loop && clip->length <= 0) Fail("length", "a looping clip needs a length above 0");
        return clip;
    }

private:
    std::string file_;
    // Tells a given length of 0 from a missing one.
    bool hasLength_ = false;
    float maxTime_ = INFINITY;  // the clip's length when given: nothing may lie beyond it
};

}  // namespace

// `file` is used for error messages and as the clip's name; nothing is read from it here.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const Json& j, const std::string& file) {
    return Parser(file).Parse(j);
}

std::shared_ptr<AnimationClip> AnimationClip::Load(const std::string& contentPath) {
    return FromJson(Content::ReadJson(contentPath), contentPath);
}

}  // namespace gw
