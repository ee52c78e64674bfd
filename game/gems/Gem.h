#pragma once
// A gem on the course. Touched by the character it joins the end of the trail; left alone it
// goes once it is older than `lifetime` and out of view.
#include "engine/audio/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Component.h"

class CurrentRunMetrics;

class Gem : public gw::Component {
public:
    float lifetime = 10.0f;
    float spawnTime = 0;
    bool collected = false;
    gw::Ref<gw::SpriteRenderer> sr;
    gw::Ref<gw::AudioSource> audioSource;
    gw::Ref<CurrentRunMetrics> metrics;

    void Describe(gw::Fields& f) override;
    void OnEnable() override;
    void OnFrame() override;
    void OnTrigger(gw::Collider& other) override;

private:
    static bool VisibleFromCamera(const gw::SpriteRenderer& renderer, const gw::Camera& camera);
};
