#pragma once
// The UI's place in the frame. At frame step 4, after the pointer hooks, it reads finger 0 from
// Input and presses, holds and releases buttons (UiPointer); whenever the renderer draws a frame it
// draws every canvas of the scene over the world. It owns the UI pointer; Input knows nothing of it.
#include <nlohmann/json.hpp>

#include "engine/core/EngineSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiPointer.h"

namespace gw {

class Input;

class UiSystem : public EngineSystem, public RenderOverlay {
public:
    // `input` must outlive the system; `settings` is the "ui" section of content/settings.json.
    UiSystem(const Input& input, nlohmann::json settings = nlohmann::json::object())
        : input_(input), settings_(std::move(settings)) {}

    void AfterPhysics() override;
    void SceneLoaded(Scene& scene) override { scene_ = &scene; }
    void SceneUnloading(Scene&) override;
    void DrawOverlay(SDL_Renderer* target, const Letterbox& box) override;

    const UiPointer& pointer() const { return pointer_; }

private:
    const Input& input_;
    nlohmann::json settings_;
    Scene* scene_ = nullptr;
    UiPointer pointer_;
};

}  // namespace gw
