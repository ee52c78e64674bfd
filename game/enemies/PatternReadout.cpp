/*
 * Shows a CyclePatterns' current list and pattern number on a label, writing the text only when
 * either has changed.
 */
#include "game/enemies/PatternReadout.h"

#include <fmt/format.h>

#include "engine/ui/Text.h"
#include "game/enemies/CyclePatterns.h"

void PatternReadout::Describe(gw::Fields& f) {
    f("cycler", cycler);
    f("label", label);
}

void PatternReadout::OnFrame() {
    CyclePatterns& c = *cycler;
    if (c.curDifficulty == shownDifficulty_ && c.patternIndex == shownIndex_) return;
    shownDifficulty_ = c.curDifficulty;
    shownIndex_ = c.patternIndex;
    static const char* kLists[] = {"beginner", "easy", "medium", "hard", "expert"};
    // Numbers outside 0 to 4 read as medium, matching the list CyclePatterns falls back to.
    const char* list = c.curDifficulty >= 0 && c.curDifficulty < 5 ? kLists[c.curDifficulty] : "medium";
    // The index counts from 0, so index 0 shows as pattern 1.
    label->text = fmt::format("{} list, pattern {}   (W/S list, A/D pattern)", list, c.patternIndex + 1);
}
