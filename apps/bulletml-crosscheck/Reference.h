#pragma once
// Runs a BulletML file through Debian's libbulletml on a bare mover: one frame a step at 60 fps,
// BulletML's own units (y down the screen, speeds per frame). Kept to plain types, as the library's
// headers need an older C++ than the rest of the program.
#include <string>
#include <vector>

namespace crosscheck {

struct Track {
    int born = 0;               // frame the bullet was fired in
    int died = -1;              // frame it vanished in, -1 if it did not
    std::vector<double> x, y;   // position at the end of every frame from `born` on
    std::vector<double> speed;  // speed (units per frame) at the end of every frame
};

struct ReferenceSetup {
    int frames = 300;
    double rank = 0;
    double draw = 0.5;                // what every $rand reads
    double enemyDirection = 180;      // the firing enemy's heading (for relative shots)
    double targetX = 0, targetY = 0;  // the aimed-at point, relative to the enemy
};

// Bullets in the order libbulletml made them; `error` set when the file does not load.
std::vector<Track> RunReference(const std::string& path, const ReferenceSetup& setup, std::string& error);

}  // namespace crosscheck
