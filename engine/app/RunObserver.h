#pragma once
// What a tool beside the game adds to an application run (a recorder, a replay): told when the
// engine is made, asked to run each frame, told when the run ends.
#include <string>

#include "engine/app/Engine.h"

namespace gw {

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The engine is made; `firstScene` is loaded next.
    virtual void Started(Engine&, const std::string& /*firstScene*/) {}
    // Runs one frame on `delta` (measured with a window, fixed headless). False ends the run.
    virtual bool RunFrame(Engine& engine, double delta) {
        engine.Frame(delta);
        return true;
    }
    // The run ended with `status` (ExitStatus); returns the status to exit with.
    virtual int Finished(Engine&, int status) { return status; }
};

}  // namespace gw
