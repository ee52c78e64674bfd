// Proves the browser build of the libraries links and works: every library the game uses is
// exercised once, the results go to stdout as "smoke: ..." lines and end with "smoke: ok" or
// "smoke: FAILED". In node there is no canvas and no audio context, so the window and the sound
// are skipped there and said to be.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <box2d/box2d.h>
#include <emscripten.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    fmt::print("smoke: {} {}\n", ok ? "pass" : "FAIL", what);
    if (!ok) ++failures;
}

bool InBrowser() {
    return EM_ASM_INT({ return typeof document != = 'undefined' ? 1 : 0; }) != 0;
}

// A falling box on a ground: the same numbers natively and in the browser.
void Physics() {
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    b2PolygonShape groundBox;
    groundBox.SetAsBox(50.0f, 1.0f);
    ground->CreateFixture(&groundBox, 0.0f);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0.0f, 4.0f);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);
    for (int i = 0; i < 120; ++i) world.Step(1.0f / 60.0f, 8, 3);
    float y = body->GetPosition().y;
    Check(std::fabs(y - 1.5f) < 0.05f, fmt::format("box2d: the box came to rest at y={:.3f}", y));
}

// Exceptions must pass through library code and be caught (the game reports content errors so).
void Exceptions() {
    bool caught = false;
    try {
        (void)fmt::format(fmt::runtime("{:d}"), "not a number");
    } catch (const fmt::format_error&) {
        caught = true;
    }
    Check(caught, "fmt: a format error thrown in the library is caught");
}

SDL_Surface* Sprite() {
    SDL_Surface* s = IMG_Load("/content/sprites/gems/gem.svg");
    Check(s && s->w == 50 && s->h == 50,
          s ? fmt::format("image: SVG sprite {}x{}", s->w, s->h) : fmt::format("image: SVG: {}", IMG_GetError()));
    if (!s) return nullptr;
    // PNG out and back in, through MEMFS: libpng and zlib both at work.
    bool png = IMG_SavePNG(s, "/tmp/gem.png") == 0;
    SDL_Surface* back = png ? IMG_Load("/tmp/gem.png") : nullptr;
    Check(back && back->w == s->w && back->h == s->h,
          back ? "image: PNG written and read back" : fmt::format("image: PNG: {}", IMG_GetError()));
    if (back) SDL_FreeSurface(back);
    return s;
}

SDL_Surface* Text() {
    if (TTF_Init() != 0) {
        Check(false, fmt::format("ttf: {}", TTF_GetError()));
        return nullptr;
    }
    TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 48);
    Check(font != nullptr, font ? "ttf: preloaded bold font opened" : fmt::format("ttf: {}", TTF_GetError()));
    if (!font) return nullptr;
    SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(font, "LEVEL 20", SDL_Color{255, 255, 255, 255}, 300);
    Check(s && s->w > 100 && s->h > 30,
          s ? fmt::format("ttf: text rendered {}x{}", s->w, s->h) : fmt::format("ttf: {}", TTF_GetError()));
    TTF_CloseFont(font);
    return s;
}

// A short beep as an in-memory WAV, the way the game hands its synthesised sounds to the mixer.
std::vector<uint8_t> Beep() {
    const int rate = 44100, n = rate / 10;
    std::vector<uint8_t> w(44 + n * 2);
    auto u32 = [&](size_t at, uint32_t v) { std::memcpy(&w[at], &v, 4); };
    auto u16 = [&](size_t at, uint16_t v) { std::memcpy(&w[at], &v, 2); };
    std::memcpy(&w[0], "RIFF", 4);
    u32(4, static_cast<uint32_t>(w.size() - 8));
    std::memcpy(&w[8], "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, rate);
    u32(28, rate * 2);
    u16(32, 2);
    u16(34, 16);
    std::memcpy(&w[36], "data", 4);
    u32(40, static_cast<uint32_t>(n * 2));
    for (int i = 0; i < n; ++i) {
        auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 880 * i / rate));
        u16(44 + static_cast<size_t>(i) * 2, static_cast<uint16_t>(v));
    }
    return w;
}

void Sound(bool browser) {
    if (!browser) {
        fmt::print("smoke: skip audio (no audio context in node)\n");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        // Headless browsers may have no output; the game runs silent then, so this is no failure.
        fmt::print("smoke: skip audio (no device: {})\n", Mix_GetError());
        return;
    }
    std::vector<uint8_t> wav = Beep();
    Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    Check(c != nullptr, c ? "mixer: WAV from memory loaded" : fmt::format("mixer: {}", Mix_GetError()));
    if (c) Check(Mix_PlayChannel(-1, c, 0) >= 0, "mixer: playing");
}

struct Frame {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* sprite = nullptr;
    SDL_Texture* text = nullptr;
    int frames = 0;
};
Frame frame;

void Draw() {
    SDL_Renderer* r = frame.renderer;
    SDL_SetRenderDrawColor(r, 12, 40, 70, 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawColor(r, 240, 170, 40, 255);
    SDL_Rect rect{60, 160, 240, 120};
    SDL_RenderFillRect(r, &rect);
    SDL_Rect gem{155, 320, 50, 50};
    if (frame.sprite) SDL_RenderCopy(r, frame.sprite, nullptr, &gem);
    if (frame.text) {
        int w = 0, h = 0;
        SDL_QueryTexture(frame.text, nullptr, nullptr, &w, &h);
        SDL_Rect at{(360 - w) / 2, 60, w, h};
        SDL_RenderCopy(r, frame.text, nullptr, &at);
    }
    SDL_RenderPresent(r);
    if (++frame.frames == 30) {
        fmt::print("smoke: pass 30 frames from the browser's main loop\n");
        fmt::print("smoke: {}\n", failures ? "FAILED" : "ok");
        emscripten_cancel_main_loop();
    }
}

}  // namespace

int main() {
    bool browser = InBrowser();
    fmt::print("smoke: running in {}\n", browser ? "a browser" : "node");
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) Check(false, fmt::format("sdl: {}", SDL_GetError()));
    Physics();
    Exceptions();
    SDL_Surface* sprite = Sprite();
    SDL_Surface* text = Text();
    Sound(browser);

    if (!browser) {
        fmt::print("smoke: skip window (no canvas in node)\n");
        fmt::print("smoke: {}\n", failures ? "FAILED" : "ok");
        return failures ? 1 : 0;
    }
    bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    Check(video, video ? "sdl: video" : fmt::format("sdl: video: {}", SDL_GetError()));
    if (video) frame.window = SDL_CreateWindow("smoke", 0, 0, 360, 640, SDL_WINDOW_SHOWN);
    if (frame.window) frame.renderer = SDL_CreateRenderer(frame.window, -1, SDL_RENDERER_ACCELERATED);
    if (!frame.renderer && frame.window) frame.renderer = SDL_CreateRenderer(frame.window, -1, 0);
    SDL_RendererInfo info{};
    if (frame.renderer) SDL_GetRendererInfo(frame.renderer, &info);
    Check(frame.renderer != nullptr, frame.renderer ? fmt::format("sdl: renderer {}", info.name)
                                                    : fmt::format("sdl: renderer: {}", SDL_GetError()));
    if (!frame.renderer) {
        fmt::print("smoke: FAILED\n");
        return 1;
    }
    if (sprite) frame.sprite = SDL_CreateTextureFromSurface(frame.renderer, sprite);
    if (text) frame.text = SDL_CreateTextureFromSurface(frame.renderer, text);
    // The browser calls Draw once per frame; main returns and the page lives on.
    emscripten_set_main_loop(Draw, 0, 0);
    return 0;
}
