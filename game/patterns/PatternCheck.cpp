/*
 * Reads bullet patterns from JSON files and lists what is wrong with them without running them.
 * RunPatternCheck turns paths into files, gathers the bullet pools of the scenes in the build
 * list, builds each file's object tree and hands its patterns to CheckPattern. That fills a
 * Checker, whose Run tests single actions first and then the pattern as a whole: call cycles, shot
 * chains, value ranges, frame budgets and bullet growth. Findings gather as text in one shared
 * list, and the last step prints them and turns their number into an exit code.
 */
#include "game/patterns/PatternCheck.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>
#include <functional>
#include <ostream>

#include "engine/core/Content.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/data/Settings.h"
#include "engine/scene/GameObject.h"
#include "game/patterns/BulletPattern.h"

namespace {

// Both name functions take a plain int so that CheckBlocks can accept either through one pointer
// type, whichever action enum its list uses.
const char* FireName(int t) { return FireActionName(static_cast<FireActionType>(t)); }
const char* BulletName(int t) { return BulletActionName(static_cast<BulletActionType>(t)); }

// The smallest and largest value a ranged value can take at a rank.
std::pair<double, double> RangeOf(const gw::vec3& v, bool random, bool ranked, float rank) {
    // x is the base value, y the other end when random is set, and z the amount added per unit of
    // rank. For (2, 5, 4) with both flags at rank 0.5, the range 2..5 moves up by 2 to 4..7.
    // Without random, y is ignored. The sums are made in double, so a result too large for a float
    // is still there for FiniteFloat to find.
    double lo = v.x, hi = v.x;
    if (random) {
        lo = std::min(v.x, v.y);
        hi = std::max(v.x, v.y);
    }
    if (ranked) {
        const double add = static_cast<double>(v.z) * rank;
        lo += add;
        hi += add;
    }
    return {lo, hi};
}
// Rejects NaN and infinity, and also doubles that are finite but would not fit in a float.
bool FiniteFloat(double d) {
    return std::isfinite(d) && std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max());
}

// Walks a routine as the interpreter would (fire tags with their calls and repeat blocks, or one
// bullet's script) without running it, to find the longest stretch of actions with no wait
// between: the stretch a frame would have to hold. Stops after a bounded number of actions, so
// loops without end end here.
struct Walk {
    // The one field a caller sets. A Walk serves a single run at a single rank, since its findings
    // are never cleared.
    int32_t limit;               // the per-frame budget
    int64_t steps = 0, run = 0;  // actions walked; actions since the last wait
    int depth = 0;               // repeat blocks open
    bool tooDeep = false;        // they opened inside one another past kMaxBlockDepth
    int deepTag = -1, deepAction = -1;
    // Counts the block even when it refuses it, so the caller must lower depth again in both
    // cases. Only the first block that goes too deep is remembered; false tells the walker to
    // stop.
    bool Open(int tag, int action) {
        if (++depth <= BulletPattern::kMaxBlockDepth) return true;
        if (!tooDeep) tooDeep = true, deepTag = tag, deepAction = action;
        return false;
    }
    static constexpr int64_t kMaxSteps = 200000;
    bool over = false;  // a stretch went past the limit
    int overTag = -1, overAction = -1;
    // Called once per action, before the action is looked at. With a limit of 3, the fourth action
    // in a row without a wait sets over and is kept as the place to report. False ends the walk,
    // either for that reason or because kMaxSteps is reached, and in the second case nothing is
    // recorded as wrong.
    bool Count(int tag, int action) {
        ++steps;
        if (++run > limit && !over) {
            over = true;
            overTag = tag;
            overAction = action;
        }
        return !over && steps < kMaxSteps;
    }
    void Waited() { run = 0; }
};

// Holds references to the pattern and the pools, so both must outlive it. Only faults is written
// to, and its order is the order of the checks.
struct Checker {
    const BulletPattern& p;
    const std::vector<PatternPool>& pools;
    std::vector<std::string> faults;

    // Takes the action as a zero-based index and prints it counted from 1, as the tags are, so
    // callers must not add 1 themselves.
    void Add(const std::string& where, int action, const char* type, const std::string& what) {
        faults.push_back(fmt::format("{}, action {} ({}): {}", where, action + 1, type, what));
    }

    // Serves the Fire actions of fire tags and of bullet tags alike, through the BPAction part
    // they share. In a pattern with no bullet tags n is 0, so any index is a fault, shown as
    // outside 1..0.
    void CheckBulletTagIndex(const std::string& where, int j, const char* type, const BPAction& a) {
        int n = static_cast<int>(p.bulletTags.size());
        if (a.bulletTagIndex < 1 || a.bulletTagIndex > n)
            Add(where, j, type,
                fmt::format("bulletTagIndex {} is outside 1..{} (bullet tags count from 1)", a.bulletTagIndex, n));
        // Read as an int because data can hold a number that the enum has no name for.
        int d = static_cast<int>(a.direction);
        if (d < 0 || d > 3) Add(where, j, type, fmt::format("unknown direction {}", d));
    }

    // Stops at the first rank that fails, so an action gives one fault here, and it names the
    // lowest failing rank because Ranks is sorted.
    void CheckRepeat(const std::string& where, int j, const char* type, const BPAction& a) {
        for (const RankPoint& r : Ranks()) {
            int n = a.Repeats(r.rank);
            if (n < 1) {
                Add(where, j, type, fmt::format("repeat count {} is below 1{}", n, r.At()));
                return;
            }
        }
    }

