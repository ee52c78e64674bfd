#pragma once
// A platform service that the frame loop drives (input, physics, animation, rendering, audio).
// Each hook is called at its place in the frame; see Engine.h.
namespace gw {

class Scene;

class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    // Frame step 1.
    virtual void BeginFrame() {}
    // Frame step 3, after OnPhysicsStep of every component: advance by `dt` and report contacts.
    virtual void PhysicsStep(float /*dt*/) {}
    // Frame step 4.
    virtual void AfterPhysics() {}
    // Frame step 7.
    virtual void Animate(float /*dt*/) {}
    // Frame step 8.
    virtual void Render() {}
    // Before the scene's objects are cleared, and after a new scene has been loaded.
    virtual void SceneUnloading(Scene&) {}
    virtual void SceneLoaded(Scene&) {}
};

}  // namespace gw
