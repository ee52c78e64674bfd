#pragma once
// Draws the scene: into a resizable window (the 1080 x 1920 logical screen letterboxed into it), or,
// headless, into an offscreen surface, and then only when a screenshot is asked for.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/EngineSystem.h"
#include "engine/math/Math.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

namespace gw {

class RendererComponent;
class Camera;
struct Letterbox;
struct PixelImage;

// Something drawn over the world in screen space (the UI), last in every frame that is drawn.
class RenderOverlay {
public:
    virtual void DrawOverlay(SDL_Renderer* target, const Letterbox& box) = 0;

protected:
    ~RenderOverlay() = default;
};

// Where the logical screen lands in a target of some pixel size: px = offsetX + x * scale,
// py = offsetY + (1920 - y) * scale.
struct Letterbox {
    float scale = 1;
    int offsetX = 0;
    int offsetY = 0;
    int width = 0;  // the logical screen's extent in target pixels
    int height = 0;
    static Letterbox Fit(int targetWidth, int targetHeight);
    vec2 ToLogical(float targetX, float targetY) const;
    vec2 ToTarget(vec2 logical) const;
};

class Renderer : public EngineSystem {
public:
    // `settings`: the "render" section of content/settings.json ({"offscreenWidth",
    // "offscreenHeight"}); a size that is not positive is an EngineError. A `fullscreen` window
    // covers the desktop from the start.
    explicit Renderer(bool headless, const nlohmann::json& settings = nlohmann::json::object(),
                      bool fullscreen = false);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void Render() override;
    // Draws the current frame and writes it as a PNG; false with a message on failure.
    bool Screenshot(const std::string& file, std::string& error);
    // Draws the current frame into `out` (the offscreen surface headless, else the window's
    // drawable); false with a message on failure.
    bool Capture(PixelImage& out, std::string& error);
    bool headless() const { return headless_; }

    // Which SDL renderer a window draws with. Without a GPU (no DRM render node) the accelerated
    // one is a software rasteriser too (Mesa's llvmpipe): about 100 ms to start, a thread per core
    // and some 90 MB more, for three times the CPU our sprites cost in SDL's own software renderer.
    // So there the software renderer is taken; a driver named in SDL_RENDER_DRIVER is left to SDL.
    enum class WindowDriver { Accelerated, Software };
    static WindowDriver ChooseWindowDriver(bool hasRenderNode, bool driverNamed);
    static bool HasRenderNode();  // a /dev/dri/renderD* device (Linux; true elsewhere)
    // Seconds between the display's refreshes (1/60 when it does not say).
    double refreshSeconds() const;

    SDL_Window* window() { return window_; }
    SDL_Renderer* sdlRenderer() { return renderer_; }
    // The window's size in window coordinates (what mouse events use); false without a window.
    bool WindowSize(int& width, int& height) const;
    // A window pixel (origin top-left) to logical screen px (origin bottom-left), through the letterbox.
    vec2 WindowToLogical(int windowX, int windowY) const;
    // The letterbox of the current target (the window's drawable, or the offscreen surface).
    Letterbox letterbox() const;

    // Offscreen size in pixels (headless; default 540 x 960, settings "render": {"offscreenWidth",
    // "offscreenHeight"}). Recreates the surface.
    void SetOffscreenSize(int width, int height);
    int offscreenWidth() const { return offscreenWidth_; }
    int offscreenHeight() const { return offscreenHeight_; }

    // Draws one frame now, whatever the mode (benchmarks, screenshots).
    void DrawFrame();
    // Enabled renderers in draw order: sorting order, then further from the camera first, then
    // creation order. Only those the camera sees when `culled`.
    std::vector<RendererComponent*> DrawList(const Camera* camera, bool culled) const;
    // Quads sent to the GPU in the last drawn frame.
    size_t quadsDrawnLastFrame() const { return quadsDrawn_; }

    // Drawn over the world in every frame (the UI); nullptr for none. Not owned.
    void SetOverlay(RenderOverlay* overlay) { overlay_ = overlay; }
    // Runs before each frame is drawn (the engine gives moving bodies their drawn poses).
    void SetBeforeDraw(std::function<void()> fn) { beforeDraw_ = std::move(fn); }

    // Component registry (RendererComponent's OnEnable / OnDisable).
    void Register(RendererComponent* r);
    void Unregister(RendererComponent* r);

private:
    void CreateOffscreen();
    void DestroyTarget();
    bool ensureTarget(std::string& error);
    void DrawWorld();

    bool headless_;
    bool videoInit_ = false;
    bool imgInit_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* offscreen_ = nullptr;
    int offscreenWidth_ = 540;
    int offscreenHeight_ = 960;
    std::vector<RendererComponent*> components_;
    RenderOverlay* overlay_ = nullptr;
    std::function<void()> beforeDraw_;
    size_t quadsDrawn_ = 0;
};

}  // namespace gw
