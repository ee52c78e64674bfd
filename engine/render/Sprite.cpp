/*
 * Loads images and makes their SDL textures on demand, one per renderer, rasterising an SVG near
 * the size it is drawn at. Load keeps either an SVG's text or a decoded surface; surface() and
 * Texture() turn the text into pixels later, under the sprite's mutex. Constructors enter each
 * sprite in a global registry, through which ReleaseTextures and ResidentBytes reach it. Where
 * both locks are held, the registry's is taken first and the sprite's second; the reverse order
 * could deadlock.
 */
#include "engine/render/Sprite.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine/core/Content.h"
#include "engine/core/ContentError.h"

namespace gw {

namespace {
// Every live sprite, so a renderer going away can take its textures back. Never destroyed:
// cached sprites are freed during static destruction, in no set order relative to this.
std::mutex& RegistryMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<const Sprite*>& Registry() {
    static auto* s = new std::set<const Sprite*>;
    return *s;
}
}  // namespace

namespace {
void InitImage() {
    static std::once_flag imgInit;
    // Sprites may be loaded on several threads at once, so the initialisation is guarded to run a
    // single time.
    std::call_once(imgInit, [] { IMG_Init(IMG_INIT_PNG); });
}

// One pixel layout for every sprite: straight alpha, 8 bits a channel. Frees `loaded`.
SDL_Surface* Normalised(SDL_Surface* loaded) {
    // Passes null through, so callers see a failed load and a failed conversion alike as a null
    // surface.
    if (!loaded) return nullptr;
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    return surface;
}

bool EndsWith(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The size SDL_image rasterises an SVG at: the root's width and height in pixels, whole pixels
// cut down. False when they are missing or in other units (the SVG is then rasterised to see).
bool SvgSize(const std::string& text, int& width, int& height) {
    const size_t tag = text.find("<svg");
    if (tag == std::string::npos) return false;
    const size_t end = text.find('>', tag);
    if (end == std::string::npos) return false;
    const std::string head = text.substr(tag, end - tag);
    auto attribute = [&](const char* name, int& out) {
        // The leading space keeps stroke-width="2" from being taken for width.
        const std::string key = std::string(" ") + name + "=\"";
        const size_t at = head.find(key);
        if (at == std::string::npos) return false;
        const char* start = head.c_str() + at + key.size();
        char* stop = nullptr;
        const float v = std::strtof(start, &stop);
        // Written as negated comparisons so that NaN is refused too. With the unit check below,
        // "64.8px" gives 64, while "100%" and "10mm" are turned down.
        if (stop == start || !(v >= 1.0f) || !(v < 65536.0f)) return false;
        if (*stop != '"' && std::strncmp(stop, "px\"", 3) != 0) return false;
        out = static_cast<int>(v);
        return true;
    };
    return attribute("width", width) && attribute("height", height);
}
}  // namespace

std::shared_ptr<Sprite> Sprite::Load(const std::string& contentPath) {
    InitImage();
    if (EndsWith(contentPath, ".svg")) {
        std::string text;
        try {
            text = Content::ReadText(contentPath);
        } catch (const ContentError& e) {
            throw ContentError(contentPath + ": cannot load sprite: " + e.what());
        }
        int w = 0, h = 0;
        // An SVG whose size cannot be read here falls through to IMG_Load. It then keeps a surface
        // and no text, so it is scaled like a PNG instead of being rasterised again.
        if (SvgSize(text, w, h))
            return std::shared_ptr<Sprite>(new Sprite(std::move(text), w, h, contentPath, kPixelsPerUnit));
    }
    std::string full = Content::FullPath(contentPath);
    SDL_Surface* loaded = IMG_Load(full.c_str());
    if (!loaded) throw ContentError(contentPath + ": cannot load sprite: " + IMG_GetError());
    SDL_Surface* surface = Normalised(loaded);
    if (!surface) throw ContentError(contentPath + ": cannot convert sprite: " + SDL_GetError());
    if (surface->w <= 0 || surface->h <= 0) {
        SDL_FreeSurface(surface);
        throw ContentError(contentPath + ": sprite has no pixels");
    }
    return FromSurface(surface, contentPath);
}

std::shared_ptr<Sprite> Sprite::FromSurface(SDL_Surface* surface, std::string name, float ppu) {
    if (!surface) throw ContentError(name + ": no image");
    // Also refuses NaN. Ownership has already passed to this function, so the surface is freed
    // before throwing.
    if (!(ppu > 0)) {
        SDL_FreeSurface(surface);
        throw ContentError(name + ": pixels per unit must be positive");
    }
    return std::shared_ptr<Sprite>(new Sprite(surface, std::move(name), ppu));
}

Sprite::Sprite(SDL_Surface* surface, std::string name, float ppu)
    : surface_(surface), width_(surface->w), height_(surface->h), name_(std::move(name)), pixelsPerUnit_(ppu) {
    std::lock_guard lock(RegistryMutex());
    Registry().insert(this);
}

Sprite::Sprite(std::string svg, int width, int height, std::string name, float ppu)
    : svg_(std::move(svg)), width_(width), height_(height), name_(std::move(name)), pixelsPerUnit_(ppu) {
    std::lock_guard lock(RegistryMutex());
    Registry().insert(this);
}

Sprite::~Sprite() {
    {
        // Leaves the registry before anything is freed, so a ReleaseTextures or ResidentBytes call
        // on another thread cannot reach a sprite that is half destroyed.
        std::lock_guard lock(RegistryMutex());
        Registry().erase(this);
    }
    for (auto& [r, t] : textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    if (surface_) SDL_FreeSurface(surface_);
}

SDL_Surface* Sprite::Rasterise(int width, int height) const {
    SDL_RWops* rw = SDL_RWFromConstMem(svg_.data(), static_cast<int>(svg_.size()));
    if (!rw) return nullptr;
    // At its own size exactly as an SVG file always loaded; otherwise drawn afresh at that size.
    SDL_Surface* loaded =
        width == width_ && height == height_ ? IMG_LoadSVG_RW(rw) : IMG_LoadSizedSVG_RW(rw, width, height);
    // The SVG loaders leave the stream open, so it is closed here whether or not they succeeded.
    SDL_RWclose(rw);
    return Normalised(loaded);
}

bool Sprite::rasterised() const {
    std::lock_guard lock(mutex_);
    return surface_ != nullptr || !textures_.empty();
}

SDL_Surface* Sprite::surface() const {
    std::lock_guard lock(mutex_);
    // A failure leaves surface_ null, so the next call tries again, unlike a failed texture.
    if (!surface_ && !svg_.empty()) surface_ = Rasterise(width_, height_);
    return surface_;
}

SDL_Texture* Sprite::Texture(SDL_Renderer* renderer, float scale) const {
    std::lock_guard lock(mutex_);
    // Zero, negative, NaN and infinite scales all count as 1.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    auto it = textures_.find(renderer);
    if (it != textures_.end()) {
        // A failed upload is remembered too (nullptr), so it is not retried every frame.
        if (!it->second.texture || svg_.empty() || scale <= it->second.scale * 1.25f) return it->second.texture;
        SDL_DestroyTexture(it->second.texture);
        textures_.erase(it);
    }
    SDL_Surface* source = surface_;
    bool temporary = false;
    // An SVG's kept surface is reused when the scale is within 0.01 of 1. Otherwise a 100 x 50
    // image at scale 0.5 is rasterised at 50 x 25, with at least one pixel each way. Images
    // without SVG text upload their surface at any scale.
    if (!svg_.empty() && (!surface_ || std::fabs(scale - 1.0f) > 0.01f)) {
        const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width_) * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height_) * scale)));
        source = Rasterise(w, h);
        temporary = true;
    }
    Tex tex;
    tex.scale = scale;
    if (source) {
        tex.texture = SDL_CreateTextureFromSurface(renderer, source);
        tex.width = source->w;
        tex.height = source->h;
        if (tex.texture) {
            SDL_SetTextureBlendMode(tex.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(tex.texture, SDL_ScaleModeLinear);
        }
        // Frees only a surface made for this upload; surface_ stays with the sprite.
        if (temporary) SDL_FreeSurface(source);
    }
    textures_[renderer] = tex;
    return tex.texture;
}

void Sprite::ReleaseTextures(SDL_Renderer* renderer) {
    std::lock_guard lock(RegistryMutex());
    for (const Sprite* s : Registry()) {
        std::lock_guard own(s->mutex_);
        auto it = s->textures_.find(renderer);
        if (it == s->textures_.end()) continue;
        if (it->second.texture) SDL_DestroyTexture(it->second.texture);
        // The entry goes along with the texture: a later renderer could be allocated at the same
        // address and would otherwise be handed a destroyed texture.
        s->textures_.erase(it);
    }
}

size_t Sprite::Bytes() const {
    std::lock_guard lock(mutex_);
    size_t n = surface_ ? static_cast<size_t>(surface_->w) * static_cast<size_t>(surface_->h) * 4 : 0;
    for (const auto& [r, t] : textures_)
        if (t.texture) n += static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4;
    return n;
}

size_t Sprite::ResidentBytes() {
    std::lock_guard lock(RegistryMutex());
    size_t n = 0;
    // Bytes takes each sprite's own lock, so it must not be called with that lock already held:
    // the mutex is not recursive.
    for (const Sprite* s : Registry()) n += s->Bytes();
    return n;
}

}  // namespace gw
