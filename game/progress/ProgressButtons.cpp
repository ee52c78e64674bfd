#include "game/progress/ProgressButtons.h"

#include <charconv>
#include <string>

#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"
#include "game/common/Labels.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/progress/GameData.h"

void ProgressButtons::Describe(gw::Fields& f) {
    f("level", level);
    f("gameData", gameData);
    f("diff", diff);
    f("menuDisplay", menuDisplay);
    f("lockMark", lockMark);
}

void ProgressButtons::Bind(gw::Methods& m) {
    m("SetLevel", &ProgressButtons::SetLevel);
    m("initialize", &ProgressButtons::initialize);
}

void ProgressButtons::OnStart() {
    if (gameObject().childCount() == 0) return;
    gw::Text* caption = gameObject().child(0).GetComponent<gw::Text>();
    if (!caption) return;
    // A caption that is not a whole number keeps the scene's level.
    const std::string text = LabelText(caption);
    int32_t parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) level = parsed;
}

void ProgressButtons::OnEnable() {
    StartSequence(initialize());
    btn = GetComponent<gw::Button>();
    // Once per button: the menu is shown again after every run, and a listener added at each
    // showing would pile up (each press setting the level once per showing).
    if (gw::Button* b = btn.Get(); b && listenedOn_.Get() != b) {
        b->onClick.AddListener([this] { SetLevel(); }, this);
        listenedOn_ = b;
    }
}

gw::Sequence ProgressButtons::initialize() {
    // The first check runs at activation, before btn is looked up: wait at least one frame then.
    while (!(gameData->dataLoaded && btn)) co_await gw::NextFrame{};
    btn->interactable = gameData->highestLevelReached >= level;
    if (gw::GameObject* lock = lockMark.Get()) lock->SetActive(!btn->interactable);
}

void ProgressButtons::SetLevel() {
    diff->curLevel = level;
    SetLabel(menuDisplay, std::to_string(level));
}
