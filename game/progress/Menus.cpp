/*
 * Connects the menus to the saved progress and the current run. Level buttons wait for GameData to
 * finish loading, then compare its highest level with their own; pressing one sets the
 * difficulty's level. The statistics and gem labels are filled when their objects are enabled,
 * while RunStateSwitch checks the player each frame to notice a run starting.
 */
#include "game/progress/Menus.h"

#include <charconv>
#include <string>

#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/progress/CurrentRunMetrics.h"
#include "game/progress/GameData.h"
#include "game/player/DragPlayer.h"
#include "game/progress/Labels.h"

// ---- ProgressButtons ---------------------------------------------------------------------

void ProgressButtons::Describe(gw::Fields& f) {
    f("level", level);
    f("gameData", gameData);
    f("diff", diff);
    f("menuDisplay", menuDisplay);
}

void ProgressButtons::Bind(gw::Methods& m) {
    m("SetLevel", &ProgressButtons::SetLevel);
    m("initialize", &ProgressButtons::initialize);
}

void ProgressButtons::OnStart() {
    // Without a child, or without a Text on it, the level set in the scene stands.
    if (gameObject().childCount() == 0) return;
    gw::Text* caption = gameObject().child(0).GetComponent<gw::Text>();
    if (!caption) return;
    // A caption that is not a whole number keeps the scene's level.
    const std::string text = LabelText(caption);
    int32_t parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The whole caption must be consumed: "12" sets 12, while "12a" stops early and " 12" fails,
    // since from_chars skips no blanks. Parsing into a local keeps level untouched in those cases.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) level = parsed;
}

void ProgressButtons::OnEnable() {
    StartSequence(initialize());
    btn = GetComponent<gw::Button>();
    if (gw::Button* b = btn.Get()) {
        // Added again at every activation, as the menu has always done; repeats are harmless.
        b->onClick.AddListener([this] { SetLevel(); }, this);
    }
}

gw::Sequence ProgressButtons::initialize() {
    // The first check runs at activation, before btn is looked up: wait at least one frame then.
    while (!(gameData->dataLoaded && btn)) co_await gw::NextFrame{};
    // Equal is enough: with 10 reached, buttons 5 and 10 are enabled and 15 is not. This uses
    // level as it stands when the wait ends, so OnStart must have read the caption by then. The
    // result is not refreshed until initialize runs again.
    btn->interactable = gameData->highestLevelReached >= level;
}

void ProgressButtons::SetLevel() {
    // Makes the same two writes as GameData::SetLevel, keeping the shown number in step with the
    // difficulty; highestLevelReached is not touched.
    diff->curLevel = level;
    SetLabel(menuDisplay, std::to_string(level));
}

// ---- SetMaxLevel, ShowMenu, DeathMenuShow ------------------------------------------------

void SetMaxLevel::Describe(gw::Fields& f) { f("gameData", gameData); }
void SetMaxLevel::Bind(gw::Methods& m) { m("SetLevel", &SetMaxLevel::SetLevel); }
// Changes the value in memory; it reaches the save file with the next SaveGame, and buttons
// already initialized keep their state until initialize runs again.
void SetMaxLevel::SetLevel() { gameData->highestLevelReached = 100; }

void ShowMenu::Describe(gw::Fields& f) { f("menu", menu); }
void ShowMenu::Bind(gw::Methods& m) {
    m("show", &ShowMenu::show);
    m("hide", &ShowMenu::hide);
}
void ShowMenu::show() { menu->SetActive(true); }
void ShowMenu::hide() { menu->SetActive(false); }

void DeathMenuShow::Bind(gw::Methods& m) {
    m("ShowDeathMenu", &DeathMenuShow::ShowDeathMenu);
    m("HideDeathMenu", &DeathMenuShow::HideDeathMenu);
}
void DeathMenuShow::ShowDeathMenu() { gw::At(gameObject().children(), 0)->SetActive(true); }
void DeathMenuShow::HideDeathMenu() { gw::At(gameObject().children(), 0)->SetActive(false); }

// ---- DeathScreen, GemCounterUpdate -------------------------------------------------------

void DeathScreen::Describe(gw::Fields& f) {
    f("metrics", metrics);
    f("distanceRanCount", distanceRanCount);
    f("bulletsAvoidedCount", bulletsAvoidedCount);
    f("gemsCollectedCount", gemsCollectedCount);
}

// The labels are filled once here and do not follow the counters afterwards.
void DeathScreen::OnEnable() {
    SetLabel(distanceRanCount, metrics->GetDistance());
    SetLabel(bulletsAvoidedCount, std::to_string(metrics->bulletsAvoided));
    SetLabel(gemsCollectedCount, std::to_string(metrics->gemsCollected));
}

void DeathScreen::OnDisable() {
    SetLabel(distanceRanCount, "");
    SetLabel(bulletsAvoidedCount, "");
    SetLabel(gemsCollectedCount, "");
}

void GemCounterUpdate::Describe(gw::Fields& f) { f("gameData", gameData); }

void GemCounterUpdate::OnEnable() {
    SetLabel(GetComponent<gw::Text>(), std::to_string(gameData->totalGemsCollected));
}

// ---- RunStateSwitch ----------------------------------------------------------------------

void RunStateSwitch::Describe(gw::Fields& f) {
    f("player", player);
    f("hideWhenRunning", hideWhenRunning);
    f("showWhenRunning", showWhenRunning);
}

void RunStateSwitch::OnFrame() {
    // No player, or a player without DragPlayer, counts as not running.
    DragPlayer* drag = player ? player->GetComponent<DragPlayer>() : nullptr;
    bool running = drag && drag->started;
    if (running == running_) return;
    // Stored before the early return below, so that a stop re-arms the switch. For started =
    // false, true, true, false, true over five frames, the lists are applied on the second and the
    // fifth.
    running_ = running;
    if (!running) return;  // a revived character waits on the death menu's world, not the main menu
    // Hiding comes before showing, so an object in both lists ends up active. Empty references are
    // skipped.
    for (auto& o : hideWhenRunning)
        if (o) o->SetActive(false);
    for (auto& o : showWhenRunning)
        if (o) o->SetActive(true);
}
