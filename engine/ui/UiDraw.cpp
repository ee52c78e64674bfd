#include "engine/ui/UiDraw.h"

#include <SDL.h>
#include <SDL_ttf.h>
#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"

namespace gw {

namespace {

constexpr const char* kFallbackRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFallbackBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// ---- fonts ---------------------------------------------------------------------------------------

// The file fontconfig picks for a pattern ("DejaVu Sans:bold"), "" when it has none. A private
// configuration, let go once the file is known: the library's global one keeps allocations for the
// life of the process, and a font is matched only twice. The browser build has no fontconfig:
// its page preloads the two fonts at the Debian paths above.
std::string FontconfigMatch(const char* name) {
#ifdef __EMSCRIPTEN__
    (void)name;
    return {};
#else
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::string file;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name))) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* path = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                file = reinterpret_cast<const char*>(path);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return file;
#endif
}

// settings.json "ui": {"font": ..., "boldFont": ...}, else fontconfig's DejaVu Sans, else the
// Debian path.
std::string FontFile(bool bold, const Json& ui) {
    const char* key = bold ? "boldFont" : "font";
    if (ui.is_object() && ui.contains(key) && ui[key].is_string()) return ui[key].get<std::string>();
    std::string f = FontconfigMatch(bold ? "DejaVu Sans:bold" : "DejaVu Sans");
    if (!f.empty()) return f;
    return bold ? kFallbackBold : kFallbackRegular;
}

class Fonts {
public:
    // nullptr (logged once) when the font cannot be opened.
    TTF_Font* Get(bool bold, int px, const Json& ui) {
        if (!ttfInit_) {
            if (TTF_Init() != 0) {
                if (!failed_) Log::Error("text: SDL_ttf failed to start: {}", TTF_GetError());
                failed_ = true;
                return nullptr;
            }
            ttfInit_ = true;
        }
        auto key = std::make_pair(bold, px);
        if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
        // Sizes animated over many values would open a font each: start again past a bound.
        if (fonts_.size() >= 48) {
            for (auto& [k, f] : fonts_) TTF_CloseFont(f);
            fonts_.clear();
        }
        std::string& file = files_[bold ? 1 : 0];
        if (file.empty()) file = FontFile(bold, ui);
        TTF_Font* f = TTF_OpenFont(file.c_str(), px);
        if (!f) {
            if (!reported_[bold ? 1 : 0]) Log::Error("text: cannot open font {}: {}", file, TTF_GetError());
            reported_[bold ? 1 : 0] = true;
            return nullptr;
        }
        fonts_[key] = f;
        return f;
    }

private:
    bool ttfInit_ = false;
    bool failed_ = false;
    bool reported_[2] = {false, false};
    std::string files_[2];
    std::map<std::pair<bool, int>, TTF_Font*> fonts_;
};

// Kept for the life of the process: tearing down at exit would race other statics (SDL, sprites).
Fonts& TheFonts() {
    static Fonts* f = new Fonts;
    return *f;
}

// ---- text images -------------------------------------------------------------------------------
// One rendered image per Text, remade only when what it shows changes. The colour is applied as a
// tint when drawing, so changing it costs nothing. Images are Sprites, so their textures go when
// a renderer lets its textures go.

struct TextImage {
    uint32_t generation = 0;
    std::string text;
    int px = 0;
    bool bold = false;
    int wrapPx = 0;
    int align = 0;
    std::shared_ptr<Sprite> sprite;  // null for empty text or a failed render
    uint64_t lastDraw = 0;
};

struct TextCache {
    std::unordered_map<uint32_t, TextImage> entries;  // by handle index
    uint64_t draw = 0;
    size_t renders = 0;
};

TextCache& Cache() {
    static TextCache* c = new TextCache;
    return *c;
}

const TextImage& TextImageFor(const Text& t, int px, int wrapPx, const Json& ui) {
    TextCache& cache = Cache();
    TextImage& e = cache.entries[t.HandleIndex()];
    int h = static_cast<int>(t.alignment) % 3;
    bool same = e.generation == t.HandleGeneration() && e.text == t.text && e.px == px && e.bold == t.bold &&
                e.wrapPx == wrapPx && e.align == h;
    e.lastDraw = cache.draw;
    if (same) return e;
    e.generation = t.HandleGeneration();
    e.text = t.text;
    e.px = px;
    e.bold = t.bold;
    e.wrapPx = wrapPx;
    e.align = h;
    e.sprite.reset();
    if (t.text.empty()) return e;
    TTF_Font* font = TheFonts().Get(t.bold, px, ui);
    if (!font) return e;
    TTF_SetFontWrappedAlign(font, h == 0   ? TTF_WRAPPED_ALIGN_LEFT
                                  : h == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                           : TTF_WRAPPED_ALIGN_RIGHT);
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, t.text.c_str(), SDL_Color{255, 255, 255, 255},
                                                    static_cast<Uint32>(wrapPx));
    ++cache.renders;
    if (!s) {
        Log::Error("{}: text could not be drawn: {}", t.DebugName(), TTF_GetError());
        return e;
    }
    try {
        e.sprite = Sprite::FromSurface(s, t.DebugName());
    } catch (const std::exception& ex) {
        Log::Error("{}: {}", t.DebugName(), ex.what());
    }
    return e;
}

