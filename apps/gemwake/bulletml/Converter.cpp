#include "apps/gemwake/bulletml/Converter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "apps/gemwake/bulletml/Expression.h"

namespace bulletml {

namespace {

using Json = nlohmann::ordered_json;
using Actions = std::vector<Json>;

// Our action type numbers (fire tags and bullet scripts number them apart).
constexpr int kFireWait = 0, kFireFire = 1, kFireRepeat = 3, kFireEnd = 4;
constexpr int kBulletWait = 0, kBulletTurn = 1, kBulletSpeed = 2, kBulletRepeat = 3, kBulletEnd = 4, kBulletFire = 5,
              kBulletVertical = 6, kBulletDeactivate = 7;
constexpr int kTargetPlayer = 0, kAbsolute = 1, kRelative = 2, kSequence = 3;

// Our pattern clock and physics step, for turns spread over physics steps.
constexpr float kTimePerFrame = 0.01666f;
constexpr float kPhysicsStep = 0.02f;
// The duration, in frames, of a change of speed BulletML completes within one frame: under one
// physics step, so that the bullet's first step after it starts is still taken at the old speed.
constexpr double kShortestChange = 0.5;
// References nest no deeper than this (a routine that refers to itself never ends).
constexpr int kMaxDepth = 24;
constexpr size_t kMaxBulletTags = 256;

struct Refused {
    Refusal r;
};

[[noreturn]] void Refuse(const Node& n, std::string kind, std::string reason) {
    throw Refused{Refusal{n.name, n.line, std::move(reason), std::move(kind)}};
}

// Six significant digits (our values are floats), whole numbers without a point: files that
// read like the hand-made ones.
Json Num(double v) {
    double t = std::stod(fmt::format("{:.6g}", v));
    if (t == std::trunc(t) && std::abs(t) < 1e9) return static_cast<int64_t>(t);
    return t;
}

// A quantity we can know at conversion time: unknown, or a linear form.
struct Maybe {
    bool known = false;
    Linear value;
    bool operator==(const Maybe&) const = default;
};

// What the conversion knows about one routine (a top action or one bullet's script) at a point.
struct RunState {
    bool inBullet = false;
    enum class Shot { None, Set, Unknown };
    Shot dir = Shot::None;  // the previous shot's direction, for sequence shots
    Shot speedShot = Shot::None;
    Linear prevSpeed;  // the previous shot's speed, when speedShot is Set
    // Bullets: their own speed and vertical drift, and how many frames changes still run.
    Maybe speed;
    Maybe vertical{true, {}};
    Linear speedLeft, verticalLeft, turnLeft;
    bool turnBySteps = false;
    bool ended = false;         // vanished: nothing after runs
    bool endsWithWait = false;  // the last action written waits at least a frame
    bool operator==(const RunState&) const = default;
};

struct Env {
    std::vector<ExprPtr> params;
    int depth = 0;
};

struct DrawUse {
    int line = 0;
    size_t scope = 0;  // repeat nesting where the reference stands
    std::set<const Node*> sites;
};

class Builder {
public:
    Builder(const Node& root, Conversion& out) : root_(root), out_(out) {}

    void Run(const std::string& name, const std::string& source);

private:
    const Node& root_;
    Conversion& out_;
    std::map<std::string, const Node*> actions_, bullets_, fires_;
    std::vector<Json> tags_;     // bullet tags of the pattern being built
    std::vector<int> tagLines_;  // and the line of the <bullet> each comes from
    int nextDraw_ = 0;
    std::map<int, DrawUse> paramDraws_;
    std::vector<bool> loops_;  // open repeats, each: may it run more than once?
    bool notedFirstSequence_ = false, notedVanish_ = false;

    void Note(bool& once, std::string text) {
        if (once) return;
        once = true;
        out_.notes.push_back(std::move(text));
    }

    const Node* Find(const std::map<std::string, const Node*>& m, const Node& ref, const char* what) {
        auto it = m.find(ref.label);
        if (it == m.end())
            Refuse(ref, "missing-label", fmt::format("no <{} label=\"{}\"> in the document", what, ref.label));
        return it->second;
    }

    Env RefEnv(const Node& ref, const Env& env) {
        Env e;
        e.depth = env.depth + 1;
        if (e.depth > kMaxDepth)
            Refuse(ref, "recursion",
                   fmt::format("references nest deeper than {} (a routine that refers to itself)", kMaxDepth));
        for (const Node& p : ref.children) {
            if (p.name != "param") Refuse(p, "unknown-element", "unknown element inside a reference");
            std::string error;
            auto parsed = Expr::Parse(p.text, nextDraw_, error);
            if (!parsed) Refuse(p, "expression", fmt::format("'{}': {}", p.text, error));
            std::vector<int> draws;
            Expr::Draws(*parsed, draws);
            for (int d : draws) paramDraws_[d] = DrawUse{p.line, loops_.size(), {}};
            int missing = 0;
            ExprPtr x = Expr::Substitute(*parsed, env.params, missing);
            if (missing) Refuse(p, "parameter", fmt::format("${} is not passed here", missing));
            e.params.push_back(x);
        }
        return e;
    }

