#pragma once
// Descriptive data about a pattern; no behaviour.
#include <memory>
#include <string>

#include "engine/scene/Fields.h"
#include "engine/scene/Component.h"

// Free text about a pattern: one copy, shared by every object made from the same template (an
// obelisk's next pattern is such a copy, made during play).
using PatternNotes = std::shared_ptr<const std::string>;
template <>
struct gw::Codec<PatternNotes> {
    static void Read(const gw::Json& j, PatternNotes& v, gw::LoadContext& ctx) {
        std::string text;
        gw::Codec<std::string>::Read(j, text, ctx);
        v = std::make_shared<const std::string>(std::move(text));
    }
    static gw::Json Write(const PatternNotes& v, gw::SaveContext&) { return v ? *v : std::string(); }
};

class BulletPatternInfo : public gw::Component {
public:
    float BulletCount = 0;
    float Radius = 0;
    float StartingAngle = 0;
    float EndingAngle = 0;
    int32_t DifficultyLevel = 0;
    PatternNotes Notes;

    void Describe(gw::Fields& f) override {
        f("BulletCount", BulletCount);
        f("Radius", Radius);
        f("StartingAngle", StartingAngle);
        f("EndingAngle", EndingAngle);
        f("DifficultyLevel", DifficultyLevel);
        f("Notes", Notes);
    }
};
