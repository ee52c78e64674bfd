#pragma once
// A reference to a packaged asset by content path ("sprites/gems/gem.svg"), which may also hold
// the asset once it has been loaded. Stored in fields as its content path; reading one from a
// scene does not load it (that is what the asset loader is for).
#include <memory>
#include <string>

#include "engine/scene/Fields.h"
#include "engine/services/AssetDecoders.h"

namespace gw {

class Sprite;
class AudioClip;
class Template;

template <class T>
struct AssetKindFor;
template <>
struct AssetKindFor<Sprite> {
    static constexpr AssetKind value = AssetKind::Sprite;
};
template <>
struct AssetKindFor<AudioClip> {
    static constexpr AssetKind value = AssetKind::Sound;
};
template <>
struct AssetKindFor<Template> {
    static constexpr AssetKind value = AssetKind::Template;
};

class AssetReference {
public:
    AssetReference() = default;
    explicit AssetReference(std::string path) : path_(std::move(path)) {}
    AssetReference(std::string path, AssetKind kind, std::shared_ptr<void> asset)
        : path_(std::move(path)), kind_(kind), asset_(std::move(asset)) {}

    const std::string& path() const { return path_; }
    bool IsLoaded() const { return asset_ != nullptr; }
    // The loaded asset as a T, or null when it is not loaded or not a T.
    template <class T>
    std::shared_ptr<T> Get() const {
        if (!asset_ || kind_ != AssetKindFor<T>::value) return nullptr;
        return std::static_pointer_cast<T>(asset_);
    }
    // The same asset (by path).
    bool operator==(const AssetReference& o) const { return path_ == o.path_; }

private:
    std::string path_;
    AssetKind kind_ = AssetKind::Sprite;
    std::shared_ptr<void> asset_;
};

template <>
struct Codec<AssetReference> {
    static void Read(const Json& j, AssetReference& r, LoadContext& ctx) {
        if (!j.is_string()) ctx.Fail("expected a content path");
        r = AssetReference(j.get<std::string>());
    }
    static Json Write(const AssetReference& r, SaveContext&) { return r.path(); }
};

}  // namespace gw
