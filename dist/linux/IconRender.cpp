// Renders the game's SVG icon to a square PNG for the icon theme's fixed sizes, with the same SVG
// reader the game draws its sprites with. Used by the build only.
//   gemwake_icon_render IN.svg SIZE OUT.png
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IN.svg SIZE OUT.png\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size <= 0 || size > 4096) {
        std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[2]);
        return 2;
    }
    SDL_RWops* in = SDL_RWFromFile(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], SDL_GetError());
        return 1;
    }
    SDL_Surface* icon = IMG_LoadSizedSVG_RW(in, size, size);
    SDL_RWclose(in);
    if (!icon) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], IMG_GetError());
        return 1;
    }
    const int saved = IMG_SavePNG(icon, argv[3]);
    SDL_FreeSurface(icon);
    if (saved != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[3], IMG_GetError());
        return 1;
    }
    return 0;
}
