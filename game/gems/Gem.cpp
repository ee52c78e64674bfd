/*
 * Gives a gem a random tint on activation, then ends its time on the course in one of two ways.
 * Left untouched, it is destroyed once past its lifetime and out of the main camera's view.
 * Touched by the object tagged Player, it is shrunk, added to that player's list and detached from
 * its parent. The collected flag separates the two: once it is set, neither expiry nor another
 * contact acts on the gem.
 */
#include "game/gems/Gem.h"

#include "engine/app/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/math/Random.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "game/gems/FloatingAnim.h"
#include "game/player/DragPlayer.h"
#include "game/progress/CurrentRunMetrics.h"

void Gem::Describe(gw::Fields& f) {
    f("lifetime", lifetime);
    f("spawnTime", spawnTime);
    f("collected", collected);
}

void Gem::OnEnable() {
    spawnTime = static_cast<float>(gw::Time::time());
    auto& rng = gw::Random::Global();
    float h = rng.Range(0.0f, 1.0f);
    // The lower limits on saturation and value keep the tint away from grey and black.
    float s = rng.Range(0.75f, 1.0f);
    float v = rng.Range(0.5f, 1.0f);
    sr = GetComponent<gw::SpriteRenderer>();
    audioSource = GetComponent<gw::AudioSource>();
    sr->color = gw::Color::FromHSV(h, s, v, 1.0f);
    gw::GameObject* gc = gameObject().scene()->FindWithTag("GameController");
    metrics = gc ? gc->GetComponent<CurrentRunMetrics>() : nullptr;
}

bool Gem::VisibleFromCamera(const gw::SpriteRenderer& renderer, const gw::Camera& camera) {
    return camera.IsVisible(renderer.bounds());
}

void Gem::OnFrame() {
    if (collected || gw::Time::time() <= spawnTime + lifetime) return;
    gw::Camera* cam = gw::Camera::main();
    // An old gem still in view is kept and tested again next frame; with no main camera, age alone
    // decides.
    if (cam && VisibleFromCamera(*sr, *cam)) return;
    gameObject().scene()->Destroy(&gameObject());
}

void Gem::OnTrigger(gw::Collider& other) {
    if (collected) return;  // the collider is off by now; a contact reported in the same step
    gw::GameObject& who = other.gameObject();
    if (!who.CompareTag("Player")) return;
    collected = true;
    // From here on the trail places it: a bob of its own would fight that.
    if (auto* bob = GetComponent<FloatingAnim>()) bob->SetEnabled(false);
    audioSource->Play();
    gw::Transform& t = transform();
    t.SetLocalScale(t.localScale() * 0.5f);
    gw::Ref<DragPlayer>(who.GetComponent<DragPlayer>())->gemsCollected.push_back(&gameObject());
    // Off the course: from now on the trail places it.
    gw::vec3 scale = t.lossyScale();
    // The world scale is read while the parent still applies and becomes the local scale once
    // there is none, so the gem keeps its size. Under a parent scaled by 2, a local scale of 0.5
    // is stored as 1.
    gameObject().SetParent(nullptr, true);
    t.SetLocalScale(scale);
    if (auto* c = GetComponent<gw::PolygonCollider2D>())
        c->SetEnabled(false);
    else if (auto* any = GetComponent<gw::Collider>())
        any->SetEnabled(false);
    metrics->ChangeGems();
}
