#include "engine/render/Sprite.h"

#include <SDL.h>
#include <SDL_image.h>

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

std::shared_ptr<Sprite> Sprite::Load(const std::string& contentPath) {
    static std::once_flag imgInit;
    std::call_once(imgInit, [] { IMG_Init(IMG_INIT_PNG); });
    std::string full = Content::FullPath(contentPath);
    SDL_Surface* loaded = IMG_Load(full.c_str());
    if (!loaded) throw ContentError(contentPath + ": cannot load sprite: " + IMG_GetError());
    // One pixel layout for every sprite: straight alpha, 8 bits a channel.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!surface) throw ContentError(contentPath + ": cannot convert sprite: " + SDL_GetError());
    if (surface->w <= 0 || surface->h <= 0) {
        SDL_FreeSurface(surface);
        throw ContentError(contentPath + ": sprite has no pixels");
    }
    return FromSurface(surface, contentPath);
}

std::shared_ptr<Sprite> Sprite::FromSurface(SDL_Surface* surface, std::string name, float ppu) {
    if (!surface) throw ContentError(name + ": no image");
    if (!(ppu > 0)) {
        SDL_FreeSurface(surface);
        throw ContentError(name + ": pixels per unit must be positive");
    }
    return std::shared_ptr<Sprite>(new Sprite(surface, std::move(name), ppu));
}

Sprite::Sprite(SDL_Surface* surface, std::string name, float ppu)
    : surface_(surface), name_(std::move(name)), pixelsPerUnit_(ppu) {
    std::lock_guard lock(RegistryMutex());
    Registry().insert(this);
}

Sprite::~Sprite() {
    {
        std::lock_guard lock(RegistryMutex());
        Registry().erase(this);
    }
    for (auto& [r, t] : textures_) SDL_DestroyTexture(t);
    SDL_FreeSurface(surface_);
}

int Sprite::pixelWidth() const { return surface_->w; }
int Sprite::pixelHeight() const { return surface_->h; }

SDL_Texture* Sprite::Texture(SDL_Renderer* renderer) const {
    if (auto it = textures_.find(renderer); it != textures_.end()) return it->second;
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface_);
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    // A failed upload is remembered too (nullptr), so it is not retried every frame.
    textures_[renderer] = t;
    return t;
}

void Sprite::ReleaseTextures(SDL_Renderer* renderer) {
    std::lock_guard lock(RegistryMutex());
    for (const Sprite* s : Registry()) {
        auto it = s->textures_.find(renderer);
        if (it == s->textures_.end()) continue;
        if (it->second) SDL_DestroyTexture(it->second);
        s->textures_.erase(it);
    }
}

}  // namespace gw
