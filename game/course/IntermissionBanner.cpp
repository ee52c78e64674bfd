/*
 * Acts only when the course's Intermission flag goes from false to true, so a notice hidden while
 * it stays set remains hidden.
 */
#include "game/course/IntermissionBanner.h"

#include "engine/scene/GameObject.h"
#include "game/course/ExperimentalPathing.h"

void IntermissionBanner::Describe(gw::Fields& f) {
    f("pathing", pathing);
    f("info", info);
}

void IntermissionBanner::OnFrame() {
    bool now = pathing->Intermission;
    if (now && !wasIntermission_) info->SetActive(true);
    wasIntermission_ = now;
}