    Linear Value(const Node& n, const Env& env) {
        std::string error;
        auto parsed = Expr::Parse(n.text, nextDraw_, error);
        if (!parsed) Refuse(n, "expression", fmt::format("'{}': {}", n.text, error));
        int missing = 0;
        ExprPtr x = Expr::Substitute(*parsed, env.params, missing);
        if (missing) Refuse(n, "parameter", fmt::format("'{}': ${} is not passed here", n.text, missing));
        std::string why;
        auto l = Linear::Of(x, why);
        if (!l) Refuse(n, "nonlinear", fmt::format("'{}': {}", n.text, why));
        if (l->Random())
            if (auto it = paramDraws_.find(l->draw); it != paramDraws_.end()) {
                DrawUse& use = it->second;
                use.sites.insert(&n);
                bool repeated = std::any_of(loops_.begin() + static_cast<long>(std::min(use.scope, loops_.size())),
                                            loops_.end(), [](bool b) { return b; });
                if (use.sites.size() > 1 || repeated)
                    Refuse(n, "shared-random",
                           fmt::format("'{}' reads the random parameter passed at line {} {}: BulletML draws it once "
                                       "there, each of our reads draws anew",
                                       n.text, use.line,
                                       repeated ? "on every pass of a repeat" : "in more than one place"));
            }
        return *l;
    }

    // A duration or count in whole frames where it is fixed (BulletML drops the fraction).
    Linear Whole(Linear l) {
        if (l.Constant()) l.base = std::trunc(l.base);
        return l;
    }

    static void Ranged(Json& a, const char* key, const char* randomKey, const char* rankKey, const Linear& l,
                       double k = 1) {
        Linear v = l.Scaled(k);
        if (v.Random()) {
            // x at a draw of 0 and y at a draw of 1, as the expression reads: "60-$rand*120" gives
            // (60, -60). Our ranges draw between x and y either way round.
            a[key] = {Num(v.base), Num(v.base + v.spread), Num(v.rank)};
            a[randomKey] = true;
        } else if (v.base != 0 || v.rank != 0) {
            a[key] = {Num(v.base), 0, Num(v.rank)};
        }
        if (v.rank != 0) a[rankKey] = true;
    }

    Json WaitAction(const RunState& s, const Linear& frames) {
        Json a{{"type", s.inBullet ? kBulletWait : kFireWait}};
        Ranged(a, "waitTime", "randomWait", "rankWait", frames);
        return a;
    }

    // How long our change of speed or heading runs for a BulletML change over `term` frames. Ours
    // steps at the physics step and ends at the first step at or past its duration, up to one step
    // (1.2 frames) after it; BulletML's is complete on frame `term`. A turn 1.2 frames shorter
    // ends by then, so a shot on that frame leaves on the finished heading as in BulletML.
    // A change of speed (`speed`: our shots never read the bullet's speed, only its motion does)
    // keeps its term: BulletML moves a bullet before its changes step, so its motion follows the
    // change a frame late, as ours, which moves its first physics step as it was. One of a frame
    // or less keeps a duration under one step, never none (none changes before that step). A turn
    // that short is made at once: a shot on the next frame reads the heading, which BulletML has
    // turned by then, and ours may not have stepped yet.
    static Linear Duration(const Linear& term, bool speed = false) {
        Linear d = term;
        if (!speed) d.base -= kPhysicsStep / kTimePerFrame;
        if (d.Max() <= 0) return speed ? Linear{kShortestChange, 0, 0, -1} : Linear{};
        return d;
    }

    static Linear Longest(const Linear& l) { return Linear{l.base + std::max(0.0, l.spread), l.rank, 0, -1}; }
    static Linear Shortest(const Linear& l) { return Linear{l.base + std::min(0.0, l.spread), l.rank, 0, -1}; }

    static void Elapse(RunState& s, const Linear& frames) {
        Linear w = Shortest(frames);
        for (Linear* left : {&s.speedLeft, &s.verticalLeft, &s.turnLeft}) {
            *left = left->Plus(w.Scaled(-1));
            if (left->Max() <= 0) *left = Linear{};
        }
    }

    // ---- routines ------------------------------------------------------------------------

