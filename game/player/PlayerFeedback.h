#pragma once
// What the player sees and hears of the character's state, on the character beside DragPlayer:
// an absorbed hit flashes it (the hit-flash clip's tint), scatters the lost trail gems and plays
// the hit sound; the invincibility after it blinks; a purchase chimes; slow motion washes the
// world in a cool tint and softens the sound, and both go at once when the finger comes back.
// It only draws and plays: nothing the game simulates reads what it writes.
#include "engine/anim/AnimationClip.h"
#include "engine/audio/AudioClip.h"
#include "engine/math/Math.h"
#include "engine/scene/Asset.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Image.h"

class DragPlayer;
namespace gw {
class SpriteRenderer;
}

class PlayerFeedback : public gw::Component {
public:
    gw::Asset<gw::AnimationClip> hitFlash;  // its tint track multiplies the character's colour
    gw::Asset<gw::AudioClip> hitSound;
    gw::Asset<gw::AudioClip> purchaseSound;
    float blinkPeriod = 0.16f;    // real seconds of one dim-and-back while invincible after a hit
    float blinkAlpha = 0.3f;      // the character's opacity in the dim half
    float scatterSpeed = 8.0f;    // world units a second a lost gem flies off at
    float scatterTime = 0.7f;     // real seconds until it has faded out
    gw::Ref<gw::Image> slowTint;  // a full-screen wash under the HUD; its alpha is set here
    float slowTintAlpha = 0.22f;
    float slowFadeIn = 0.25f;  // real seconds; leaving slow motion is immediate

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;
    void OnFrame() override;

    // DragPlayer calls these: a hit the trail or a life absorbed (before the trail is emptied),
    // and a purchase that went through.
    void HitAbsorbed();
    void Purchased();

    // Where the effects stand (tests, the driver).
    bool flashing() const { return flashing_; }
    bool blinking() const { return blinking_; }
    float slowAmount() const { return slow_; }

private:
    DragPlayer* Player() const;
    void Scatter(const gw::GameObject& gem, int index, gw::vec3 from);
    void PlayClip(const gw::Asset<gw::AudioClip>& clip, float volume);
    void UpdateTint(double now);
    void UpdateSlowMotion(float realDelta);
    void UpdateMusic();

    double hitTime_ = -1;  // real time of the last absorbed hit
    bool flashing_ = false;
    bool blinking_ = false;
    gw::Color base_ = gw::Color::White();     // the colour the game gave the sprite
    gw::Color written_ = gw::Color::White();  // what was last written here
    bool modulating_ = false;
    float slow_ = 0;
    double lastReal_ = -1;
    bool wasRunning_ = false;
    bool wasDead_ = false;
    bool musicHandedBack_ = false;
};
