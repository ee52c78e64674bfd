#include "engine/app/Screen.h"

#include <SDL.h>

namespace gw {

namespace {
int g_width = 0, g_height = 0;  // as fixed by SetWindowSize

// The game opens one window; if the renderer has not told us its size, find it through SDL.
SDL_Window* CurrentWindow() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    if (SDL_Window* w = SDL_GL_GetCurrentWindow()) return w;
    if (SDL_Window* w = SDL_GetKeyboardFocus()) return w;
    return SDL_GetWindowFromID(1);
}

// The fixed figure first; else ask SDL.
bool WindowSize(int& w, int& h) {
    if (g_width > 0 && g_height > 0) {
        w = g_width;
        h = g_height;
        return true;
    }
    if (SDL_Window* win = CurrentWindow()) {
        SDL_GetWindowSize(win, &w, &h);
        return w > 0 && h > 0;
    }
    return false;
}
}  // namespace

void Screen::SetWindowSize(int w, int h) {
    g_width = w > 0 ? w : 0;
    g_height = h > 0 ? h : 0;
}

bool Screen::hasWindow() {
    int w, h;
    return WindowSize(w, h);
}

int Screen::pixelWidth() {
    int w, h;
    return WindowSize(w, h) ? w : kLogicalWidth;
}

int Screen::pixelHeight() {
    int w, h;
    return WindowSize(w, h) ? h : kLogicalHeight;
}

}  // namespace gw
