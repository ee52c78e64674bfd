/*
 * Draws the registered components, sorted, into a letterboxed area of a window or an offscreen
 * surface. A frame collects the enabled components, lets each draw into a DrawTarget batch,
 * flushes that batch and then puts the overlay on top. Render presents the result in the window,
 * while Capture runs the same drawing and reads the pixels back. Headless, the target is made when
 * first needed, so drawing has to go through ensureTarget. Textures belong to an SDL renderer, so
 * sprites release theirs before a renderer is destroyed.
 */
#include "engine/render/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawTarget.h"
#include "engine/render/PixelImage.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/core/EngineError.h"
#include "engine/scene/GameObject.h"

namespace gw {

// ---- Letterbox -----------------------------------------------------------------------------

Letterbox Letterbox::Fit(int w, int h) {
    Letterbox b;
    // An empty target keeps the default scale of 1, so ToLogical still has a divisor that is not
    // zero.
    if (w <= 0 || h <= 0) return b;
    // The tighter axis decides. A 540 x 1200 target gives min(0.5, 0.625) = 0.5, a 540 x 960
    // picture and bars of 120 pixels above and below.
    b.scale = std::min(static_cast<float>(w) / kLogicalWidth, static_cast<float>(h) / kLogicalHeight);
    b.width = static_cast<int>(std::lround(kLogicalWidth * b.scale));
    b.height = static_cast<int>(std::lround(kLogicalHeight * b.scale));
    b.offsetX = (w - b.width) / 2;
    b.offsetY = (h - b.height) / 2;
    return b;
}

// Undoes ToTarget, flipping y. In the 540 x 1200 case, target (270, 120) becomes logical (540,
// 1920), the middle of the top edge. Nothing is clamped, so points in the bars land outside the
// logical screen.
vec2 Letterbox::ToLogical(float x, float y) const {
    return {(x - static_cast<float>(offsetX)) / scale, kLogicalHeight - (y - static_cast<float>(offsetY)) / scale};
}

vec2 Letterbox::ToTarget(vec2 p) const {
    return {static_cast<float>(offsetX) + p.x * scale, static_cast<float>(offsetY) + (kLogicalHeight - p.y) * scale};
}

// ---- Renderer ------------------------------------------------------------------------------

Renderer::Renderer(bool headless, const nlohmann::json& settings, bool fullscreen) : headless_(headless) {
    if (settings.is_object()) {
        offscreenWidth_ = settings.value("offscreenWidth", offscreenWidth_);
        offscreenHeight_ = settings.value("offscreenHeight", offscreenHeight_);
        if (offscreenWidth_ <= 0 || offscreenHeight_ <= 0)
            throw EngineError("settings.json: render: offscreen size must be positive");
    }
    imgInit_ = (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0;
    if (headless_) return;  // the offscreen target is made on the first screenshot

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw EngineError(std::string("cannot start the video system: ") + SDL_GetError());
    videoInit_ = true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    window_ = SDL_CreateWindow(
        "Gemwake", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_) {
        // Copied before the cleanup, since later SDL calls can replace the error text. The
        // destructor does not run when a constructor throws, so the video system is shut down by
        // hand.
        std::string err = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInit_ = false;
        throw EngineError("cannot open a window: " + err);
    }
    // A variable that is set but empty counts as no driver named.
    const char* named = std::getenv("SDL_RENDER_DRIVER");
    if (ChooseWindowDriver(HasRenderNode(), named && *named) == WindowDriver::Software) {
        // The window's pixels through the X server's shared memory, not a GL texture (the
        // environment variable of the same name still has the last word).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        Log::Info("no GPU: drawing with SDL's software renderer");
    } else {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) {
            Log::Warning("no accelerated renderer ({}), drawing in software", SDL_GetError());
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
    }
    if (!renderer_) {
        std::string err = SDL_GetError();
        DestroyTarget();
        throw EngineError("cannot create a renderer: " + err);
    }
}

Renderer::WindowDriver Renderer::ChooseWindowDriver(bool hasRenderNode, bool driverNamed) {
    return hasRenderNode || driverNamed ? WindowDriver::Accelerated : WindowDriver::Software;
}

bool Renderer::HasRenderNode() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    std::error_code ec;
    // With `ec`, a directory that cannot be opened gives an empty range instead of an exception,
    // and the answer is then false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().starts_with("renderD")) return true;
    return false;
#else
    return true;
#endif
}

double Renderer::refreshSeconds() const {
    SDL_DisplayMode mode{};
    if (window_) {
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            return 1.0 / mode.refresh_rate;
    }
    return 1.0 / 60.0;
}

Renderer::~Renderer() {
    // A component can outlive the renderer. With the back pointer left set, registering it
    // elsewhere later would call Unregister on a destroyed object.
    for (RendererComponent* r : components_) r->registeredWith_ = nullptr;
    components_.clear();
    DestroyTarget();
    if (imgInit_) IMG_Quit();
}

// Tears down in dependency order: textures, their renderer, the surface or window it draws to,
// then the video system. Each handle is tested and reset, so this also works on a half-built
// renderer and does nothing the second time.
void Renderer::DestroyTarget() {
    if (renderer_) {
        Sprite::ReleaseTextures(renderer_);
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (offscreen_) {
        SDL_FreeSurface(offscreen_);
        offscreen_ = nullptr;
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (videoInit_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoInit_ = false;
    }
}

// The old renderer draws into the old surface, so it goes first. If the surface cannot be made,
// renderer_ stays null, which ensureTarget reports.
void Renderer::CreateOffscreen() {
    if (renderer_) {
        Sprite::ReleaseTextures(renderer_);
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (offscreen_) SDL_FreeSurface(offscreen_);
    offscreen_ = SDL_CreateRGBSurfaceWithFormat(0, offscreenWidth_, offscreenHeight_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!offscreen_) return;
    renderer_ = SDL_CreateSoftwareRenderer(offscreen_);
}

bool Renderer::ensureTarget(std::string& error) {
    // A failed creation leaves renderer_ null, so the next headless draw tries again.
    if (headless_ && !renderer_) CreateOffscreen();
    if (!renderer_) {
        error = std::string("no drawing target: ") + SDL_GetError();
        return false;
    }
    return true;
}

void Renderer::SetOffscreenSize(int width, int height) {
    if (width <= 0 || height <= 0) throw EngineError("offscreen size must be positive");
    offscreenWidth_ = width;
    offscreenHeight_ = height;
    // Before the first draw there is nothing to replace; ensureTarget will pick up the new size
    // when it makes the surface.
    if (headless_ && renderer_) CreateOffscreen();
}

Letterbox Renderer::letterbox() const {
    // Headless, the configured size answers even before the surface exists.
    int w = offscreenWidth_, h = offscreenHeight_;
    if (!headless_ && renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return Letterbox::Fit(w, h);
}

bool Renderer::WindowSize(int& width, int& height) const {
    if (!window_) return false;
    SDL_GetWindowSize(window_, &width, &height);
    return true;
}

vec2 Renderer::WindowToLogical(int windowX, int windowY) const {
    float x = static_cast<float>(windowX), y = static_cast<float>(windowY);
    if (window_ && renderer_) {
        // Window coordinates and drawable pixels differ on high-density displays.
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &dw, &dh);
        if (ww > 0 && wh > 0) {
            // A window 540 wide with a drawable of 1080 pixels doubles x, so 100 becomes 200, the
            // unit the letterbox is measured in.
            x *= static_cast<float>(dw) / static_cast<float>(ww);
            y *= static_cast<float>(dh) / static_cast<float>(wh);
        }
    }
    return letterbox().ToLogical(x, y);
}

// A component is in one renderer's list at most, and registryIndex_ is its slot there. Whatever
// moves an entry must update that index, because Unregister finds the component by it without
// searching.
void Renderer::Register(RendererComponent* r) {
    if (r->registeredWith_ == this) return;
    if (r->registeredWith_) r->registeredWith_->Unregister(r);
    r->registeredWith_ = this;
    r->registryIndex_ = components_.size();
    components_.push_back(r);
}

void Renderer::Unregister(RendererComponent* r) {
    if (r->registeredWith_ != this) return;
    size_t i = r->registryIndex_;
    if (i < components_.size() && components_[i] == r) {
        // The last entry fills the gap: removing A from [A, B, C] leaves [C, B]. This disturbs the
        // list's order, which is harmless because Collect sorts each time. If `r` is itself last,
        // it is copied onto itself and popped.
        components_[i] = components_.back();
        components_[i]->registryIndex_ = i;
        components_.pop_back();
    }
    r->registeredWith_ = nullptr;
}

namespace {
struct DrawItem {
    int order;
    float depth;
    uint64_t serial;
    RendererComponent* r;
};

// Sorting order, then further from the camera first, then creation order.
void SortItems(std::vector<DrawItem>& items) {
    // std::sort is not stable and Unregister shuffles the list, so the serial settles ties that
    // could otherwise change from frame to frame.
    std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.order != b.order) return a.order < b.order;
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.serial < b.serial;
    });
}

std::vector<DrawItem> Collect(const std::vector<RendererComponent*>& all, const Camera* camera) {
    std::vector<DrawItem> items;
    items.reserve(all.size());
    // Without a camera, depth is simply world z, as seen from the origin along +z.
    vec3 camPos(0), fwd(0, 0, 1);
    if (camera) {
        camPos = camera->transform().position();
        fwd = camera->transform().forward();
    }
    for (RendererComponent* r : all) {
        if (!r->isActiveAndEnabled()) continue;
        // Distance along the view direction, not straight-line distance. With the camera at z =
        // -10 facing +z, items at z = 0 and z = 5 get depths 10 and 15, and at equal sorting order
        // the second is drawn first.
        float depth = glm::dot(r->transform().position() - camPos, fwd);
        items.push_back({r->sortingOrder, depth, r->creationSerial(), r});
    }
    SortItems(items);
    return items;
}
}  // namespace

std::vector<RendererComponent*> Renderer::DrawList(const Camera* camera, bool culled) const {
    std::vector<RendererComponent*> out;
    std::array<Plane, 6> planes;
    if (culled && camera) camera->CalculateFrustumPlanes(planes);
    for (const DrawItem& it : Collect(components_, camera)) {
        // Culling without a camera gives an empty list. The camera test has to come first, as
        // `planes` is filled only when there is one.
        if (culled && (!camera || !Camera::TestPlanesAABB(planes, it.r->bounds()))) continue;
        out.push_back(it.r);
    }
    return out;
}

void Renderer::DrawWorld() {
    // Runs before anything is collected, so positions it changes count in this frame's sorting and
    // drawing.
    if (beforeDraw_) beforeDraw_();
    Letterbox box = letterbox();
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Clears the whole target to black, bars included; the background colour then covers just the
    // letterboxed view.
    SDL_RenderClear(renderer_);
    quadsDrawn_ = 0;
    Camera* camera = Camera::main();
    if (camera) {
        const Color& bg = camera->backgroundColor;
        // Clamps, then rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, and values above
        // 1 stay at 255 instead of overflowing the byte.
        auto byte = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
        SDL_SetRenderDrawColor(renderer_, byte(bg.r), byte(bg.g), byte(bg.b), 255);
        SDL_Rect view{box.offsetX, box.offsetY, box.width, box.height};
        SDL_RenderFillRect(renderer_, &view);
        DrawTarget target(renderer_, *camera, box);
        // Nothing outside the letterboxed screen: the bars stay black.
        SDL_RenderSetClipRect(renderer_, &view);
        for (const DrawItem& it : Collect(components_, camera)) {
            // An exception from one component is logged and the remaining ones are still drawn.
            try {
                it.r->Draw(target);
            } catch (const std::exception& e) {
                Log::Error("{}: draw: {}", it.r->DebugName(), e.what());
            }
        }
        // Quads still waiting in the batch must be sent while the clip rectangle is set, or they
        // could spill into the bars.
        target.Flush();
        SDL_RenderSetClipRect(renderer_, nullptr);
        quadsDrawn_ = target.quads;
    }
    // Drawn even when there is no camera, then over plain black, and with no clip rectangle set.
    if (overlay_) overlay_->DrawOverlay(renderer_, box);
}

void Renderer::DrawFrame() {
    std::string error;
    if (!ensureTarget(error)) return;
    DrawWorld();
    SDL_RenderFlush(renderer_);
}

void Renderer::Render() {
    if (headless_) return;  // headless frames are drawn only for screenshots
    DrawFrame();
    SDL_RenderPresent(renderer_);
}

bool Renderer::Screenshot(const std::string& file, std::string& error) {
    if (file.empty()) {
        error = "no file name given";
        return false;
    }
    PixelImage shot;
    // A failed capture stops here, so no file is touched and `error` holds the capture's message.
    return Capture(shot, error) && shot.WritePng(file, error);
}

bool Renderer::Capture(PixelImage& out, std::string& error) {
    if (!ensureTarget(error)) return false;
    DrawWorld();
    // SDL queues drawing commands; the queue has to run before the pixels read below are those of
    // this frame.
    SDL_RenderFlush(renderer_);
    if (headless_) {
        out = PixelImage(offscreen_->w, offscreen_->h);
        SDL_LockSurface(offscreen_);
        for (int y = 0; y < offscreen_->h; ++y) {
            const auto* row =
                static_cast<const uint8_t*>(offscreen_->pixels) + static_cast<ptrdiff_t>(y) * offscreen_->pitch;
            // Copied row by row because a surface's pitch may be larger than width * 4, while the
            // picture's rows are packed.
            std::memcpy(&out.pixels[static_cast<size_t>(y) * static_cast<size_t>(out.width)], row,
                        static_cast<size_t>(out.width) * 4);
        }
        SDL_UnlockSurface(offscreen_);
        return true;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    out = PixelImage(w, h);
    // Read before anything is presented, while the back buffer still holds the frame just drawn.
    if (w <= 0 || h <= 0 ||
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(), w * 4) != 0) {
        error = std::string("cannot read the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

}  // namespace gw
