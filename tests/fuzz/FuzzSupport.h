#pragma once
// What every fuzz target shares: a quiet, headless engine made once per process with the real
// content, the component types registered, and a data directory of its own.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/core/Log.h"
#include "game/GameComponents.h"

namespace fuzz {

inline gw::Engine& TheEngine() {
    static gw::Engine* engine = [] {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        gw::Log::SetEcho(false);
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        gw::EngineOptions o;
        o.headless = true;
        const auto dir = std::filesystem::temp_directory_path() / ("gemwake-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        o.dataDir = dir.string();
        return new gw::Engine(o);  // lives as long as the process
    }();
    return *engine;
}

// Log lines pile up over millions of runs; the fuzzers look at none of them.
inline void ForgetLog() { gw::Log::Clear(); }

}  // namespace fuzz