    void List(const Node& action, const Env& env, RunState& s, Actions& out) {
        for (const Node& c : action.children) {
            if (s.ended) return;
            Item(c, env, s, out);
        }
    }

    void Item(const Node& c, const Env& env, RunState& s, Actions& out) {
        const std::string& n = c.name;
        if (n == "repeat")
            Repeat(c, env, s, out);
        else if (n == "fire")
            Fire(c, env, s, out);
        else if (n == "fireRef")
            Fire(*Find(fires_, c, "fire"), RefEnv(c, env), s, out);
        else if (n == "action")
            List(c, Env{env.params, env.depth + 1}, s, out);
        else if (n == "actionRef")
            List(*Find(actions_, c, "action"), RefEnv(c, env), s, out);
        else if (n == "wait")
            Wait(c, env, s, out);
        else if (n == "vanish")
            Vanish(c, s, out);
        else if (n == "changeDirection")
            Turn(c, env, s, out);
        else if (n == "changeSpeed")
            ChangeSpeed(c, env, s, out);
        else if (n == "accel")
            Accel(c, env, s, out);
        else
            Refuse(c, "unknown-element", "not an action element");
    }

    void Wait(const Node& c, const Env& env, RunState& s, Actions& out) {
        Linear w = Whole(Value(c, env));
        if (w.Constant()) {
            if (w.base < 1) {
                s.endsWithWait = false;  // BulletML goes on at once
                return;
            }
            out.push_back(WaitAction(s, w));
        } else {
            if (w.Min() < 1)
                Refuse(c, "short-wait",
                       fmt::format("'{}' can come out under one frame: BulletML then goes on at once, our waits last "
                                   "a frame at least",
                                   c.text));
            // Ours goes on at the first frame at or past the wait, BulletML after the whole frames: a
            // random wait one frame shorter draws the same whole frames; one that follows rank is
            // exact wherever it is whole (rank 0 and 1 in the usual files) and at most a frame late.
            Linear shifted = w;
            shifted.base -= w.Random() ? 1.0 : 0.5;
            out.push_back(WaitAction(s, shifted));
        }
        Elapse(s, w);
        s.endsWithWait = true;
    }

    void Vanish(const Node& c, RunState& s, Actions& out) {
        s.ended = true;
        if (s.inBullet) {
            out.push_back(Json{{"type", kBulletDeactivate}});
        } else {
            Note(notedVanish_,
                 fmt::format("line {}: the firing enemy vanishes here; the routine ends instead", c.line));
        }
    }

    void Repeat(const Node& c, const Env& env, RunState& s, Actions& out) {
        const Node* times = c.Child("times");
        if (!times) Refuse(c, "malformed", "a repeat needs <times>");
        const Node* body = c.Child("action");
        Env benv{env.params, env.depth + 1};
        if (!body)
            if (const Node* ref = c.Child("actionRef")) {
                benv = RefEnv(*ref, env);
                body = Find(actions_, *ref, "action");
            }
        if (!body) Refuse(c, "malformed", "a repeat needs an <action> or <actionRef>");
        Linear n = Whole(Value(*times, env));
        if (n.Random()) Refuse(*times, "random-count", "a random repeat count (ours follow rank only)");
        // libbulletml runs a block with a count under one once.
        if (n.Max() < 2) n = Linear{1, 0, 0, -1};
        if (n.Min() < 1)
            Refuse(*times, "count-below-one",
                   fmt::format("'{}' drops below 1 at some rank: libbulletml then runs the block once, ours cannot",
                               times->text));
        const bool many = n.Max() >= 2;
        loops_.push_back(many);
        struct Pop {
            std::vector<bool>& v;
            ~Pop() { v.pop_back(); }
        } pop{loops_};

        const int start = s.inBullet ? kBulletRepeat : kFireRepeat, end = s.inBullet ? kBulletEnd : kFireEnd;
        auto block = [&](const Linear& count, const Actions& a) {
            if (a.empty()) return;
            Json r{{"type", start}};
            r["repeatCount"] = {Num(count.base), Num(count.rank)};
            if (count.rank != 0) r["rankRepeat"] = true;
            out.push_back(r);
            out.insert(out.end(), a.begin(), a.end());
            out.push_back(Json{{"type", end}});
        };
        RunState s1 = s;
        Actions a0;
        List(*body, benv, s1, a0);
        if (!many || s1.ended) {
            out.insert(out.end(), a0.begin(), a0.end());
            s = s1;
            return;
        }
        RunState s2 = s1;
        Actions a1;
        List(*body, benv, s2, a1);
        RunState s3 = s2;
        Actions a2;
        List(*body, benv, s3, a2);
        // After a count that follows rank, what differs from one pass to the next is not known.
        auto settle = [](const RunState& a, const RunState& b) {
            RunState r = b;
            if (a.dir != b.dir) r.dir = RunState::Shot::Unknown;
            if (a.speedShot != b.speedShot || a.prevSpeed != b.prevSpeed) r.speedShot = RunState::Shot::Unknown;
            if (a.speed != b.speed) r.speed = Maybe{};
            if (a.vertical != b.vertical) r.vertical = Maybe{};
            for (auto [x, y, z] : {std::tuple{&a.speedLeft, &b.speedLeft, &r.speedLeft},
                                   std::tuple{&a.verticalLeft, &b.verticalLeft, &r.verticalLeft},
                                   std::tuple{&a.turnLeft, &b.turnLeft, &r.turnLeft}})
                *z = x->Max() > y->Max() ? *x : *y;
            r.turnBySteps = a.turnBySteps || b.turnBySteps;
            r.endsWithWait = a.endsWithWait && b.endsWithWait;
            return r;
        };
        if (a1 == a0) {
            block(n, a0);
            s = settle(settle(s1, s2), s3);
            return;
        }
        if (a2 != a1 || s2.ended)
            Refuse(c, "varying-passes",
                   "its passes differ from one another (a value that grows each pass, such as a sequence speed)");
        Linear rest = n.Plus(Linear{-1, 0, 0, -1});
        if (rest.Max() >= 1 && rest.Min() < 1)
            Refuse(*times, "count-below-one",
                   "its first pass differs from the others and the count can be 1 at some rank");
        out.insert(out.end(), a0.begin(), a0.end());
        if (rest.Max() >= 1) block(rest, a1);
        s = rest.Max() >= 1 ? settle(s2, s3) : s1;
    }

