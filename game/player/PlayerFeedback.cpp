/*
 * Turns DragPlayer's state into sprite colour, a screen tint, sounds and music changes.
 * HitAbsorbed and Purchased are called from outside and play their sounds at once; the rest is
 * polled in OnFrame, which updates the sprite, the slow motion and the music in turn. HitAbsorbed
 * raises the flash and blink flags, and UpdateTint draws them and drops them when their conditions
 * end. Each lost gem becomes a separate object whose GemScatter finishes the flight alone. Effects
 * are timed by the real clock, so slow motion does not stretch them.
 */
#include "game/player/PlayerFeedback.h"

#include <algorithm>
#include <cmath>

#include "engine/app/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "game/player/DragPlayer.h"
#include "game/player/GemScatter.h"
#include "game/progress/AudioController.h"

using namespace gw;

namespace {

// The clip's first colour track on the animated object itself, sampled at t (white without one).
Color SampleTint(const AnimationClip& clip, float t) {
    // An empty path marks a track on the animated object itself; tracks for children are passed
    // over.
    for (const AnimationTrack& track : clip.tracks) {
        if (track.property != AnimProperty::Color || !track.path.empty()) continue;
        float c[4] = {1, 1, 1, 1};
        // Channels the track lacks stay at 1, so a track with only channel 3 changes just the
        // alpha. firstChannel plus channelCount must not exceed 4, the size of c.
        for (int i = 0; i < track.channelCount; ++i) c[track.firstChannel + i] = track.Sample(i, t);
        return Color(c[0], c[1], c[2], c[3]);
    }
    return Color::White();
}

Color Times(const Color& a, const Color& b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

// Exact comparison is enough here: UpdateTint compares the sprite's colour with a copy of what it
// wrote, so a difference means that something else set it.
bool Same(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

AudioController* FindAudioController(Scene& scene) {
    GameObject* manager = scene.FindWithTag("AudioManager");
    return manager ? manager->GetComponent<AudioController>() : nullptr;
}

}  // namespace

void PlayerFeedback::Describe(Fields& f) {
    f("hitFlash", hitFlash);
    f("hitSound", hitSound);
    f("purchaseSound", purchaseSound);
    f("blinkPeriod", blinkPeriod);
    f("blinkAlpha", blinkAlpha);
    f("scatterSpeed", scatterSpeed);
    f("scatterTime", scatterTime);
    f("slowTint", slowTint);
    f("slowTintAlpha", slowTintAlpha);
    f("slowFadeIn", slowFadeIn);
}

void PlayerFeedback::Bind(Methods& m) {
    m("HitAbsorbed", &PlayerFeedback::HitAbsorbed);
    m("Purchased", &PlayerFeedback::Purchased);
}

void PlayerFeedback::OnStart() {
    // The wash starts out invisible; UpdateSlowMotion sets its alpha from then on.
    if (slowTint) slowTint->color.a = 0.0f;
}

DragPlayer* PlayerFeedback::Player() const { return GetComponent<DragPlayer>(); }

void PlayerFeedback::PlayClip(const Asset<AudioClip>& clip, float volume) {
    if (!clip) return;
    auto* source = GetComponent<AudioSource>();
    if (source && source->isActiveAndEnabled()) source->PlayOneShot(clip, volume);
}

void PlayerFeedback::HitAbsorbed() {
    // A second hit during the effects starts them over, since both are timed from hitTime_. The
    // flags are raised even without a DragPlayer, but UpdateTint then draws nothing.
    hitTime_ = Time::realtimeSinceStartup();
    flashing_ = true;
    blinking_ = true;
    PlayClip(hitSound, 1.0f);
    DragPlayer* player = Player();
    if (!player) return;
    const vec3 centre = transform().position();
    int i = 0;
    // The gems must still be in the list at this point, as their positions and looks are copied
    // from it. The index counts live gems only, so a vanished one leaves no gap in the fan.
    for (const Ref<GameObject>& ref : player->gemsCollected)
        if (const GameObject* gem = ref.Get()) Scatter(*gem, i++, centre);
}

void PlayerFeedback::Purchased() { PlayClip(purchaseSound, 1.0f); }

void PlayerFeedback::Scatter(const GameObject& gem, int index, vec3 from) {
    const auto* look = gem.GetComponent<SpriteRenderer>();
    if (!look || scatterTime <= 0) return;
    // Away from the character, fanned by the golden angle so neighbours part; no random draw,
    // so the game's own random sequence is untouched.
    const vec3 at = gem.transform().position();
    vec2 away = vec2(at - from);
    // A gem right on the character has no direction of its own, so the fan then starts from angle
    // 0.
    const float len = glm::length(away);
    const float base = len > 1e-4f ? std::atan2(away.y, away.x) : 0.0f;
    // Even indices turn one way and odd ones the other, by a growing amount: 0, -0.35, 0.7, -1.05
    // radians for the first four.
    const float angle = base + (static_cast<float>(index % 2 == 0 ? index : -index) * 0.35f);
    // Three speeds in rotation keep the gems from flying as one ring: at the default 8 they are 8,
    // 9.2 and 10.4.
    const float speed = scatterSpeed * (1.0f + 0.15f * static_cast<float>(index % 3));
    GameObject& shard = gameObject().scene()->CreateObject("LostGem");
    shard.transform().SetPosition(at);
    shard.transform().SetRotation(gem.transform().rotation());
    shard.transform().SetLocalScale(gem.transform().lossyScale());
    auto& sr = shard.AddComponent<SpriteRenderer>();
    sr.sprite = look->sprite;
    sr.color = look->color;
    sr.sortingOrder = look->sortingOrder + 1;
    auto& fly = shard.AddComponent<GemScatter>();
    fly.velocity = speed * vec2(std::cos(angle), std::sin(angle));
    fly.spin = (index % 2 == 0 ? 1.0f : -1.0f) * 480.0f;
    fly.life = scatterTime;
}

void PlayerFeedback::OnFrame() {
    const double now = Time::realtimeSinceStartup();
    // The first frame has no earlier time to measure from and counts as 0 seconds.
    const float realDelta = lastReal_ < 0 ? 0.0f : static_cast<float>(now - lastReal_);
    lastReal_ = now;
    UpdateTint(now);
    UpdateSlowMotion(realDelta);
    UpdateMusic();
}

void PlayerFeedback::UpdateTint(double now) {
    DragPlayer* player = Player();
    SpriteRenderer* sprite = player ? player->playerSprite.Get() : nullptr;
    if (!sprite) return;
    // Whatever else set the colour (the invincibility ability's gray, a continue's white) is the
    // colour to modulate from.
    if (!modulating_ || !Same(sprite->color, written_)) base_ = sprite->color;
    const float since = static_cast<float>(now - hitTime_);
    const float flashLength = hitFlash ? hitFlash->length : 0.0f;
    // Once dropped, a flag stays down until the next HitAbsorbed, so invincibility from another
    // source does not blink. The player must already be invincible when the first frame after the
    // hit gets here, or the blink is lost.
    flashing_ = flashing_ && !player->dead && since < flashLength;
    blinking_ = blinking_ && !player->dead && player->invincible;
    Color mod = Color::White();
    // The flash comes before the blink, so the blink shows only once the clip's length has passed.
    if (flashing_) {
        mod = SampleTint(*hitFlash, since);
    } else if (blinking_ && blinkPeriod > 0) {
        // The dim half comes first: with a period of 0.16, 0.20 seconds after the hit leaves 0.04,
        // below 0.08, so it is dim; 0.25 leaves 0.09 and is fully opaque.
        const bool dim = std::fmod(since, blinkPeriod) < 0.5f * blinkPeriod;
        mod.a = dim ? blinkAlpha : 1.0f;
    }
    const bool active = flashing_ || blinking_;
    if (!active && !modulating_) return;
    // On the frame the effects end, the base colour is written back once; later frames leave the
    // sprite alone. Always multiplying base_, not the sprite's current colour, keeps the tint from
    // piling up frame after frame.
    sprite->color = active ? Times(base_, mod) : base_;
    written_ = sprite->color;
    modulating_ = active;
}

void PlayerFeedback::UpdateSlowMotion(float realDelta) {
    DragPlayer* player = Player();
    const bool slow = player && player->started && !player->dead && Time::timeScale() < 1.0f;
    // The rise takes slowFadeIn real seconds: at 60 frames a second and 0.25 seconds, each frame
    // adds about 0.067, so it takes 15 frames.
    if (!slow)
        slow_ = 0.0f;  // the finger is back: at once
    else
        slow_ = slowFadeIn > 0 ? std::min(1.0f, slow_ + realDelta / slowFadeIn) : 1.0f;
    if (Image* tint = slowTint.Get()) tint->color.a = slowTintAlpha * slow_;
    if (AudioSystem* audio = FindService<AudioSystem>()) audio->SetSlowMotion(slow_);
}

void PlayerFeedback::UpdateMusic() {
    DragPlayer* player = Player();
    if (!player) return;
    AudioController* music = FindAudioController(*gameObject().scene());
    // A run going (started, alive) takes the music over; a continue's new run does again.
    const bool running = player->started && !player->dead;
    // Acts on the change only, by comparing with the last frame's state, so the call is made once
    // for each run.
    if (running && !wasRunning_ && music) music->RunMusicStarted();
    if (player->dead && !wasDead_) musicHandedBack_ = false;
    // The death sound has had its moment: the menu's music comes back under the death menu.
    auto* source = GetComponent<AudioSource>();
    // Without an AudioSource there is no sound to wait for, and the music is handed back in the
    // frame of the death. If a new run starts before the sound ends, the player is no longer dead
    // and the hand-back does not happen.
    if (player->dead && !musicHandedBack_ && !(source && source->isPlaying())) {
        musicHandedBack_ = true;
        if (music) music->RunMusicStopped();
    }
    wasRunning_ = running;
    wasDead_ = player->dead;
}
