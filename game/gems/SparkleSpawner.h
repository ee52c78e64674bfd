#pragma once
// Places a randomly tinted sparkle (from the `sparkle` template) at a random point of the disc of
// `radius` around itself, scaled to `size`, every `frequency` game seconds while its object is
// active. The draws come from the spawner's own generator, seeded from the game's seed: sparkles
// are decoration and never shift the random course of the game itself.
#include "engine/data/Template.h"
#include "engine/math/Random.h"
#include "engine/scene/Component.h"
#include "engine/sequence/Sequence.h"

class SparkleSpawner : public gw::Component {
public:
    gw::TemplateRef sparkle;
    float frequency = 0;  // seconds between sparkles; 0 places one every frame
    float radius = 1.0f;
    float size = 0.75f;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;
    void OnEnable() override;

    // Places one sparkle now and returns it.
    gw::GameObject& PlaceSparkle();

private:
    gw::Sequence SpawnSparkles();
    gw::Color RandomTint();

    gw::Random rng_;
    bool started_ = false;
};
