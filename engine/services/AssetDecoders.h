#pragma once
// The loader's one seam to the asset types: how each kind it handles (sprites, sounds, templates)
// is decoded off the main thread and finished on it. The decode half only reads and decodes (file
// reading, SVG/PNG rasterising, sound synthesis, JSON parsing): it touches no renderer, no scene
// and no cache, so any thread may run it. The finish half runs on the main thread: it checks what
// needs objects (a template's dry build) and puts the asset into its cache.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gw {

enum class AssetKind { Sprite, Sound, Template };

// The kind a content path names: .svg/.png sprites, .wav or sounds/*.json sounds,
// templates/*.json templates; nullopt for anything else.
std::optional<AssetKind> AssetKindOf(std::string_view contentPath);
const char* AssetKindName(AssetKind kind);

namespace decoders {

// Any thread. Throws ContentError naming the file.
std::shared_ptr<void> Decode(AssetKind kind, const std::string& contentPath);
// Main thread: the cached asset for the decoded result (an asset cached meanwhile wins). Throws
// ContentError naming the file.
std::shared_ptr<void> Finish(AssetKind kind, const std::string& contentPath, std::shared_ptr<void> decoded);
// Main thread: the cached asset, or null.
std::shared_ptr<void> Cached(AssetKind kind, const std::string& contentPath);
// A worker thread that decoded is ending: what the libraries keep per thread (SDL's error text)
// goes with it.
void ThreadEnds();

}  // namespace decoders
}  // namespace gw
