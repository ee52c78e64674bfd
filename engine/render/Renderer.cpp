#include "engine/render/Renderer.h"

namespace gw {

Renderer::Renderer(bool headless) : headless_(headless) {}
Renderer::~Renderer() = default;
void Renderer::Render() {}
bool Renderer::Screenshot(const std::string&, std::string& error) {
    error = "rendering is not available";
    return false;
}

}  // namespace gw
