#pragma once
// A fingerprint of the running game: every object's name, activity and pose, the clock, the bullet
// count, the run's metrics and the level. Two runs that agree on it are, as far as a player could
// tell, in the same state; the determinism test pins it and replays compare it every second.
#include <cstdint>

namespace gw {
class Engine;
}

class GameStateHash {
public:
    static uint64_t Of(gw::Engine& game);
};
