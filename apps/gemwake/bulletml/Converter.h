#pragma once
// Turns a BulletML document into one of our pattern templates, where our pattern language can
// say the same thing, and refuses it otherwise, naming the element, its line and the reason.
//
// How the two languages line up (libbulletml's reading of BulletML, the one the shooters that
// ship these files were written against):
// - Directions are degrees, 0 up the screen, clockwise, in both: angles carry over unchanged.
//   aim, absolute, relative and sequence become TargetPlayer, Absolute, Relative and Sequence.
//   A bullet's own <direction> and <speed> win over its <fire>'s, as in libbulletml. The first
//   sequence shot of a routine has no shot before it and is aimed (its angle is not used).
// - A BulletML frame is one of our pattern frames (timePerFrame, 1/60 s). Speeds are units per
//   frame: ours are world units per second, so they are multiplied by 60 and by kUnit, the world
//   units one BulletML unit spans (a 300-unit BulletML field across our 10.8-unit-wide view).
// - $rank (0..1) becomes our rank: its coefficient goes to the rank amount of the value. $rand
//   becomes a ranged value. $1, $2... are put in where the reference passes them; a random
//   parameter read in more than one place is refused (BulletML draws it once, ours on each read).
// - Waits: BulletML waits whole frames (it drops the fraction) and goes on at once after a wait
//   of zero; our waits go on at the first frame that reaches them. Fixed waits are written whole,
//   zero waits left out; waits that vary are shifted so ours round the way BulletML does.
// - A repeat becomes StartRepeat/EndRepeat. When its first pass differs from the others (a
//   sequence shot that starts the routine's first chain), the first pass is written out before it.
// - Changes (changeSpeed, changeDirection, a vertical accel) take effect in BulletML from the
//   frame after they start and are complete on frame `term`; ours run at the physics step, their
//   first step as the bullet was. A turn lasts 1.2 frames (a step) less than its term, so that a
//   shot on frame `term` leaves on the finished heading, and one of a frame or less is made at
//   once; a change of speed keeps its term (only motion reads it), and one of a frame or less
//   lasts under a step, never nothing.
// - A sequence turn past half a turn goes a step each physics step: written with a step back at
//   once and a step more at the end, so it starts a step later, as BulletML's; its rate may follow
//   rank but not be random.
// - A vertical accel is our vertical drift (BulletML's y points down the screen, ours up); only a
//   sideways one is refused. Parameters: any number of $N, each put in where it is read.
// - Several top actions run at once in BulletML: each becomes a child object with its own
//   BulletPattern. The pattern faces down the screen, as an obelisk's patterns do. The enemy
//   vanishing in one of them ends them all in BulletML, ours run on: refused where another still
//   fires after the vanish at some rank.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "apps/gemwake/bulletml/Document.h"

namespace bulletml {

// World units one BulletML unit spans.
inline constexpr double kUnit = 0.036;
// BulletML's frames per second: a speed of 1 per frame is 60 * kUnit world units per second.
inline constexpr double kFramesPerSecond = 60;
// The heading our converted patterns face (down the screen), also the firing enemy's direction
// for relative shots of the top actions.
inline constexpr double kFacing = 180;

struct Refusal {
    std::string element;  // "changeSpeed"
    int line = 0;
    std::string reason;
    std::string kind;  // a short key for totals: "accel", "nonlinear", ...
};

struct Conversion {
    nlohmann::ordered_json pattern;  // the template; null when refused
    std::vector<Refusal> refusals;
    std::vector<std::string> notes;  // converted, with a difference worth knowing
    int tops = 0, fireTags = 0, bulletTags = 0;
    // Where each converted top action and each of its bullet tags comes from (document lines), in
    // the order of the patterns: for naming what the pattern checker finds in them.
    std::vector<int> topLines;
    std::vector<std::vector<int>> bulletLines;
    bool ok() const { return refusals.empty() && !pattern.is_null(); }
};

class Converter {
public:
    // `name` names the pattern object; `source` goes into its notes.
    static Conversion Convert(const Node& root, const std::string& name, const std::string& source);
};

}  // namespace bulletml
