#pragma once
// A picture in memory: 32-bit ARGB pixels, rows from the top. What the renderer captures of a
// frame, what tools compose (contact sheets) and write as PNG.
#include <cstdint>
#include <string>
#include <vector>

namespace gw {

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // width * height, 0xAARRGGBB

    PixelImage() = default;
    // A picture of the given size filled with one colour; a size below 0 counts as 0.
    PixelImage(int width, int height, uint32_t argb = 0xFF000000u);

    // The pixel at (x, y); 0 outside the picture.
    uint32_t At(int x, int y) const;
    // Copies `src` with its top-left corner at (x, y); whatever falls outside is left out.
    void Blit(const PixelImage& src, int x, int y);
    // Writes the picture as a PNG, through a temporary beside `file` renamed into place, so a
    // failed write never leaves half a picture; false with a message naming the file.
    bool WritePng(const std::string& file, std::string& error) const;
};

}  // namespace gw
