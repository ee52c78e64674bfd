#pragma once
// A tool of ours for looking at patterns: spawns a pattern template under its object and clears
// patterns and bullets again. Driven from the driver in the PatternLab scene.
#include <string>

#include "engine/scene/Component.h"

class PatternLab : public gw::Component {
public:
    void Bind(gw::Methods& m) override;

    // Instantiates a pattern template (content path or absolute path) under this object; returns
    // the new object's path.
    std::string Spawn(std::string path);
    // Removes every pattern under this object and returns every bullet to its pool.
    void Clear();
    // Bullets in flight.
    int BulletsInFlight();
};
