#pragma once
// Places gems on the course at random times during a run: every gemSpawnTimer game seconds an
// attempt succeeds with spawnChance percent; a miss raises the chance, a success resets it.
#include "engine/data/Template.h"
#include "engine/scene/Component.h"

class ExperimentalPathing;

class GemSpawner : public gw::Component {
public:
    gw::TemplateRef gemTemplate;
    float gemSpawnTimer = 5.0f;
    float initSpawnChance = 5.0f;
    float spawnChance = 20.0f;
    float spawnChanceHelp = 5.0f;
    gw::Ref<ExperimentalPathing> pathController;

    void StartGems();
    // Started directly at the start of every run.
    gw::Sequence GemSpawning();
    // One attempt with the draw r in [0, 100]: true when it placed a gem.
    bool Attempt(float r);

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
};
