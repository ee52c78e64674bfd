/*
 * Watches DragPlayer's started flag and acts when it changes. A rise hides one list of objects and
 * shows the other, while a fall is only remembered so that the next rise swaps again.
 */
#include "game/player/RunStateSwitch.h"

#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "game/player/DragPlayer.h"

void RunStateSwitch::Describe(gw::Fields& f) {
    f("player", player);
    f("hideWhenRunning", hideWhenRunning);
    f("showWhenRunning", showWhenRunning);
    f("onPlayStarted", onPlayStarted);
}

void RunStateSwitch::OnFrame() {
    DragPlayer* drag = player ? player->GetComponent<DragPlayer>() : nullptr;
    bool running = drag && drag->started;
    if (running == running_) return;
    running_ = running;
    if (!running) return;  // a revived character waits on the death menu's world, not the main menu
    for (auto& o : hideWhenRunning)
        if (o) o->SetActive(false);
    for (auto& o : showWhenRunning)
        if (o) o->SetActive(true);
    // played_ is never cleared, so later runs still swap the objects but skip the event.
    if (played_) return;
    played_ = true;
    onPlayStarted.Invoke(DebugName());
}