    void Fire(const Node& fire, const Env& env, RunState& s, Actions& out) {
        const Node* bullet = fire.Child("bullet");
        Env benv{env.params, env.depth + 1};
        if (!bullet)
            if (const Node* ref = fire.Child("bulletRef")) {
                benv = RefEnv(*ref, env);
                bullet = Find(bullets_, *ref, "bullet");
            }
        if (!bullet) Refuse(fire, "malformed", "a fire needs a <bullet> or <bulletRef>");
        for (const Node& c : fire.children)
            if (c.name != "bullet" && c.name != "bulletRef" && c.name != "direction" && c.name != "speed")
                Refuse(c, "unknown-element", "not part of a fire");
        // libbulletml lets the bullet's own direction and speed win over the fire's.
        const Node* dn = bullet->Child("direction");
        const Env* denv = &benv;
        if (!dn) dn = fire.Child("direction"), denv = &env;
        const Node* sn = bullet->Child("speed");
        const Env* senv = &benv;
        if (!sn) sn = fire.Child("speed"), senv = &env;

        Json a{{"type", s.inBullet ? kBulletFire : kFireFire}};
        int direction = kTargetPlayer;
        Linear angle;
        if (dn) {
            angle = Value(*dn, *denv);
            const std::string& t = dn->type;
            if (t.empty() || t == "aim") {
                direction = kTargetPlayer;
            } else if (t == "absolute") {
                direction = kAbsolute;
            } else if (t == "relative") {
                direction = kRelative;
            } else if (t == "sequence") {
                if (s.dir == RunState::Shot::Unknown)
                    Refuse(*dn, "sequence-unknown", "a sequence shot whose previous shot is not known here");
                if (s.dir == RunState::Shot::None) {
                    Note(notedFirstSequence_,
                         fmt::format("line {}: the routine's first sequence shot is aimed, as in libbulletml",
                                     dn->line));
                    direction = kTargetPlayer;
                    angle = Linear{};
                } else {
                    direction = kSequence;
                }
            } else {
                Refuse(*dn, "unknown-type", fmt::format("unknown direction type '{}'", t));
            }
        }
        s.dir = RunState::Shot::Set;

        Linear speed{1, 0, 0, -1};  // the default speed of libbulletml's hosts
        if (sn) {
            Linear v = Value(*sn, *senv);
            const std::string& t = sn->type;
            if (t.empty() || t == "absolute") {
                speed = v;
            } else if (t == "relative") {
                if (!s.inBullet) {
                    speed = v;  // relative to the firing enemy, which does not move
                } else {
                    if (!s.speed.known || s.speed.value.Random() || s.speedLeft.Max() > 0)
                        Refuse(*sn, "speed-unknown", "a speed relative to the bullet's own, which is not known here");
                    speed = s.speed.value.Plus(v);
                }
            } else if (t == "sequence") {
                if (s.speedShot == RunState::Shot::None) {
                    speed = Linear{1, 0, 0, -1};  // libbulletml: no shot before, speed 1
                } else {
                    if (s.speedShot == RunState::Shot::Unknown || s.prevSpeed.Random() ||
                        (v.Random() && s.prevSpeed.rank != 0))
                        Refuse(*sn, "speed-unknown", "a sequence speed whose previous shot's speed is not known here");
                    speed = s.prevSpeed.Plus(v);
                }
            } else {
                Refuse(*sn, "unknown-type", fmt::format("unknown speed type '{}'", t));
            }
        }
        s.speedShot = RunState::Shot::Set;
        s.prevSpeed = speed;

        a["direction"] = direction;
        Ranged(a, "angle", "randomAngle", "rankAngle", angle);
        a["bulletTagIndex"] = Tag(*bullet, benv, speed);
        out.push_back(a);
        s.endsWithWait = false;
    }

