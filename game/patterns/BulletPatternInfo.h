#pragma once
// Descriptive data about a pattern; no behaviour.
#include <string>

#include "engine/scene/Fields.h"
#include "engine/scene/Component.h"

class BulletPatternInfo : public gw::Component {
public:
    float BulletCount = 0;
    float Radius = 0;
    float StartingAngle = 0;
    float EndingAngle = 0;
    int32_t DifficultyLevel = 0;
    std::string Notes;

    void Describe(gw::Fields& f) override {
        f("BulletCount", BulletCount);
        f("Radius", Radius);
        f("StartingAngle", StartingAngle);
        f("EndingAngle", EndingAngle);
        f("DifficultyLevel", DifficultyLevel);
        f("Notes", Notes);
    }
};
