#pragma once
// The arc weapon's world: the main camera, the game's own arc-bullet template, and helpers for
// walls, a course and a difficulty with the Main scene's per-level values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/EngineComponents.h"
#include "engine/data/Template.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/arcs/OldBullet.h"
#include "game/course/ExperimentalPathing.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "tests/support/EngineFixture.h"

namespace arcs_test {

// The screen heading (degrees, 0 up, clockwise) from `from` to `to`, in [0, 360).
inline float HeadingOf(gw::vec3 from, gw::vec3 to) {
    float h = std::atan2(to.x - from.x, to.y - from.y) * gw::kRad2Deg;
    return h < 0 ? h + 360.0f : h;
}

class ArcWorld : public gw::test::EngineFixture {
protected:
    ArcWorld() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        AddMainCamera();
        bulletTemplate = gw::TemplateRef::Load("templates/arcs/ArcBullet.json");
    }

    // A bullet of the game's template, not yet set up.
    OldBullet& MakeBullet(gw::vec3 at, gw::quat rotation = gw::quat(1, 0, 0, 0)) {
        return *gw::Instantiate(bulletTemplate, at, rotation).GetComponent<OldBullet>();
    }
    // A wall as the scenes make them: tagged "Wall" on the "Wall" layer, a static box.
    gw::GameObject& AddWall(gw::vec2 centre, gw::vec2 size) {
        gw::GameObject& w = scene().CreateObject("Wall");
        w.SetTag("Wall");
        w.SetLayer(10);
        w.transform().SetPosition({centre, 0});
        w.AddComponent<gw::BoxCollider2D>().size = size;
        return w;
    }
    // The object tagged "PathController", its course standing still (no tiles built).
    ExperimentalPathing& AddCourse() {
        gw::GameObject& c = scene().CreateObject("PathController");
        c.SetTag("PathController");
        c.SetActive(false);
        auto& path = c.AddComponent<ExperimentalPathing>();
        path.SetEnabled(false);
        c.SetActive(true);
        return path;
    }
    // The object tagged "DifficultyController" with the Main scene's per-level changes, disabled
    // (only its level values are read).
    ExperimentalDifficulty& AddDifficulty(int level) {
        gw::GameObject& d = scene().CreateObject("DifficultyController");
        d.SetTag("DifficultyController");
        d.SetActive(false);
        auto& dc = d.AddComponent<ExperimentalDifficulty>();
        dc.SetEnabled(false);
        dc.bulletSpeedChange = 0.4f;
        dc.bulletFrequencyChange = 0.3f;
        dc.bulletCountChange = 0.4f;
        dc.curLevel = level;
        d.SetActive(true);
        return dc;
    }
    std::vector<OldBullet*> Bullets() {
        std::vector<OldBullet*> out;
        scene().ForEachObject([&](gw::GameObject& o) {
            if (auto* b = o.GetComponent<OldBullet>(); b && !o.IsDestroyed()) out.push_back(b);
        });
        return out;
    }
    // Frames until at least one more physics step has run (a 60 Hz frame may have none).
    void UntilPhysicsStep() {
        uint64_t n = clock().physicsStepCount();
        while (clock().physicsStepCount() == n) Step();
    }
    // Frames until `done` holds (at most `limit`); the frames it took, or -1.
    template <class F>
    int StepUntil(F done, int limit) {
        for (int f = 1; f <= limit; ++f) {
            Step();
            if (done()) return f;
        }
        return -1;
    }

    gw::TemplateRef bulletTemplate;
};

}  // namespace arcs_test