    // The bullet tag for a bullet fired at `speed` (units per frame); its index from 1.
    int Tag(const Node& bullet, const Env& env, const Linear& speed) {
        RunState bs;
        bs.inBullet = true;
        if (!speed.Random()) bs.speed = Maybe{true, speed};
        Actions script;
        bool first = true;
        for (const Node& c : bullet.children) {
            if (c.name == "direction" || c.name == "speed") continue;
            const Node* body = &c;
            Env e{env.params, env.depth + 1};
            if (c.name == "actionRef") {
                e = RefEnv(c, env);
                body = Find(actions_, c, "action");
            } else if (c.name != "action") {
                Refuse(c, "unknown-element", "not part of a bullet");
            }
            if (bs.ended) break;
            // libbulletml starts a bullet's next action on the frame after the last one ended.
            if (!first && !bs.endsWithWait) {
                script.push_back(WaitAction(bs, Linear{1, 0, 0, -1}));
                bs.endsWithWait = true;
                Elapse(bs, Linear{1, 0, 0, -1});
            }
            List(*body, e, bs, script);
            first = false;
        }
        Json tag = Json::object();
        Ranged(tag, "speed", "randomSpeed", "rankSpeed", speed, kFramesPerSecond * kUnit);
        bool fires = std::any_of(script.begin(), script.end(), [](const Json& a) { return a["type"] == kBulletFire; });
        tag["templateIndex"] = fires ? 3 : 0;  // bullets that fire bullets look bigger
        if (!script.empty()) tag["actions"] = script;
        for (size_t i = 0; i < tags_.size(); ++i)
            if (tags_[i] == tag) return static_cast<int>(i) + 1;
        if (tags_.size() >= kMaxBulletTags)
            Refuse(bullet, "too-many-bullets", fmt::format("more than {} different bullets", kMaxBulletTags));
        tags_.push_back(tag);
        tagLines_.push_back(bullet.line);
        return static_cast<int>(tags_.size());
    }

    void OnlyBullets(const Node& c, const RunState& s) {
        if (!s.inBullet) Refuse(c, "moves-enemy", "moves the firing enemy itself; our patterns do not move");
    }

    void NoOverlap(const Node& c, const Linear& left, const Linear& term, bool bySteps = false) {
        if (left.Max() > 0 && (bySteps || left.Max() > term.Min()))
            Refuse(c, "overlapping-change",
                   "starts while an earlier change of the same kind still runs and would outlast it: BulletML's new "
                   "change replaces the old one, ours run side by side");
    }

    const Node& Need(const Node& c, const char* child) {
        const Node* n = c.Child(child);
        if (!n) Refuse(c, "malformed", fmt::format("needs <{}>", child));
        return *n;
    }