    // Unmatched StartRepeat / EndRepeat in one list.
    template <class A, class Alloc>
    void CheckBlocks(const std::string& where, const std::vector<A, Alloc>& actions, const char* (*name)(int)) {
        // A stack of the StartRepeat actions still open. The numbers 3 and 4 stand for StartRepeat
        // and EndRepeat in both action enums, so this check depends on the two enums agreeing on
        // those values.
        std::vector<int> open;
        for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
            int t = static_cast<int>(actions[static_cast<size_t>(j)].type);
            if (t == 3)
                open.push_back(j);
            else if (t == 4) {
                if (open.empty())
                    Add(where, j, name(t), "EndRepeat outside any repeat block");
                else
                    open.pop_back();
            }
        }
        // Whatever is left was never closed. For StartRepeat, StartRepeat, EndRepeat the end
        // closes the inner block, and action 1 is the one reported.
        for (int j : open) Add(where, j, name(3), "StartRepeat has no matching EndRepeat");
    }

    // Covers the faults that one action or one tag shows by itself, then calls the checks that
    // need the whole pattern.
    void Run() {
        const int nf = static_cast<int>(p.fireTags.size());
        // Testing for no tags first keeps fireTags[0] from being read in an empty list. Tag 1
        // matters more than the others because the budget walk starts there.
        if (nf == 0 || p.fireTags[0].actions.empty()) faults.push_back("fire tag 1 has no actions");
        for (int i = 0; i < nf; ++i) {
            std::string where = fmt::format("fire tag {}", i + 1);
            const auto& actions = p.fireTags[static_cast<size_t>(i)].actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const FireAction& a = actions[static_cast<size_t>(j)];
                // The raw number is kept beside the enum so that the default case can print a type
                // it does not know.
                int t = static_cast<int>(a.type);
                const char* type = FireName(t);
                switch (a.type) {
                    case FireActionType::Fire:
                        CheckBulletTagIndex(where, j, type, a);
                        break;
                    case FireActionType::CallFireTag:
                        if (a.fireTagIndex < 1 || a.fireTagIndex > nf)
                            Add(where, j, type,
                                fmt::format("fireTagIndex {} is outside 1..{} (fire tags count from 1)", a.fireTagIndex,
                                            nf));
                        break;
                    case FireActionType::StartRepeat:
                        CheckRepeat(where, j, type, a);
                        break;
                    case FireActionType::Wait:
                    case FireActionType::EndRepeat:
                        break;
                    default:
                        Add(where, j, type, fmt::format("unknown fire action type {}", t));
                }
            }
            CheckBlocks(where, actions, &FireName);
        }
        const int nb = static_cast<int>(p.bulletTags.size());
        for (int k = 0; k < nb; ++k) {
            const BulletTag& bt = p.bulletTags[static_cast<size_t>(k)];
            std::string where = fmt::format("bullet tag {}", k + 1);
            // One fault per tag however many scenes' pools are too small for it, against the smallest.
            std::string tooSmall;
            // -1 means that no pool has failed yet; a pool's template count replaces it at the
            // first failure.
            int smallest = -1;
            // With templateIndex 4 and pools of 3, 4 and 6 templates, the first two fail, smallest
            // ends at 3 and the message gives 0..2 with both scenes named. A negative index fails
            // in every pool. With no pools the loop does nothing and the index goes unchecked.
            for (auto& pool : pools)
                if (bt.templateIndex < 0 || bt.templateIndex >= pool.templates) {
                    tooSmall += (tooSmall.empty() ? "" : ", ") + pool.scene;
                    if (smallest < 0 || pool.templates < smallest) smallest = pool.templates;
                }
            if (!tooSmall.empty())
                faults.push_back(
                    fmt::format("{}: templateIndex {} is outside 0..{} (the bullet templates of the pool in {})", where,
                                bt.templateIndex, smallest - 1, tooSmall));
            const auto& actions = *bt.actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const BulletAction& a = actions[static_cast<size_t>(j)];
                int t = static_cast<int>(a.type);
                const char* type = BulletName(t);
                switch (a.type) {
                    case BulletActionType::Fire:
                        CheckBulletTagIndex(where, j, type, a);
                        break;
                    case BulletActionType::StartRepeat:
                        CheckRepeat(where, j, type, a);
                        break;
                    // This action turns a bullet and fires none, so it has no bullet tag to test
                    // and its direction is tested here instead of in CheckBulletTagIndex.
                    case BulletActionType::ChangeDirection: {
                        int d = static_cast<int>(a.direction);
                        if (d < 0 || d > 3) Add(where, j, type, fmt::format("unknown direction {}", d));
                        break;
                    }
                    case BulletActionType::Wait:
                    case BulletActionType::ChangeSpeed:
                    case BulletActionType::VerticalChangeSpeed:
                    case BulletActionType::EndRepeat:
                    case BulletActionType::Deactivate:
                        break;
                    default:
                        Add(where, j, type, fmt::format("unknown bullet action type {}", t));
                }
            }
            CheckBlocks(where, actions, &BulletName);
        }
        // These checks step over or stop at tag indices that are out of range without adding a
        // fault, because the loops above have already reported them.
        CheckCallCycles();
        CheckShotChains();
        CheckValues();
        CheckBudgets();
        CheckFanOut();
    }

    // The ranks a check looks at, lowest first: a pool's rank is set in its scene, and the
    // workbench moves it over 0..1, so that whole range and every pool's own rank. Values, counts
    // and stretches follow rank linearly or in products of repeat counts, so a fault anywhere in
    // the range shows at its ends or at one of the quarter points between.
    struct RankPoint {
        // One rank to test, with the scene that uses it where there is one, so that a message can
        // say where the fault would be met.
        float rank = 0;
        std::string scene;  // the pool whose rank it is, if any
        std::string At() const {
            return fmt::format(" at rank {}{}", rank, scene.empty() ? std::string() : " (" + scene + ")");
        }
    };
    // Pools at 0.5 and 1.5 give 0, 0.25, 0.5, 0.75, 1 and 1.5, with scene names on 0.5 and 1.5
    // alone. Pool ranks outside 0..1 are kept as they are.
    std::vector<RankPoint> Ranks() const {
        std::vector<RankPoint> ranks;
        for (float r : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) ranks.push_back({r, {}});
        for (auto& pool : pools) {
            // A pool whose rank is already listed adds no second entry; it only lends its scene
            // name if none is there yet. When two pools share a rank, the first one found is
            // named.
            auto same =
                std::find_if(ranks.begin(), ranks.end(), [&](const RankPoint& r) { return r.rank == pool.rank; });
            if (same == ranks.end())
                ranks.push_back({pool.rank, pool.scene});
            else if (same->scene.empty())
                same->scene = pool.scene;
        }
        // Pool ranks were added at the end. Sorting puts them in place, which callers need: they
        // stop at the first failing rank, and CheckFanOut takes the last entry as the highest.
        std::stable_sort(ranks.begin(), ranks.end(),
                         [](const RankPoint& a, const RankPoint& b) { return a.rank < b.rank; });
        return ranks;
    }

    // Every speed, angle, wait and count the interpreter would compute, at every rank in use.
    void CheckValues() {
        // Tests one field at each rank and leaves after its first fault, so a field is reported
        // once, at the lowest rank where it fails. The finite test comes first because a NaN would
        // pass both speed comparisons.
        const auto check = [&](const std::string& where, int j, const char* type, const char* field, const gw::vec3& v,
                               bool random, bool ranked, bool isSpeed) {
            for (const RankPoint& r : Ranks()) {
                auto [lo, hi] = RangeOf(v, random, ranked, r.rank);
                if (!FiniteFloat(lo) || !FiniteFloat(hi)) {
                    Add(where, j, type, fmt::format("{} is not a finite number{}", field, r.At()));
                    return;
                }
                // A speed of exactly kMaxSpeed in either direction is accepted. Both ends are
                // tested because a random or ranked speed can be negative.
                if (isSpeed && (lo < -PatternLimits::kMaxSpeed || hi > PatternLimits::kMaxSpeed)) {
                    // The message shows the end of the range farther from zero. For -300..100 it
                    // prints -300.
                    Add(where, j, type,
                        fmt::format("{} reaches {:g}{}, beyond +-{} units per second: such a shot fires nothing", field,
                                    std::fabs(lo) > std::fabs(hi) ? lo : hi, r.At(), PatternLimits::kMaxSpeed));
                    return;
                }
            }
        };
        const auto checkCount = [&](const std::string& where, int j, const char* type, const BPAction& a) {
            for (const RankPoint& r : Ranks()) {
                // Worked out in double so that a count too large for an int can be seen before any
                // conversion. Here y is the growth per unit of rank: (2, 4) with rankRepeat gives
                // 4 at rank 0.5. The bound is 2 to the power 31.
                const double n = static_cast<double>(a.repeatCount.x) +
                                 (a.rankRepeat ? static_cast<double>(a.repeatCount.y) * r.rank : 0.0);
                if (!std::isfinite(n) || std::fabs(n) >= 2147483648.0) {
                    Add(where, j, type, fmt::format("repeat count {:g}{} is beyond a 32-bit count", n, r.At()));
                    return;
                }
            }
        };
        // Tests only the fields that this shot uses. The angle is skipped when useParam is set,
        // and the speed when the action does not overwrite it; in that case the bullet tag's own
        // speed counts, which is tested further down.
        const auto shot = [&](const std::string& where, int j, const char* type, const BPAction& a) {
            if (!a.useParam) check(where, j, type, "angle", a.angle, a.randomAngle, a.rankAngle, false);
            if (a.overwriteBulletSpeed) check(where, j, type, "speed", a.speed, a.randomSpeed, a.rankSpeed, true);
            // Rank has no part in this range, so one test is enough and the message names no rank.
            if (a.passParam && (!FiniteFloat(a.paramRange.x) || !FiniteFloat(a.paramRange.y)))
                Add(where, j, type, "paramRange is not a finite range");
        };
        for (size_t i = 0; i < p.fireTags.size(); ++i) {
            const std::string where = fmt::format("fire tag {}", i + 1);
            const auto& actions = p.fireTags[i].actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const FireAction& a = actions[static_cast<size_t>(j)];
                const char* type = FireName(static_cast<int>(a.type));
                if (a.type == FireActionType::Wait)
                    check(where, j, type, "waitTime", a.waitTime, a.randomWait, a.rankWait, false);
                else if (a.type == FireActionType::Fire)
                    shot(where, j, type, a);
                else if (a.type == FireActionType::StartRepeat)
                    checkCount(where, j, type, a);
            }
        }
        for (size_t k = 0; k < p.bulletTags.size(); ++k) {
            const BulletTag& bt = p.bulletTags[k];
            const std::string where = fmt::format("bullet tag {}", k + 1);
            // The tag's own speed belongs to no action, so this fault goes straight into the list
            // without an action number. One message serves both a speed that is not finite and one
            // that is too high.
            for (const RankPoint& r : Ranks()) {
                auto [lo, hi] = RangeOf(bt.speed, bt.randomSpeed, bt.rankSpeed, r.rank);
                if (!FiniteFloat(lo) || !FiniteFloat(hi) || lo < -PatternLimits::kMaxSpeed ||
                    hi > PatternLimits::kMaxSpeed) {
                    faults.push_back(
                        fmt::format("{}: speed reaches {:g}{}, beyond +-{} units per second: its shots fire nothing",
                                    where, std::fabs(lo) > std::fabs(hi) ? lo : hi, r.At(), PatternLimits::kMaxSpeed));
                    break;
                }
            }
            const auto& actions = *bt.actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const BulletAction& a = actions[static_cast<size_t>(j)];
                const char* type = BulletName(static_cast<int>(a.type));
                switch (a.type) {
                    case BulletActionType::Wait:
                        check(where, j, type, "waitTime", a.waitTime, a.randomWait, a.rankWait, false);
                        break;
                    // The two fields are tested separately, so one action can give a fault for
                    // each of them.
                    case BulletActionType::ChangeDirection:
                        check(where, j, type, "waitTime", a.waitTime, a.randomWait, a.rankWait, false);
                        check(where, j, type, "angle", a.angle, a.randomAngle, a.rankAngle, false);
                        break;
                    case BulletActionType::ChangeSpeed:
                    case BulletActionType::VerticalChangeSpeed:
                        check(where, j, type, "waitTime", a.waitTime, a.randomWait, a.rankWait, false);
                        check(where, j, type, "speed", a.speed, a.randomSpeed, a.rankSpeed, true);
                        break;
                    case BulletActionType::Fire:
                        shot(where, j, type, a);
                        break;
                    case BulletActionType::StartRepeat:
                        checkCount(where, j, type, a);
                        break;
                    default:
                        break;
                }
            }
        }
    }

    // Fire tag 1 as the interpreter runs it, and each bullet tag's script as one bullet runs it:
    // a stretch with no wait longer than the per-frame budget is spread over frames at run time.
    void CheckBudgets() {
        // Ranks are tried from the lowest, and the first fault ends the loop, so a pattern that is
        // too long at several ranks is reported once. Each rank gets a new Walk, as the repeat
        // counts may differ.
        for (const RankPoint& r : Ranks()) {
            // Only the first tag is started here. The others are walked when a CallFireTag reaches
            // them, so a tag that nothing calls has no budget fault.
            if (!p.fireTags.empty() && !p.fireTags[0].actions.empty()) {
                Walk w{BulletPattern::kActionsPerFrame};
                WalkFireTag(w, 0, r.rank, 0);
                // Either finding stops the walk at once, so tooDeep and over are never both set. A
                // walk that ended at kMaxSteps, or at a fault already reported, sets neither and
                // adds nothing.
                if (w.tooDeep) {
                    ReportDeep(fmt::format("fire tag {}", w.deepTag + 1), w.deepAction, "StartRepeat");
                    break;
                }
                if (w.over) {
                    // overTag may be a called tag and not tag 1, so the type name is looked up in
                    // that tag. Both indices are valid whenever over is set, because Count is
                    // called only after the cursor has been tested against the list's length.
                    ReportBudget(fmt::format("fire tag {}", w.overTag + 1), w.overAction,
                                 FireName(static_cast<int>(p.fireTags[static_cast<size_t>(w.overTag)]
                                                               .actions[static_cast<size_t>(w.overAction)]
                                                               .type)),
                                 BulletPattern::kActionsPerFrame, r);
                    break;
                }
            }
        }
        for (size_t k = 0; k < p.bulletTags.size(); ++k) {
            const auto& actions = *p.bulletTags[k].actions;
            for (const RankPoint& r : Ranks()) {
                // Scripts have a budget of their own, separate from the fire tags'. The walk
                // starts afresh for each tag, as each bullet runs its own script.
                Walk w{BulletPattern::kBulletActionsPerFrame};
                int idx = 0;
                WalkScript(w, actions, idx, false, r.rank);
                if (w.tooDeep) {
                    // WalkScript records 0 as the tag, so the name has to come from k.
                    ReportDeep(fmt::format("bullet tag {}", k + 1), w.deepAction, "StartRepeat");
                    break;
                }
                if (w.over) {
                    ReportBudget(fmt::format("bullet tag {}", k + 1), w.overAction,
                                 BulletName(static_cast<int>(actions[static_cast<size_t>(w.overAction)].type)),
                                 BulletPattern::kBulletActionsPerFrame, r);
                    break;
                }
            }
        }
    }
    // Take any action, a block of 2 passes and, directly inside it, a block of 0. The empty block
    // sets the cursor to index 0, the caller steps to 1, and the outer block opens again inside
    // itself. This goes on until kMaxBlockDepth or the action limit is passed.
    void ReportDeep(const std::string& where, int j, const char* type) {
        Add(where, j, type,
            fmt::format("repeat blocks open inside one another more than {} deep (a block that runs no times sends "
                        "the cursor back to the start): the run ends there",
                        BulletPattern::kMaxBlockDepth));
    }
    // Names the first action that did not fit, counted over called tags and repeat passes
    // together, and the lowest rank at which that happens.
    void ReportBudget(const std::string& where, int j, const char* type, int32_t budget, const RankPoint& r) {
        Add(where, j, type,
            fmt::format("more than {} actions with no wait between{}: the rest of each such stretch waits for the "
                        "next frame",
                        budget, r.At()));
    }

    // One run of fire tag i (or one repeat block of it, entered at its StartRepeat); false once the
    // walk stops. Mirrors BulletPattern's RunFire and RunNestedFire.
    bool WalkFireTag(Walk& w, int i, float rank, int depth, int* cursor = nullptr) {
        const auto& actions = p.fireTags[static_cast<size_t>(i)].actions;
        const int n = static_cast<int>(actions.size());
        // A run of a whole tag uses its own cursor, while a repeat block moves its caller's cursor
        // through the reference. That is how the caller learns where the block ended and goes on
        // from there.
        int own = 0;
        int& idx = cursor ? *cursor : own;
        const bool inBlock = cursor != nullptr;
        int start = 0, count = 1, passes = 0;
        // Lowers the block depth on every way out of the function, the early returns included. A
        // run of a whole tag leaves on false and subtracts 0.
        struct Close {
            Walk& w;
            bool on;
            ~Close() { w.depth -= on; }
        } close{w, false};
        if (inBlock) {
            start = idx;
            // Set before Open is called, because Open raises the depth even when it returns false.
            close.on = true;
            if (!w.Open(i, idx)) return false;
            count = actions[static_cast<size_t>(start)].Repeats(rank);
            ++idx;
            // The cursor goes to 0 and the caller then adds 1, so a block with no passes continues
            // at the tag's second action, not after its EndRepeat.
            if (count < 1) {
                idx = 0;
                return true;
            }
        }
        // A whole tag ends when the cursor passes the last action. A block must not end that way:
        // it leaves through its EndRepeat or through an early return, hence the separate test on
        // the next line.
        while (inBlock || idx < n) {
            if (idx >= n) return false;  // a block that runs off the end is a fault: the run ends
            // Repeat actions use up the budget too. StartRepeat with 3 passes, one Fire and
            // EndRepeat come to 1 + 3 * 2 = 7 actions.
            if (!w.Count(i, idx)) return false;
            const FireAction& a = actions[static_cast<size_t>(idx)];
            switch (a.type) {
                case FireActionType::Wait:
                    // A Wait ends the stretch whatever its time is, even zero.
                    w.Waited();
                    break;
                case FireActionType::CallFireTag: {
                    const int k = a.fireTagIndex - 1;
                    if (k < 0 || k >= static_cast<int>(p.fireTags.size())) return false;
                    // Calling a tag with no actions costs this one action and nothing more.
                    if (p.fireTags[static_cast<size_t>(k)].actions.empty()) break;
                    // Ends the recursion when tags call each other in a circle with too few
                    // actions to pass the limit first. CheckCallCycles is what reports the circle.
                    if (depth >= 64) return false;
                    // A called fire tag opens blocks on a cursor of its own.
                    const int open = std::exchange(w.depth, 0);
                    const bool goOn = WalkFireTag(w, k, rank, depth + 1);
                    w.depth = open;
                    if (!goOn) return false;
                    break;
                }
                case FireActionType::Fire:
                    if (a.bulletTagIndex < 1 || a.bulletTagIndex > static_cast<int>(p.bulletTags.size()))
                        return false;  // a fault: the run ends
                    break;
                case FireActionType::StartRepeat:
                    // Passing &idx makes this a block of the same tag. The call depth stays the
                    // same, because blocks have their own limit in Walk::Open.
                    if (!WalkFireTag(w, i, rank, depth, &idx)) return false;
                    break;
                case FireActionType::EndRepeat:
                    // With 3 passes, the first two ends send the cursor back to the action after
                    // StartRepeat, and continue skips the step forward. The third returns with the
                    // cursor on EndRepeat, and the caller steps past it. Outside a block the
                    // action does nothing.
                    if (inBlock) {
                        if (++passes < count) {
                            idx = start + 1;
                            continue;
                        }
                        return true;
                    }
                    break;
                default:
                    break;
            }
            ++idx;
        }
        return true;
    }

    // One bullet's script (or a repeat block of it); mirrors Bullet::RunActions. A change that
    // the script waits for waits only when it takes time.
    bool WalkScript(Walk& w, const std::vector<BulletAction>& actions, int& idx, bool inBlock, float rank) {
        // Works like WalkFireTag, but the cursor always belongs to the caller, and inBlock says
        // whether idx marks a StartRepeat to enter or is to be reset to the beginning.
        const int n = static_cast<int>(actions.size());
        int start = 0, count = 1, passes = 0;
        struct Close {
            Walk& w;
            bool on;
            ~Close() { w.depth -= on; }
        } close{w, false};
        if (inBlock) {
            start = idx;
            close.on = true;
            if (!w.Open(0, idx)) return false;
            count = actions[static_cast<size_t>(start)].Repeats(rank);
            ++idx;
            if (count < 1) {
                idx = 0;
                return true;
            }
        } else {
            idx = 0;
        }
        while (inBlock || idx < n) {
            if (idx >= n) return false;
            // The tag number is a placeholder here, since a script never leaves its own tag.
            if (!w.Count(0, idx)) return false;
            const BulletAction& a = actions[static_cast<size_t>(idx)];
            switch (a.type) {
                case BulletActionType::Wait:
                    w.Waited();
                    break;
                case BulletActionType::ChangeDirection:
                case BulletActionType::ChangeSpeed:
                case BulletActionType::VerticalChangeSpeed:
                    // The upper end of the range decides. A random waitTime between 0 and 2 counts
                    // as a wait although it may come out as 0, while a change with waitForChange
                    // off never does.
                    if (a.waitForChange && RangeOf(a.waitTime, a.randomWait, a.rankWait, rank).second > 0) w.Waited();
                    break;
                case BulletActionType::StartRepeat:
                    if (!WalkScript(w, actions, idx, true, rank)) return false;
                    break;
                case BulletActionType::EndRepeat:
                    if (inBlock) {
                        if (++passes < count) {
                            idx = start + 1;
                            continue;
                        }
                        return true;
                    }
                    break;
                // Returning false ends the whole walk through all open blocks. Nothing after this
                // action would run, and the walk holds no fault because of it.
                case BulletActionType::Deactivate:
                    return false;
                case BulletActionType::Fire:
                    if (a.bulletTagIndex < 1 || a.bulletTagIndex > static_cast<int>(p.bulletTags.size()))
                        return false;  // a fault: the script ends
                    break;
                default:
                    break;
            }
            ++idx;
        }
        return true;
    }

    // Bullets that fire bullets that fire bullets: where, around a loop of bullet tags, the
    // bullets fired add up to more than one per bullet, their number grows without end (until
    // the pool's maxFanOut stops it). Each bullet of tag k fires `weight` bullets of tag m over
    // its life: its Fire actions of tag m times the repeat counts around them.
    void CheckFanOut() {
        const int nb = static_cast<int>(p.bulletTags.size());
        if (nb == 0) return;
        // Repeat counts are taken at the highest rank only, and rank has no other part in this
        // check.
        const float rank = Ranks().back().rank;
        std::vector<std::vector<double>> weight(static_cast<size_t>(nb),
                                                std::vector<double>(static_cast<size_t>(nb), 0));
        // Remembers the first Fire action from one tag to another, for the message; -1 means there
        // is none.
        std::vector<std::vector<int>> firstFire(static_cast<size_t>(nb), std::vector<int>(static_cast<size_t>(nb), -1));
        for (int k = 0; k < nb; ++k) {
            const auto& actions = *p.bulletTags[static_cast<size_t>(k)].actions;
            // A stack of how often the current action runs. The 1 at the bottom is for actions
            // outside any block and is never popped, even by an unmatched EndRepeat. Inside a
            // block of 3 that holds a block of 4 the top is 12.
            std::vector<double> times{1.0};
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const BulletAction& a = actions[static_cast<size_t>(j)];
                // A negative count is taken as 0, so that the shots inside add nothing instead of
                // taking away from the total.
                if (a.type == BulletActionType::StartRepeat)
                    times.push_back(times.back() * std::max(0, a.Repeats(rank)));
                else if (a.type == BulletActionType::EndRepeat && times.size() > 1)
                    times.pop_back();
                else if (a.type == BulletActionType::Fire && a.bulletTagIndex >= 1 && a.bulletTagIndex <= nb) {
                    const auto m = static_cast<size_t>(a.bulletTagIndex - 1);
                    weight[static_cast<size_t>(k)][m] += times.back();
                    if (firstFire[static_cast<size_t>(k)][m] < 0) firstFire[static_cast<size_t>(k)][m] = j;
                }
            }
        }
        // Tags that reach each other form a loop; it grows unless it is one simple ring of single shots.
        std::vector<std::vector<bool>> reach(static_cast<size_t>(nb),
                                             std::vector<bool>(static_cast<size_t>(nb), false));
        // Starts with the tags that each tag fires directly; the next loop adds those reached by
        // way of others.
        for (int a = 0; a < nb; ++a)
            for (int b = 0; b < nb; ++b)
                reach[static_cast<size_t>(a)][static_cast<size_t>(b)] =
                    weight[static_cast<size_t>(a)][static_cast<size_t>(b)] > 0;
        // The tag in the middle has to be the outermost loop. By the time m is tried, reach
        // already holds all paths that go through lower-numbered tags, so one round finds paths of
        // any length.
        for (int m = 0; m < nb; ++m)
            for (int a = 0; a < nb; ++a)
                for (int b = 0; b < nb; ++b)
                    if (reach[static_cast<size_t>(a)][static_cast<size_t>(m)] &&
                        reach[static_cast<size_t>(m)][static_cast<size_t>(b)])
                        reach[static_cast<size_t>(a)][static_cast<size_t>(b)] = true;
        std::vector<bool> done(static_cast<size_t>(nb), false);
        for (int k = 0; k < nb; ++k) {
            // A tag that cannot come back to itself is in no loop. Tags already handled as part of
            // an earlier loop are skipped, so each loop gives one fault at most.
            if (done[static_cast<size_t>(k)] || !reach[static_cast<size_t>(k)][static_cast<size_t>(k)]) continue;
            std::vector<int> loop;
            // Collects the tags that k reaches and that reach k in turn. When k fires only itself,
            // the loop is k alone.
            for (int m = 0; m < nb; ++m)
                if (reach[static_cast<size_t>(k)][static_cast<size_t>(m)] &&
                    reach[static_cast<size_t>(m)][static_cast<size_t>(k)])
                    loop.push_back(m);
            double inside = 0;
            int from = -1, to = -1;
            for (int a : loop) {
                done[static_cast<size_t>(a)] = true;
                // Only shots that stay within the loop are added up; bullets of other tags fired
                // on the way do not feed it. The first such pair is kept as the place to report.
                for (int b : loop)
                    if (weight[static_cast<size_t>(a)][static_cast<size_t>(b)] > 0) {
                        inside += weight[static_cast<size_t>(a)][static_cast<size_t>(b)];
                        if (from < 0) from = a, to = b;
                    }
            }
            // Weights are whole numbers, and n tags need at least n shots to form a loop, so a sum
            // of n means a plain ring of single shots. Tags 1 and 2 firing each other once give 2
            // and pass; if tag 1 fires two, the sum is 3 and is reported.
            if (inside <= static_cast<double>(loop.size())) continue;
            std::string tags;
            for (int a : loop) tags += (tags.empty() ? "" : ", ") + std::to_string(a + 1);
            Add(fmt::format("bullet tag {}", from + 1), firstFire[static_cast<size_t>(from)][static_cast<size_t>(to)],
                "Fire",
                fmt::format("bullets of tags {} fire more than one bullet of those tags each: their number grows "
                            "without end until the pool's maxFanOut stops it",
                            tags));
        }
    }

    // Fire tags run to their end and the language has no conditions: a call cycle never ends.
    void CheckCallCycles() {
        // A depth-first search along the calls, where meeting a tag that is still on the current
        // path means a cycle.
        const int nf = static_cast<int>(p.fireTags.size());
        std::vector<int> state(static_cast<size_t>(nf), 0);  // 0 new, 1 on the path, 2 done
        // Held in a std::function so that the lambda can call itself by name.
        std::function<void(int)> visit = [&](int i) {
            state[static_cast<size_t>(i)] = 1;
            const auto& actions = p.fireTags[static_cast<size_t>(i)].actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const FireAction& a = actions[static_cast<size_t>(j)];
                if (a.type != FireActionType::CallFireTag || a.fireTagIndex < 1 || a.fireTagIndex > nf) continue;
                int k = a.fireTagIndex - 1;
                if (p.fireTags[static_cast<size_t>(k)].actions.empty()) continue;
                // If tag 1 calls 2 and tag 2 calls 1, the fault goes to the call in tag 2. A tag
                // that calls itself is found too, as it was marked before its actions were read.
                if (state[static_cast<size_t>(k)] == 1)
                    Add(fmt::format("fire tag {}", i + 1), j, "CallFireTag",
                        fmt::format("calls fire tag {}, which is already running: the calls never end", k + 1));
                else if (state[static_cast<size_t>(k)] == 0)
                    visit(k);
            }
            // Done tags are not visited again and give no fault, so two tags may both call a
            // third.
            state[static_cast<size_t>(i)] = 2;
        };
        // Starts from every tag not yet visited, so cycles that tag 1 never reaches are found as
        // well.
        for (int i = 0; i < nf; ++i)
            if (state[static_cast<size_t>(i)] == 0) visit(i);
    }

    // A bullet whose script fires, before any wait, a bullet whose script does the same...
    void CheckShotChains() {
        const int nb = static_cast<int>(p.bulletTags.size());
        // Decides on the action alone and does not look at rank: a change that is waited for
        // counts when its base time is above 0 or its time is random.
        auto waits = [](const BulletAction& a) {
            if (a.type == BulletActionType::Wait) return true;
            bool change = a.type == BulletActionType::ChangeDirection || a.type == BulletActionType::ChangeSpeed ||
                          a.type == BulletActionType::VerticalChangeSpeed;
            return change && a.waitForChange && (a.waitTime.x > 0 || a.randomWait);
        };
        std::vector<std::vector<std::pair<int, int>>> edges(static_cast<size_t>(nb));  // (target, action)
        // Takes from each script only the shots before its first wait or Deactivate, as later ones
        // cannot follow without a pause. Repeat counts are not used here.
        for (int k = 0; k < nb; ++k) {
            const auto& actions = *p.bulletTags[static_cast<size_t>(k)].actions;
            for (int j = 0; j < static_cast<int>(actions.size()); ++j) {
                const BulletAction& a = actions[static_cast<size_t>(j)];
                if (waits(a) || a.type == BulletActionType::Deactivate) break;
                if (a.type == BulletActionType::Fire && a.bulletTagIndex >= 1 && a.bulletTagIndex <= nb)
                    edges[static_cast<size_t>(k)].push_back({a.bulletTagIndex - 1, j});
            }
        }
        std::vector<int> state(static_cast<size_t>(nb), 0);
        std::function<void(int)> visit = [&](int k) {
            state[static_cast<size_t>(k)] = 1;
            for (auto [m, j] : edges[static_cast<size_t>(k)]) {
                // Same three states as in CheckCallCycles. Tag 1 firing 2 at once and 2 firing 1
                // at once is reported on the Fire in tag 2. A single wait ahead of either shot
                // removes that link and the fault.
                if (state[static_cast<size_t>(m)] == 1)
                    Add(fmt::format("bullet tag {}", k + 1), j, "Fire",
                        fmt::format(
                            "fires bullet tag {} before any wait, which fires again before any wait: an endless chain",
                            m + 1));
                else if (state[static_cast<size_t>(m)] == 0)
                    visit(m);
            }
            state[static_cast<size_t>(k)] = 2;
        };
        for (int k = 0; k < nb; ++k)
            if (state[static_cast<size_t>(k)] == 0) visit(k);
    }
};

