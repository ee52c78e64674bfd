/*
 * Seeds a private generator from the object's path and the game's seed, then loops: place a
 * sparkle, wait, repeat. OnStart must seed before it starts the sequence, and started_ holds
 * OnEnable back until that has happened, so an activation before the start does not begin a second
 * loop.
 */
#include "game/gems/SparkleSpawner.h"

#include <string>

#include "engine/app/Engine.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"
#include "engine/ui/Image.h"

void SparkleSpawner::Describe(gw::Fields& f) {
    f("sparkle", sparkle);
    f("frequency", frequency);
    f("radius", radius);
    f("size", size);
}

void SparkleSpawner::Bind(gw::Methods& m) { m("SpawnSparkles", &SparkleSpawner::SpawnSparkles); }

void SparkleSpawner::OnStart() {
    // One stream per spawner and seed: the same sparkles on every run of a seed.
    uint64_t h = 1469598103934665603ull;
    static std::string path;  // kept between spawners: a spawner starting builds no string
    path.clear();
    gameObject().AppendPath(path);
    // Unsigned wraparound is intended in this mixing. The cast keeps bytes above 127 from
    // sign-extending into the upper bits. Renaming or moving the object changes its path, and with
    // it the sparkles it draws.
    for (char c : path) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    rng_.Seed(gw::Engine::Get().options().seed ^ h);
    started_ = true;
    StartSequence(SpawnSparkles());
}

void SparkleSpawner::OnEnable() {
    // Deactivation stops the sequence; it sparkles again whenever its object comes back.
    if (started_) StartSequence(SpawnSparkles());
}

gw::Color SparkleSpawner::RandomTint() {
    const float h = rng_.Range(0.0f, 1.0f);
    const float s = rng_.Range(0.75f, 1.0f);
    const float v = rng_.Range(0.5f, 1.0f);
    return gw::Color::FromHSV(h, s, v, 1.0f);
}

gw::GameObject& SparkleSpawner::PlaceSparkle() {
    // The position is drawn before the tint; adding or reordering draws changes the later sparkles
    // of the same seed.
    const gw::vec2 p = rng_.InsideUnitCircle() * radius;
    gw::GameObject& s = gw::Instantiate(sparkle, &gameObject());
    s.transform().SetLocalScale(gw::vec3(size));
    s.transform().SetLocalPosition({p.x, p.y, 0.0f});
    const gw::Color tint = RandomTint();
    if (auto* image = s.GetComponent<gw::Image>())
        image->color = tint;
    else if (auto* sr = s.GetComponent<gw::SpriteRenderer>())
        sr->color = RandomTint();
    return s;
}

gw::Sequence SparkleSpawner::SpawnSparkles() {
    for (;;) {
        // Placed before the wait, so the first sparkle appears as soon as the sequence runs.
        PlaceSparkle();
        co_await gw::GameSeconds(frequency);
    }
}