    void Turn(const Node& c, const Env& env, RunState& s, Actions& out) {
        OnlyBullets(c, s);
        const Node& dn = Need(c, "direction");
        const Node& tn = Need(c, "term");
        Linear term = Whole(Value(tn, env));
        Linear a = Value(dn, env);
        Json j{{"type", kBulletTurn}};
        int mode = kTargetPlayer;
        bool bySteps = false;
        Linear stepsFrames;
        const std::string& t = dn.type;
        if (t.empty() || t == "aim") {
            mode = kTargetPlayer;
        } else if (t == "absolute") {
            mode = kAbsolute;
        } else if (t == "relative") {
            mode = kRelative;
        } else if (t == "sequence") {
            // a degrees a frame for `term` frames. Ours turns the whole way at once when it is under
            // half a turn (the same straight sweep), else by a step each physics step.
            if (term.Random()) Refuse(tn, "random-term", "a sequence turn over a random number of frames");
            std::optional<Linear> total;
            if (term.Constant())
                total = a.Scaled(term.base);
            else if (a.Constant())
                total = term.Scaled(a.base);
            if (!total) Refuse(dn, "nonlinear", "a turn rate and a duration that both vary (not linear)");
            if (std::max(std::abs(total->Min()), std::abs(total->Max())) < 180) {
                mode = kRelative;
                a = *total;
            } else {
                if (!term.Constant()) Refuse(tn, "turn-steps", "a long sequence turn over a duration that varies");
                // Ours turns by its step at once and then after every physics step; BulletML's first
                // turn is on the next frame. A step back at once, with one step more at the end, puts
                // ours a step later, as BulletML's; that step back must be the same angle, so the
                // rate may follow rank but not be random (each read draws anew).
                if (a.Random())
                    Refuse(dn, "turn-steps",
                           fmt::format("'{}': a long sequence turn at a random rate: ours turns from the first physics "
                                       "step, BulletML from the next frame, and the step back that makes up for it "
                                       "would draw a rate of its own",
                                       dn.text));
                const float d = static_cast<float>(term.base) * kTimePerFrame;
                int steps = 0;
                for (float x = 0; x < d; x += kPhysicsStep) ++steps;
                mode = kSequence;
                bySteps = true;
                a = total->Scaled(steps > 0 ? 1.0 / steps : 0.0);
                stepsFrames = Linear{(steps + 0.5) * kPhysicsStep / kTimePerFrame, 0, 0, -1};  // steps + 1 turns
            }
        } else {
            Refuse(dn, "unknown-type", fmt::format("unknown direction type '{}'", t));
        }
        NoOverlap(c, s.turnLeft, term, bySteps || s.turnBySteps);
        j["direction"] = mode;
        Ranged(j, "angle", "randomAngle", "rankAngle", a);
        Ranged(j, "waitTime", "randomWait", "rankWait", bySteps ? stepsFrames : Duration(term));
        out.push_back(j);
        if (bySteps) {
            Json back{{"type", kBulletTurn}, {"direction", kRelative}};
            Ranged(back, "angle", "randomAngle", "rankAngle", a.Scaled(-1));
            out.push_back(back);
        }
        s.turnLeft = Longest(term);
        s.turnBySteps = bySteps;
        s.endsWithWait = false;
    }

    // The value a change of speed (or drift) aims for.
    Linear Target(const Node& vn, const Env& env, const Maybe& now, const Linear& left, const Linear& term) {
        Linear v = Value(vn, env);
        const std::string& t = vn.type;
        if (t.empty() || t == "absolute") return v;
        if (t != "relative" && t != "sequence") Refuse(vn, "unknown-type", fmt::format("unknown type '{}'", t));
        if (!now.known || now.value.Random() || left.Max() > 0)
            Refuse(vn, "speed-unknown", "a change relative to the bullet's speed, which is not known here");
        if (t == "relative") return now.value.Plus(v);
        if (term.Random() || (!term.Constant() && !v.Constant()))
            Refuse(vn, "nonlinear", "a per-frame change over a duration that varies (not linear)");
        return now.value.Plus(term.Constant() ? v.Scaled(term.base) : term.Scaled(v.base));
    }

    void ChangeSpeed(const Node& c, const Env& env, RunState& s, Actions& out) {
        OnlyBullets(c, s);
        Linear term = Whole(Value(Need(c, "term"), env));
        Linear target = Target(Need(c, "speed"), env, s.speed, s.speedLeft, term);
        NoOverlap(c, s.speedLeft, term);
        Json j{{"type", kBulletSpeed}};
        Ranged(j, "speed", "randomSpeed", "rankSpeed", target, kFramesPerSecond * kUnit);
        Ranged(j, "waitTime", "randomWait", "rankWait", Duration(term, true));
        out.push_back(j);
        s.speed = Maybe{!target.Random(), target};
        s.speedLeft = Longest(term);
        s.endsWithWait = false;
    }

    void Accel(const Node& c, const Env& env, RunState& s, Actions& out) {
        OnlyBullets(c, s);
        if (const Node* h = c.Child("horizontal"))
            Refuse(*h, "accel", "sideways acceleration: our bullets drift only along the screen's vertical");
        const Node* vn = c.Child("vertical");
        if (!vn) return;  // nothing to change
        Linear term = Whole(Value(Need(c, "term"), env));
        Linear target = Target(*vn, env, s.vertical, s.verticalLeft, term);
        NoOverlap(c, s.verticalLeft, term);
        // BulletML's vertical speed points down the screen, our drift up along the camera.
        Json j{{"type", kBulletVertical}};
        Ranged(j, "speed", "randomSpeed", "rankSpeed", target, -kFramesPerSecond * kUnit);
        Ranged(j, "waitTime", "randomWait", "rankWait", Duration(term, true));
        out.push_back(j);
        s.vertical = Maybe{!target.Random(), target};
        s.verticalLeft = Longest(term);
        s.endsWithWait = false;
    }