// Goes through the objects of a scene and their children and adds one entry for each BulletManager
// component, so a scene with two gives two pools under the same name.
void FindPools(const gw::Json& objects, const std::string& scene, std::vector<PatternPool>& out) {
    // Callers may pass anything found under the key; what is not an array simply adds nothing.
    if (!objects.is_array()) return;
    for (const auto& o : objects) {
        if (!o.is_object()) continue;
        if (auto c = o.find("components"); c != o.end() && c->is_array())
            for (const auto& comp : *c)
                if (comp.is_object() && comp.value("type", "") == "BulletManager") {
                    // Fields that the component lacks, or holds as another type, keep the defaults
                    // of PatternPool.
                    PatternPool pool;
                    pool.scene = scene;
                    if (auto t = comp.find("bulletTemplates"); t != comp.end() && t->is_array())
                        pool.templates = static_cast<int>(t->size());
                    if (auto r = comp.find("rank"); r != comp.end() && r->is_number()) pool.rank = r->get<float>();
                    out.push_back(pool);
                }
        if (auto ch = o.find("children"); ch != o.end()) FindPools(*ch, scene, out);
    }
}

// Where a path given to the checker is read: as it is (absolute, or from the current folder), as
// the files named on any command line are; failing that, as a content path, for the names the
// game's own files go by ("templates/patterns/m01_splitters.json"). Empty, with `error` naming
// every place it looked, when it is in neither.
std::string LocatePatternPath(const std::string& p, std::string& error) {
    namespace fs = std::filesystem;
    // The overloads that take an error code are used so that a path which cannot be read counts as
    // not found and does not throw.
    std::error_code ec;
    const fs::path given(p);
    if (fs::exists(given, ec)) return p;
    // An absolute path names one place only, so the content folder is not tried.
    if (given.is_absolute()) {
        error = fmt::format("{}: no such file or folder", p);
        return {};
    }
    // The full form is made for the error message alone; when the file exists, the path is
    // returned just as it was given.
    const std::string here = (fs::current_path(ec) / given).lexically_normal().string();
    std::string content;
    try {
        content = gw::Content::FullPath(p);
    } catch (const std::exception&) {
        // not a content path (a ".." step, say): only the current folder counts
    }
    // An empty content means that the lookup threw, and then the message below names only the
    // current folder.
    if (!content.empty() && fs::exists(content, ec)) return content;
    error = content.empty() ? fmt::format("{}: no such file or folder (looked at {})", p, here)
                            : fmt::format("{}: no such file or folder (looked at {}, then in the content folder at {})",
                                          p, here, content);
    return {};
}

}  // namespace

