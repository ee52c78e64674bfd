#pragma once
// The pattern lab's arc modes, beside its scripted-pattern test mode: 1 the scripted patterns,
// 2 the arc spawner on its own enemy at a chosen level (with a ring of bouncing bullets on
// demand), 3 weaving curve bullets, 4 the pattern preview tool. Keys 1-4 pick the mode; Z/X
// change the level (mode 2) or the preview's bullet count (mode 4); B fires the bouncing ring;
// Space builds a preview arc, R turns the tool, C clears the previews; M toggles slow motion
// (through the lab's workbench, which owns the clock, when there is one).
// The driver reaches the same through the bound methods. A caption says what is shown.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/Template.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/ui/Text.h"

class EnemySpawner;
class ExperimentalDifficulty;
class EditorBulletPatternCreator;
class PatternLab;

class ArcLab : public gw::Component {
public:
    enum Mode : int32_t { kPatterns = 1, kArcSpawner = 2, kCurves = 3, kPreview = 4 };

    int32_t mode = kPatterns;
    int32_t level = 5;
    float curveInterval = 0.8f;               // game seconds between curve bullets of a lane
    gw::Ref<gw::GameObject> scripted;         // the scripted-pattern test mode's object
    gw::Ref<gw::GameObject> scriptedCaption;  // and its caption
    gw::Ref<EnemySpawner> arcSpawner;         // places the arc enemy
    gw::Ref<ExperimentalDifficulty> difficulty;
    gw::TemplateRef bouncingBullet;
    gw::Ref<gw::GameObject> ringCentre;
    std::vector<gw::TemplateRef> curveBullets;        // one per lane
    std::vector<gw::Ref<gw::GameObject>> curveLanes;  // where each lane's bullets appear, and their parent
    gw::Ref<EditorBulletPatternCreator> preview;
    gw::Ref<gw::Text> caption;
    gw::Ref<PatternLab> workbench;  // the lab's clock: pause and speed

    void SetMode(int32_t m);
    void SetLevel(int32_t l);
    // A ring of `count` bullets that may bounce, named "Bouncer 0", "Bouncer 1"...; returns how
    // many were fired.
    int32_t FireBouncingRing(int32_t count);
    void ClearPreviews();
    int32_t PreviewCount();
    void SetSlowMotion(bool on);
    bool SlowMotion();
    std::string Caption();

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;
    void OnFrame() override;

private:
    void Leave(int32_t m);
    void Enter(int32_t m);
    void Keys();
    gw::Sequence CurveStream();

    gw::SequenceHandle curveStream_;
};
