#pragma once
// A platform service that the frame loop drives (input, UI, physics, animation, rendering, audio).
// Each hook is called at its place in the frame; see Engine.h. A system is handed what it needs
// when it is made; it never looks for the engine.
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
    // Before the scene's objects are cleared.
    virtual void SceneUnloading(Scene&) {}
    // After the engine has made a new scene its own: one loaded from a file (its objects already
    // active) or an empty one.
    virtual void SceneLoaded(Scene&) {}
};

}  // namespace gw
