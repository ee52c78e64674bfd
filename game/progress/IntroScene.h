#pragma once
// The animated intro: counts its loops (animation event incrementLoop), plays "Exit" after
// maxLoops, and hands over to the main menu (ShowMenu after 1.5 s, QuickShowMenu at once).
#include "engine/anim/Animator.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/ui/Image.h"

class GameData;

class IntroScene : public gw::Component {
public:
    bool loop = false;
    int32_t loops = 0;     // never reset
    int32_t maxLoops = 3;  // loops before "Exit"
    float transitionSpeed = 2;
    // Once an intro has handed over to the menu in this session, the next scene's intro (after
    // End Run reloads it) hands over at once: a player back from a death waits only for the
    // loading screen. Off unless the scene sets it.
    bool skipOnReplay = false;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnStart() override;

    void incrementLoop();
    void ShowMenu();
    void QuickShowMenu();

    // Whether an intro has handed over to the menu in this session; tests reset it.
    static bool HandedOver();
    static void ResetHandedOver();

private:
    gw::Sequence ExitTime();
    void LookUp();

    gw::Ref<gw::Animator> _animator;
    gw::Ref<gw::Image> _image;
    gw::Ref<GameData> _gameData;
};
