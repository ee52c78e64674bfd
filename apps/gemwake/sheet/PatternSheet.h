#pragma once
// `gemwake --pattern-sheet FILE.json --out sheet.png`: a contact sheet of a pattern for reviews
// and documentation. The pattern flies headless in the PatternSheet scene (the lab's pool and
// bullets, a stand-in for the player to aim at) and is drawn at fixed times, by default every
// half second for four seconds, each frame labelled with its time, the pattern's name and its
// bullets, in a grid of four columns.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/render/PixelImage.h"

namespace sheet {

struct SheetOptions {
    std::string pattern;  // a content path or a file
    std::string out;      // the PNG to write
    uint64_t seed = 1;
    double every = 0.5;  // game seconds between frames
    int frames = 8;
    int columns = 4;
    int cellWidth = 270;  // pixels of each frame (the logical screen at a quarter)
    int cellHeight = 480;
};

// The frames in a grid of `columns`, left to right then down, `gap` pixels apart and around, on
// `background`.
gw::PixelImage Compose(const std::vector<gw::PixelImage>& cells, int columns, int gap, uint32_t background);

// Renders the sheet; returns the exit status (gw::ExitStatus): a pattern with a fault is a content
// error naming it, a sheet that cannot be written a run-time failure.
int RunPatternSheet(const SheetOptions& options, std::ostream& out, std::ostream& err);

}  // namespace sheet
