/*
 * Sorts content paths into asset kinds and carries each kind through decoding, finishing and cache
 * lookup behind untyped pointers. What Decode returns goes to Finish with the same kind and path,
 * since the kind alone decides the cast back. Sprites and sounds leave Decode complete, while a
 * template leaves it as parsed JSON and becomes a Template only in Finish.
 */
#include "engine/services/AssetDecoders.h"

#include <SDL.h>

#include "engine/audio/AudioClip.h"
#include "engine/core/Content.h"
#include "engine/core/ContentError.h"
#include "engine/data/Template.h"
#include "engine/render/Sprite.h"

namespace gw {

namespace {
bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
// "sounds/x.json" or ".../content/sounds/x.json".
bool InFolder(std::string_view path, std::string_view folder) {
    // The added slash limits the match to whole folder names: "sounds/x.json" and
    // "content/sounds/x.json" match "sounds", but "mysounds/x.json" does not.
    const std::string lead = std::string(folder) + "/";
    return path.rfind(lead, 0) == 0 || path.find("/" + lead) != std::string_view::npos;
}
}  // namespace

std::optional<AssetKind> AssetKindOf(std::string_view p) {
    if (EndsWith(p, ".svg") || EndsWith(p, ".png")) return AssetKind::Sprite;
    if (EndsWith(p, ".wav")) return AssetKind::Sound;
    if (EndsWith(p, ".json")) {
        if (InFolder(p, "sounds")) return AssetKind::Sound;
        if (InFolder(p, "templates")) return AssetKind::Template;
    }
    return std::nullopt;
}

const char* AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Sprite:
            return "sprite";
        case AssetKind::Sound:
            return "sound";
        case AssetKind::Template:
            return "template";
    }
    return "asset";
}

namespace decoders {

std::shared_ptr<void> Decode(AssetKind kind, const std::string& path) {
    switch (kind) {
        case AssetKind::Sprite:
            return Sprite::Load(path);  // pixels in a surface; textures are made at first draw
        case AssetKind::Sound:
            return AudioClip::Load(path);  // samples; the mixer's copy is made at first play
        case AssetKind::Template:
            // The pointer holds a Json, not a Template, so it must not be used as the asset before
            // Finish has converted it.
            return std::make_shared<Json>(Content::ReadJson(path));
    }
    throw ContentError(path + ": not an asset the loader knows");
}

std::shared_ptr<void> Finish(AssetKind kind, const std::string& path, std::shared_ptr<void> decoded) {
    // Two requests can decode the same path, for example a load and an instantiation. The first to
    // arrive fills the cache; the second drops its own copy, so both share one object.
    if (std::shared_ptr<void> cached = Cached(kind, path)) return cached;
    switch (kind) {
        case AssetKind::Sprite: {
            auto s = std::static_pointer_cast<Sprite>(decoded);
            AssetCache<Sprite>::Put(path, s);
            return s;
        }
        case AssetKind::Sound: {
            auto c = std::static_pointer_cast<AudioClip>(decoded);
            AssetCache<AudioClip>::Put(path, c);
            return c;
        }
        case AssetKind::Template: {
            // The JSON is moved out, so the decoded object is spent afterwards. Put comes second,
            // so a template that throws here is not cached.
            auto t = Template::FromFile(std::move(*std::static_pointer_cast<Json>(decoded)), path);
            AssetCache<Template>::Put(path, t);
            return t;
        }
    }
    throw ContentError(path + ": not an asset the loader knows");
}

std::shared_ptr<void> Cached(AssetKind kind, const std::string& path) {
    switch (kind) {
        case AssetKind::Sprite:
            return AssetCache<Sprite>::Has(path) ? AssetCache<Sprite>::Get(path) : nullptr;
        case AssetKind::Sound:
            return AssetCache<AudioClip>::Has(path) ? AssetCache<AudioClip>::Get(path) : nullptr;
        case AssetKind::Template:
            return AssetCache<Template>::Has(path) ? AssetCache<Template>::Get(path) : nullptr;
    }
    return nullptr;
}

void ThreadEnds() { SDL_TLSCleanup(); }

}  // namespace decoders
}  // namespace gw
