#pragma once
// The pattern checker behind `gemwake --check-patterns [PATH...]`: lists every way a pattern
// template is not well formed (bad tag and template indices, unmatched repeat blocks, counts
// below one, an empty fire tag 1, unknown action types, fire tags that call themselves, bullets
// that fire bullets in an endless chain with no wait), with file, tag and action.
#include <iosfwd>
#include <string>
#include <vector>

class BulletPattern;

struct PatternPool {
    std::string scene;  // where the pool was found
    int templates = 0;
    float rank = 0;
};

// Faults of one pattern, each "fire tag 1, action 3 (Fire): ...". Values, counts and the
// per-frame budgets are checked over the whole rank range 0..1 and at every pool's rank; a fault
// that depends on rank names the lowest rank it shows at. With no pools the template indices are
// not checked.
std::vector<std::string> CheckPattern(const BulletPattern& pattern, const std::vector<PatternPool>& pools);

// The bullet pools of the scenes in the build list.
std::vector<PatternPool> FindPatternPools();

// Checks the files and folders given (read as they are, relative ones from the current folder;
// one not found there is looked up in the content folder; none means every pattern under
// templates/patterns). A path found in neither is a fault naming where it looked. Prints one
// line per fault; returns the exit status (0: no faults).
int RunPatternCheck(const std::vector<std::string>& paths, std::ostream& out);
