#pragma once
// Draws the scene: into a window, or into an offscreen surface when headless.
#include <string>

#include "engine/app/EngineSystem.h"

namespace gw {

class Renderer : public EngineSystem {
public:
    explicit Renderer(bool headless);
    ~Renderer() override;
    void Render() override;
    // Draws the current frame and writes it as a PNG; false with a message on failure.
    bool Screenshot(const std::string& file, std::string& error);
    bool headless() const { return headless_; }

private:
    bool headless_;
};

}  // namespace gw
