#pragma once
// Chooses the patterns an obelisk fires. Enemy mode keeps one pattern of the level's list running
// and lets the obelisk's animation run on once it has started its last one; test mode steps
// through the five lists with the keyboard.
#include <vector>

#include "engine/data/Template.h"
#include "engine/scene/Component.h"

class ExperimentalDifficulty;
class ExperimentalPathing;
class EnemyController;

class CyclePatterns : public gw::Component {
public:
    bool isEnemy = false;
    int32_t patternCount = 0;
    int32_t maxPatterns = 2;
    int32_t curDifficulty = 2;
    gw::Ref<gw::GameObject> curPattern;
    int32_t patternIndex = 0;
    std::vector<gw::TemplateRef> beginnerPatterns;
    std::vector<gw::TemplateRef> easyPatterns;
    std::vector<gw::TemplateRef> medPatterns;
    std::vector<gw::TemplateRef> hardPatterns;
    std::vector<gw::TemplateRef> expertPatterns;
    gw::Ref<gw::GameObject> enemy;
    gw::Ref<ExperimentalDifficulty> difficulty;
    gw::Ref<ExperimentalPathing> pathing;
    gw::Ref<EnemyController> ec;
    // Test mode also steps with the arrow keys. A scene whose keyboard test character steers with
    // the arrows (the pattern lab) turns this off and keeps W/S and A/D for the lists.
    bool arrowKeys = true;

    // Test-mode keys: which of W/S/A/D (or arrows) applies, and the new values.
    enum class Key { None, Up, Down, Left, Right };
    static void ApplyKey(Key key, int32_t& difficulty, int32_t& index, int32_t listLength);

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;
    void OnFrame() override;

private:
    gw::Sequence EnemyAttack();
    gw::Sequence ChangePattern();
    const gw::TemplateRef& GetPattern();
    std::vector<gw::TemplateRef>& ListFor(int32_t difficulty);
};
