/*
 * Bounds-checked reads, clipped copies and PNG output for a picture held as one vector of 32-bit
 * pixels. A pixel's index is y * width + x throughout, so width, height and the vector must change
 * together.
 */
#include "engine/render/PixelImage.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>

namespace gw {

// Members initialise in the order they are declared, so width and height are already clamped when
// the vector is sized from them.
PixelImage::PixelImage(int w, int h, uint32_t argb)
    : width(std::max(0, w)),
      height(std::max(0, h)),
      pixels(static_cast<size_t>(width) * static_cast<size_t>(height), argb) {}

uint32_t PixelImage::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

void PixelImage::Blit(const PixelImage& src, int x, int y) {
    // Columns of this picture that `src` covers: a source 10 wide at x = -3 gives x0 = 0 and x1 =
    // 7, and copying starts at source column 3.
    const int x0 = std::max(0, x), x1 = std::min(width, x + src.width);
    if (x0 >= x1) return;
    for (int row = std::max(0, y); row < std::min(height, y + src.height); ++row) {
        const uint32_t* from =
            &src.pixels[static_cast<size_t>(row - y) * static_cast<size_t>(src.width) + static_cast<size_t>(x0 - x)];
        std::copy(from, from + (x1 - x0),
                  &pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x0)]);
    }
}

bool PixelImage::WritePng(const std::string& file, std::string& error) const {
    if (file.empty()) {
        error = "no file name given";
        return false;
    }
    if (width <= 0 || height <= 0) {
        error = file + ": the picture is empty";
        return false;
    }
    // SDL only reads the pixels: the surface borrows them.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.data()), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!s) {
        error = file + ": cannot write PNG: " + SDL_GetError();
        return false;
    }
    std::string temp = file + ".part";
    int rc = IMG_SavePNG(s, temp.c_str());
    // Freed before the result is looked at, so success and failure both release it; the pixels
    // still belong to this object.
    SDL_FreeSurface(s);
    if (rc != 0) {
        error = file + ": cannot write PNG: " + IMG_GetError();
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        error = file + ": cannot write PNG";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace gw
