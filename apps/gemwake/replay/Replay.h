#pragma once
// A recorded run: where it started (game version, seed, first scene, the saved progress, the
// services' rules), what every frame consumed, and a fingerprint of the game's state once a
// second, against which a replay checks itself.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/app/FrameRecord.h"
#include "game/progress/Save.h"

namespace replay {

// The state fingerprint after frame `frame` (counted from 1): the first frame at or past each
// whole second of real time, and the last frame of the run.
struct Mark {
    uint64_t frame = 0;
    int64_t second = 0;
    uint64_t hash = 0;
    bool operator==(const Mark&) const = default;
};

struct Replay {
    std::string gameVersion;
    uint64_t seed = 1;
    std::string scene;             // the first scene, loaded before frame 1
    bool headlessRules = true;     // recorded headless (see gw::EngineOptions::headlessRules)
    std::optional<Save> progress;  // the save file at the start; none: there was none
    std::vector<gw::FrameRecord> frames;
    std::vector<Mark> marks;
    bool operator==(const Replay&) const = default;
};

// A replay file that cannot be used: the message names the file and, where there is one, the line.
class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace replay