    // A top action that fires nothing and only changes the enemy's speed (its movement in the
    // shooter it comes from) or waits.
    bool OnlyMoves(const Node& a, int depth) {
        if (depth > kMaxDepth) return false;
        for (const Node& c : a.children) {
            const std::string& n = c.name;
            if (n == "changeSpeed" || n == "accel" || n == "wait" || n == "vanish" || n == "times" || n == "param")
                continue;
            if (n == "action" || n == "repeat") {
                if (!OnlyMoves(c, depth + 1)) return false;
            } else if (n == "actionRef") {
                auto it = actions_.find(c.label);
                if (it == actions_.end() || !OnlyMoves(*it->second, depth + 1)) return false;
            } else {
                return false;
            }
        }
        return true;
    }

    // When a top action's shots and its vanish come, in BulletML frames, at one rank with every
    // random value at its low end (late = false) or its high end.
    struct Timeline {
        double frames = 0;             // frames gone by
        double lastShot = -1;          // the frame of the last shot, -1 before any
        const Node* vanish = nullptr;  // where the enemy vanished, if it did
    };
    double At(const Linear& l, double rank, bool late) {
        return l.base + l.rank * rank + (late ? std::max(0.0, l.spread) : std::min(0.0, l.spread));
    }
    void Follow(const Node& action, const Env& env, double rank, bool late, Timeline& t) {
        for (const Node& c : action.children) {
            if (t.vanish) return;
            const std::string& n = c.name;
            if (n == "wait") {
                t.frames += std::max(0.0, std::floor(At(Value(c, env), rank, late)));  // whole frames
            } else if (n == "fire" || n == "fireRef") {
                t.lastShot = t.frames;
            } else if (n == "vanish") {
                t.vanish = &c;
            } else if (n == "action") {
                Follow(c, Env{env.params, env.depth + 1}, rank, late, t);
            } else if (n == "actionRef") {
                Follow(*Find(actions_, c, "action"), RefEnv(c, env), rank, late, t);
            } else if (n == "repeat") {
                const Node* times = c.Child("times");
                const Node* body = c.Child("action");
                Env benv{env.params, env.depth + 1};
                if (!body)
                    if (const Node* ref = c.Child("actionRef"))
                        benv = RefEnv(*ref, env), body = Find(actions_, *ref, "action");
                if (!times || !body) continue;  // the conversion refuses these
                // One pass, then the rest: every pass takes as long (a count under one runs once).
                const double count = std::max(1.0, std::floor(At(Value(*times, env), rank, late)));
                Timeline pass;
                Follow(*body, benv, rank, late, pass);
                if (pass.lastShot >= 0)
                    t.lastShot = t.frames + (pass.vanish ? 0 : count - 1) * pass.frames + pass.lastShot;
                t.frames += (pass.vanish ? 1 : count) * pass.frames;
                t.vanish = pass.vanish;
            }
        }
    }

    // The enemy vanishing in one top action ends them all in BulletML (their host is gone); our
    // top actions are patterns of their own, and run on. Refused where another top action still
    // fires after the vanish at some rank (a vanish after the others' last shots changes nothing).
    void VanishEndsTheOthers(const std::vector<const Node*>& tops) {
        if (tops.size() < 2) return;
        for (double rank : {0.0, 0.25, 0.5, 0.75, 1.0})
            for (size_t i = 0; i < tops.size(); ++i) {
                Timeline gone;
                Follow(*tops[i], Env{}, rank, false, gone);
                if (!gone.vanish) continue;
                for (size_t j = 0; j < tops.size(); ++j) {
                    if (j == i) continue;
                    Timeline other;
                    Follow(*tops[j], Env{}, rank, true, other);
                    // On the vanish's own frame a top action that runs after it in the document no
                    // longer fires.
                    if (other.lastShot > gone.frames || (other.lastShot == gone.frames && j < i))
                        Refuse(*gone.vanish, "vanish-ends-all",
                               fmt::format("the enemy vanishes here (frame {} at rank {}), which in BulletML ends its "
                                           "other top actions too; '{}' still fires at frame {}, ours would go on",
                                           gone.frames, rank, tops[j]->label, other.lastShot));
                }
            }
    }