// The Checker lives only for this call, which keeps its references valid. An empty result means no
// faults, and empty pools switch off only the test of templateIndex.
std::vector<std::string> CheckPattern(const BulletPattern& pattern, const std::vector<PatternPool>& pools) {
    Checker c{pattern, pools, {}};
    c.Run();
    return c.faults;
}

// Failures here are not passed on. If the settings cannot be loaded, the list of scenes stays
// empty and the caller gets no pools.
std::vector<PatternPool> FindPatternPools() {
    std::vector<PatternPool> pools;
    std::vector<std::string> scenes;
    try {
        scenes = gw::Settings::Load().scenes();
    } catch (const std::exception&) {}
    for (const std::string& name : scenes) {
        std::string path = "scenes/" + name + ".json";
        if (!gw::Content::Exists(path)) continue;
        // The try is inside the loop so that one unreadable scene does not lose the pools of the
        // others.
        try {
            gw::Json j = gw::Content::ReadJson(path);
            // The label put together here is what messages show as the scene, both for templates
            // and for ranks.
            if (auto o = j.find("objects"); o != j.end()) FindPools(*o, "scene " + name, pools);
        } catch (const std::exception&) {
            // A broken scene is the scene loader's to report.
        }
    }
    return pools;
}

// Returns 0 when nothing was found and 1 otherwise. Paths that are missing and files that cannot
// be read count as faults too, and neither ends the run.
int RunPatternCheck(const std::vector<std::string>& paths, std::ostream& out) {
    namespace fs = std::filesystem;
    // What to read, and how messages name it.
    struct File {
        std::string path, name;
    };
    std::vector<File> files;
    std::vector<std::string> roots;
    // Empty strings are dropped before deciding what to check, so a call with nothing but empty
    // strings checks the whole library.
    for (const std::string& p : paths)
        if (!p.empty()) roots.push_back(p);
    const bool all = roots.empty();
    if (all) roots.push_back("templates/patterns");
    int faults = 0;
    for (const std::string& p : roots) {
        std::string full, error;
        if (all) {
            full = gw::Content::FullPath(p);  // the game's own library, in the content folder
        } else {
            full = LocatePatternPath(p, error);
            if (full.empty()) {
                out << error << "\n";
                ++faults;
                continue;
            }
        }
        std::error_code ec;
        if (fs::is_directory(full, ec)) {
            std::vector<std::string> found;
            for (auto& e : fs::recursive_directory_iterator(full, ec))
                if (e.is_regular_file() && e.path().extension() == ".json") found.push_back(e.path().string());
            // The order in which a folder is read is not fixed, so sorting keeps the output the
            // same from one run to the next.
            std::sort(found.begin(), found.end());
            // A folder without JSON files counts as a fault, so that a wrong path cannot pass as a
            // successful check.
            if (found.empty()) {
                out << p << ": no pattern files here\n";
                ++faults;
            }
            for (const std::string& f : found) files.push_back({f, f});
        } else {
            // A file given by name is read whatever its extension, and messages show it as it was
            // typed.
            files.push_back({full, p});
        }
    }
    // Read once, as all files are checked against the same scenes. Having no pools gives a note,
    // not a fault, and leaves the exit code alone.
    std::vector<PatternPool> pools = FindPatternPools();
    if (pools.empty()) out << "note: no scene in the build list has a BulletManager; template indices not checked\n";
    for (const auto& [path, file] : files) {
        try {
            gw::Json j = gw::Content::ReadJsonFile(path, file);
            // The tree owns the components found below, so it must stay alive until the loop over
            // patterns has ended.
            std::unique_ptr<gw::GameObject> tree = gw::BuildTemplateTree(j, file);
            std::vector<BulletPattern*> patterns = tree->GetComponentsInChildren<BulletPattern>(true);
            if (patterns.empty()) {
                out << file << ": no BulletPattern component\n";
                ++faults;
            }
            for (BulletPattern* bp : patterns) {
                // A pattern on the root object is named by its file alone; one further down also
                // gets its object's path, which tells several patterns in one file apart.
                std::string where =
                    &bp->gameObject() == tree.get() ? file : file + ": object '" + bp->gameObject().Path() + "'";
                for (const std::string& f : CheckPattern(*bp, pools)) {
                    out << where << ": " << f << "\n";
                    ++faults;
                }
            }
        } catch (const std::exception& e) {
            // An exception ends the work on this file only. Faults already printed for it stay
            // counted, and the next file follows.
            out << e.what() << "\n";
            ++faults;
        }
    }
    // The number of files includes those that could not be read, but not paths that were never
    // found.
    out << fmt::format("{} pattern file(s) checked, {} fault(s)\n", files.size(), faults);
    return faults == 0 ? 0 : 1;
}
