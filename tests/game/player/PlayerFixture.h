#pragma once
// The real character on its own: a DragPlayer with its body, collider, skin (child 0) and
// clearing wave (child 1), a death menu with its message, a lives label and the main camera, set
// up and through its first frame. Touches are scripted in world units.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/app/EngineComponents.h"
#include "engine/input/Input.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Text.h"
#include "game/GameComponents.h"
#include "game/player/BulletClear.h"
#include "game/player/DragPlayer.h"
#include "tests/support/EngineFixture.h"

namespace player_test {

// Logical px per world unit with the default camera (orthographic size 9.6 over 1920 px).
constexpr float kPxPerUnit = 100.0f;

inline gw::vec2 ScreenOf(gw::vec2 world) { return {540.0f + world.x * kPxPerUnit, 960.0f + world.y * kPxPerUnit}; }

class PlayerTest : public gw::test::EngineFixture {
protected:
    PlayerTest() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        AddMainCamera();

        deathScreen = &scene().CreateObject("DeathMenu");
        deathText = &scene().CreateObject("Message", deathScreen).AddComponent<gw::Text>();
        deathText->text = "unchanged";
        deathScreen->SetActive(false);
        livesText = &scene().CreateObject("Lives").AddComponent<gw::Text>();

        gw::GameObject& p = scene().CreateObject("Player");
        p.SetActive(false);
        p.SetTag("Player");
        p.SetLayer(8);
        body = &p.AddComponent<gw::Rigidbody2D>();
        body->gravityScale = 0;
        body->constraints = gw::Rigidbody2D::FreezeRotation;
        p.AddComponent<gw::CircleCollider2D>().radius = 0.3f;
        gw::GameObject& skin = scene().CreateObject("Skin", &p);
        skin.SetTag("PlayerSkin");
        skinSprite = &skin.AddComponent<gw::SpriteRenderer>();
        skinSprite->size = {0.9f, 0.9f};
        gw::GameObject& wave = scene().CreateObject("Wave", &p);
        auto& waveCol = wave.AddComponent<gw::CircleCollider2D>();
        waveCol.isTrigger = true;
        clear = &wave.AddComponent<BulletClear>();
        player = &p.AddComponent<DragPlayer>();
        player->deathScreen = deathScreen;
        player->deathText = deathText;
        player->livesText = livesText;
        player->playerSprite = skinSprite;
        p.SetActive(true);
        Step();  // set-up before the first frame
    }

    gw::Input& input() { return engine.input(); }
    void Touch(gw::TouchPhase phase, gw::vec2 world) {
        gw::vec2 s = ScreenOf(world);
        input().ScriptTouch(phase, s.x, s.y);
        Step();
    }
    gw::vec2 Pos() const { return gw::vec2(player->transform().position()); }
    void Place(gw::vec2 at) {
        player->transform().SetPosition(gw::vec3(at, 0));
        Step();
    }
    gw::GameObject& Gem(gw::vec3 at) {
        gw::GameObject& g = scene().CreateObject("Gem");
        g.transform().SetPosition(at);
        return g;
    }
    // Real seconds pass at whatever time scale is set.
    void RealSeconds(double s) { Step(static_cast<int>(std::lround(s * 60.0))); }

    DragPlayer* player = nullptr;
    gw::Rigidbody2D* body = nullptr;
    gw::SpriteRenderer* skinSprite = nullptr;
    BulletClear* clear = nullptr;
    gw::GameObject* deathScreen = nullptr;
    gw::Text* deathText = nullptr;
    gw::Text* livesText = nullptr;
};

}  // namespace player_test
