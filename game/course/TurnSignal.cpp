/*
 * Polls the course each frame and shows the banner while the turn is at most leadSeconds away,
 * with wording picked from the course's nextDirection. Nothing is shown or changed while the
 * course or the banner is unset.
 */
#include "game/course/TurnSignal.h"

#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "game/common/Labels.h"

void TurnSignal::Describe(gw::Fields& f) {
    f("pathing", pathing);
    f("banner", banner);
    f("label", label);
    f("leadSeconds", leadSeconds);
}

std::string_view TurnSignal::Wording(ExperimentalPathing::Directions next) {
    using D = ExperimentalPathing::Directions;
    switch (next) {
        case D::Up:
            return "\u25B2 TURN UP \u25B2";
        case D::Down:
            return "\u25BC TURN DOWN \u25BC";
        case D::Left:
            return "\u25C0 TURN LEFT";
        case D::Right:
            return "TURN RIGHT \u25B6";
    }
    // Reached only for a value outside the four enumerators.
    return "TURN";
}

void TurnSignal::OnFrame() {
    ExperimentalPathing* course = pathing.Get();
    gw::GameObject* shown = banner.Get();
    if (!course || !shown) return;
    // With no turn coming SecondsToTurn is infinity, so any finite leadSeconds gives false.
    const bool coming = course->SecondsToTurn() <= leadSeconds;
    if (coming) SetLabel(label, Wording(course->nextDirection));  // written only when it changes
    // The label is written first, so the banner does not appear with the last turn's words.
    if (shown->activeSelf() != coming) shown->SetActive(coming);
}