// Texts not drawn for a while (gone, or hidden) give their images back.
void TrimCache() {
    TextCache& cache = Cache();
    std::erase_if(cache.entries, [&](const auto& kv) { return cache.draw - kv.second.lastDraw > 120; });
}

// ---- drawing -------------------------------------------------------------------------------------

struct Target {
    SDL_Renderer* renderer;
    float scale;
    int offsetX, offsetY;
    const Json& settings;
    SDL_FRect ToPixels(const Rect& r) const {
        return {static_cast<float>(offsetX) + r.min.x * scale,
                static_cast<float>(offsetY) + (kScreenRect.size.y - r.max().y) * scale, r.size.x * scale,
                r.size.y * scale};
    }
};

SDL_Color ToSdl(const Color& c) {
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// A quad with per-vertex colour, so shared sprite textures keep their own colour state.
void DrawQuad(const Target& t, SDL_Texture* tex, const SDL_FRect& dst, float u0, float v0, float u1, float v1,
              const Color& color) {
    if (color.a <= 0.0f || dst.w <= 0 || dst.h <= 0) return;
    SDL_Color c = ToSdl(color);
    SDL_Vertex v[4] = {
        {{dst.x, dst.y}, c, {u0, v0}},
        {{dst.x + dst.w, dst.y}, c, {u1, v0}},
        {{dst.x + dst.w, dst.y + dst.h}, c, {u1, v1}},
        {{dst.x, dst.y + dst.h}, c, {u0, v1}},
    };
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(t.renderer, tex, v, 4, idx, 6);
}

void DrawImage(const Target& t, const Image& img, const Rect& rect) {
    Color tint = img.color;
    if (const Selectable* s = img.gameObject().GetComponent<Selectable>(); s && s->isActiveAndEnabled())
        tint = tint * s->CurrentTint();
    Rect r = rect;
    Sprite* sp = img.sprite.get();
    if (sp && img.preserveAspect && sp->pixelWidth() > 0 && sp->pixelHeight() > 0 && r.size.x > 0 && r.size.y > 0) {
        float aspect = static_cast<float>(sp->pixelWidth()) / static_cast<float>(sp->pixelHeight());
        vec2 size =
            r.size.x / r.size.y > aspect ? vec2(r.size.y * aspect, r.size.y) : vec2(r.size.x, r.size.x / aspect);
        r.min = r.center() - size * 0.5f;
        r.size = size;
    }
    float u1 = 1, v0 = 0;
    float fill = std::clamp(img.fillAmount, 0.0f, 1.0f);
    if (img.fillMethod == ImageFill::Horizontal) {
        r.size.x *= fill;
        u1 = fill;
    } else if (img.fillMethod == ImageFill::Vertical) {
        r.size.y *= fill;  // from the bottom: keep min.y, cut the top of the image
        v0 = 1 - fill;
    }
    SDL_Texture* tex = sp ? sp->Texture(t.renderer, t.scale) : nullptr;
    if (sp && !tex) return;  // the upload failed; the sprite says so once
    DrawQuad(t, tex, t.ToPixels(r), 0, v0, u1, 1, tint);
}

void DrawText(const Target& t, const Text& text, const Rect& rect) {
    if (text.text.empty() || text.color.a <= 0.0f || !(text.fontSize > 0.0f)) return;
    int px = static_cast<int>(std::lround(std::clamp(text.fontSize * t.scale, 1.0f, 1024.0f)));
    int wrapPx = text.wrap ? std::max(1, static_cast<int>(std::floor(rect.size.x * t.scale))) : 0;
    const TextImage& img = TextImageFor(text, px, wrapPx, t.settings);
    if (!img.sprite) return;
    SDL_Texture* tex = img.sprite->Texture(t.renderer);
    if (!tex) return;
    SDL_FRect box = t.ToPixels(rect);
    float w = static_cast<float>(img.sprite->pixelWidth()), h = static_cast<float>(img.sprite->pixelHeight());
    int a = static_cast<int>(text.alignment);
    int col = a % 3, row = std::clamp(a / 3, 0, 2);
    float x = col == 0 ? box.x : col == 1 ? box.x + (box.w - w) * 0.5f : box.x + box.w - w;
    float y = row == 0 ? box.y : row == 1 ? box.y + (box.h - h) * 0.5f : box.y + box.h - h;
    // Whole pixels keep glyphs sharp.
    DrawQuad(t, tex, {std::round(x), std::round(y), w, h}, 0, 0, 1, 1, text.color);
}

}  // namespace

void DrawUi(Scene& scene, SDL_Renderer* target, float scale, int offsetX, int offsetY, const Json& settings) {
    if (!target) return;
    Target t{target, scale, offsetX, offsetY, settings};
    SDL_BlendMode oldBlend;
    SDL_GetRenderDrawBlendMode(target, &oldBlend);
    SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_BLEND);
    ++Cache().draw;
    ForEachUiObject(scene, [&](GameObject& o, const Rect& r) {
        for (auto& c : o.components()) {
            if (!c->isActiveAndEnabled()) continue;
            if (auto* img = dynamic_cast<Image*>(c.get()))
                DrawImage(t, *img, r);
            else if (auto* txt = dynamic_cast<Text*>(c.get()))
                DrawText(t, *txt, r);
        }
    });
    TrimCache();
    SDL_SetRenderDrawBlendMode(target, oldBlend);
}

size_t UiTextRenders() { return Cache().renders; }

}  // namespace gw