    static double RunFrames(const Actions& acts) {
        // One run of a fire tag at rank 0, random waits at their middle.
        std::vector<double> frames{0}, counts{1};
        for (const Json& a : acts) {
            int t = a["type"];
            if (t == kFireWait && a.contains("waitTime")) {
                auto w = a["waitTime"];
                double x = w[0].get<double>(), y = w[1].get<double>();
                frames.back() += std::max(0.0, a.value("randomWait", false) ? (x + y) / 2 + 1 : x);
            } else if (t == kFireRepeat) {
                frames.push_back(0);
                counts.push_back(std::max(1.0, std::floor(a["repeatCount"][0].get<double>())));
            } else if (t == kFireEnd && frames.size() > 1) {
                double f = frames.back() * counts.back();
                frames.pop_back();
                counts.pop_back();
                frames.back() += f;
            }
        }
        return frames.front();
    }
};

void Builder::Run(const std::string& name, const std::string& source) {
    if (root_.name != "bulletml") Refuse(root_, "not-bulletml", "not a BulletML document (its root is not <bulletml>)");
    if (root_.type == "horizontal")
        Refuse(root_, "horizontal", "a horizontal document (0 degrees pointing right): our patterns are vertical");
    if (!root_.type.empty() && root_.type != "vertical" && root_.type != "none")
        Refuse(root_, "unknown-type", fmt::format("unknown document type '{}'", root_.type));
    std::vector<const Node*> tops;
    for (const Node& c : root_.children) {
        std::map<std::string, const Node*>* m = c.name == "action"   ? &actions_
                                                : c.name == "bullet" ? &bullets_
                                                : c.name == "fire"   ? &fires_
                                                                     : nullptr;
        if (!m) Refuse(c, "unknown-element", "not a BulletML element at the top of the document");
        if (c.label.empty()) continue;  // an unnamed element is never run
        if (!m->emplace(c.label, &c).second)
            Refuse(c, "duplicate-label", fmt::format("a second <{} label=\"{}\">", c.name, c.label));
        if (c.name == "action" && c.label.rfind("top", 0) == 0) tops.push_back(&c);
    }
    if (tops.empty()) Refuse(root_, "no-top", "no action labelled top (or top1, top2...) to run");

    VanishEndsTheOthers(tops);

    std::vector<Json> patterns;
    std::vector<const Node*> kept;
    double longest = 0;
    for (const Node* top : tops) {
        if (OnlyMoves(*top, 0)) {
            out_.notes.push_back(
                fmt::format("line {}: the top action '{}' only moves the enemy (our obelisks stand still); left out",
                            top->line, top->label));
            continue;
        }
        tags_.clear();
        tagLines_.clear();
        RunState s;
        Actions acts;
        try {
            List(*top, Env{}, s, acts);
            if (acts.empty()) Refuse(*top, "empty", "does nothing our patterns can do");
        } catch (Refused& r) {
            out_.refusals.push_back(std::move(r.r));
            continue;
        }
        kept.push_back(top);
        longest = std::max(longest, RunFrames(acts));
        Json fireTag{{"actions", acts}};
        patterns.push_back(Json{{"type", "BulletPattern"},
                                {"started", true},
                                {"waitBeforeRepeating", 5},
                                {"fireTags", Json::array({fireTag})},
                                {"bulletTags", tags_}});
        out_.fireTags += 1;
        out_.bulletTags += static_cast<int>(tags_.size());
        out_.topLines.push_back(top->line);
        out_.bulletLines.push_back(tagLines_);
    }
    out_.tops = static_cast<int>(kept.size());
    if (!out_.refusals.empty()) return;
    if (kept.empty()) Refuse(root_, "empty", "its top actions only move the enemy and fire nothing");

    // Long enough for one run of the longest top action, and a few runs of short ones.
    double seconds = std::clamp(std::ceil(longest * kTimePerFrame + 1), 8.0, 30.0);
    Json facing = {270 - kFacing, 270, 0};  // the rotation our headings use for kFacing
    Json info{{"type", "BulletPatternInfo"}, {"Notes", fmt::format("Imported from the BulletML file {}.", source)}};
    Json life{{"type", "TimeToDie"}, {"timeBeforeDeath", Num(seconds)}};
    if (patterns.size() == 1) {
        out_.pattern = Json{{"name", name}, {"rotation", facing}, {"components", {patterns[0], life, info}}};
        return;
    }
    // Top actions run side by side: one child object, with its own BulletPattern, for each.
    Json children = Json::array();
    for (size_t i = 0; i < patterns.size(); ++i)
        children.push_back(
            Json{{"name", kept[i]->label}, {"rotation", facing}, {"components", Json::array({patterns[i]})}});
    out_.pattern = Json{{"name", name}, {"components", {life, info}}, {"children", children}};
}

}  // namespace

Conversion Converter::Convert(const Node& root, const std::string& name, const std::string& source) {
    Conversion c;
    Builder b(root, c);
    try {
        b.Run(name, source);
    } catch (Refused& r) {
        c.refusals.push_back(std::move(r.r));
    }
    if (!c.refusals.empty()) c.pattern = nullptr;
    return c;
}

}  // namespace bulletml
