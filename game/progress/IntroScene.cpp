/*
 * Runs the intro from its first loop to the main menu. Animation loops are counted until "Exit"
 * plays, and ShowMenu or QuickShowMenu then starts GameData's LoopBackground, which switches the
 * intro off and on again and sets loop, leaving it as the menu's background.
 */
#include "game/progress/IntroScene.h"

#include "engine/anim/Animator.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "game/progress/GameData.h"

namespace {
// Kept outside the component so that it outlives a scene reload, which brings a new IntroScene.
bool g_handedOver = false;
}  // namespace

bool IntroScene::HandedOver() { return g_handedOver; }
void IntroScene::ResetHandedOver() { g_handedOver = false; }

void IntroScene::Describe(gw::Fields& f) {
    f("loop", loop);
    f("loops", loops);
    f("maxLoops", maxLoops);
    f("transitionSpeed", transitionSpeed);
    f("skipOnReplay", skipOnReplay);
}

void IntroScene::Bind(gw::Methods& m) {
    m("incrementLoop", &IntroScene::incrementLoop);
    m("ShowMenu", &IntroScene::ShowMenu);
    m("QuickShowMenu", &IntroScene::QuickShowMenu);
    m("ExitTime", &IntroScene::ExitTime);
}

void IntroScene::OnStart() {
    LookUp();
    // LookUp has to come first, as QuickShowMenu uses _gameData.
    if (skipOnReplay && g_handedOver && !loop) QuickShowMenu();
}

void IntroScene::LookUp() {
    _animator = GetComponent<gw::Animator>();
    _image = GetComponent<gw::Image>();
    _gameData = gameObject().GetComponentInParent<GameData>();
}

void IntroScene::incrementLoop() {
    ++loops;
    // With maxLoops 3 the third call plays "Exit". Once loop is set, counting goes on but the exit
    // is held back.
    if (loops >= maxLoops && !loop) _animator->Play("Exit");
}

void IntroScene::ShowMenu() { StartSequence(ExitTime()); }

void IntroScene::QuickShowMenu() {
    g_handedOver = true;
    // Runs on GameData, so it outlives the intro being switched off.
    _gameData->StartSequence(_gameData->LoopBackground());
}

gw::Sequence IntroScene::ExitTime() {
    co_await gw::GameSeconds(1.5);
    g_handedOver = true;
    _gameData->StartSequence(_gameData->LoopBackground());
    co_await gw::NextFrame{};
}
