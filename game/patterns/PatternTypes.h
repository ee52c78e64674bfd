#pragma once
// The records of the pattern language. A pattern template stores them inside its BulletPattern
// component through the same field descriptions as every component, so a pattern file is plain
// JSON that lists only the fields that differ from the defaults below.
//
// Units: waits and durations in frames (x timePerFrame of the pool), angles in degrees with 0 up
// the screen and positive turns clockwise, speeds in world units per second.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Fields.h"
#include "engine/sequence/Recycled.h"
#include "engine/math/Math.h"

enum class FireActionType : int32_t { Wait = 0, Fire = 1, CallFireTag = 2, StartRepeat = 3, EndRepeat = 4 };

enum class BulletActionType : int32_t {
    Wait = 0,
    ChangeDirection = 1,
    ChangeSpeed = 2,
    StartRepeat = 3,
    EndRepeat = 4,
    Fire = 5,
    VerticalChangeSpeed = 6,
    Deactivate = 7,
};

enum class DirectionType : int32_t { TargetPlayer = 0, Absolute = 1, Relative = 2, Sequence = 3 };

// Names of the enumerators, for messages ("unknown" outside the enumeration).
const char* FireActionName(FireActionType t);
const char* BulletActionName(BulletActionType t);

// A ranged value: x, or uniform in [x, y] when random; plus rank * z when ranked. Draws anew on
// every read.
float EvaluateRanged(const gw::vec3& v, bool random, bool ranked, float rank);
// x (+ y * rank when ranked), rounded down: 2.9 gives 2, -0.5 gives -1. Counts beyond the 32-bit
// range saturate (1e30 gives 2^31 - 1) and one that is not a number gives 0: converting those to
// an integer as they are would be undefined.
int32_t EvaluateRepeatCount(const gw::vec2& count, bool ranked, float rank);

// Actions run in the current frame against a budget: Spend is true while the budget lasts.
struct FrameBudget {
    uint64_t frame = ~uint64_t{0};
    int32_t used = 0;
    bool Spend(int32_t budget);
};

// Wall-clock time spent simulating patterns (fire tags, bullets and their scripts), for the
// workbench's cost readout. Off unless a tool turns it on, so the game pays one branch per span.
struct SimulationCost {
    bool on = false;
    double seconds = 0;  // measured so far; the reader takes differences

    // Adds its own lifetime to `cost` when there is one and it is on.
    class Span {
    public:
        explicit Span(SimulationCost* cost) : cost_(cost && cost->on ? cost : nullptr) {
            if (cost_) start_ = std::chrono::steady_clock::now();
        }
        ~Span() {
            if (cost_)
                cost_->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        }
        Span(const Span&) = delete;
        Span& operator=(const Span&) = delete;

    private:
        SimulationCost* cost_;
        std::chrono::steady_clock::time_point start_{};
    };
};

// What a shot or a change may use: the bounds beyond which a speed or an angle is a fault in the
// pattern rather than a value (a speed of 3e38 puts the bullet, and what it hits, at infinity).
struct PatternLimits {
    static constexpr float kMaxSpeed = 1000;  // world units per second, either way
    // A value the physics can take: finite and, for speeds, within kMaxSpeed.
    static bool SpeedOk(float s) { return s >= -kMaxSpeed && s <= kMaxSpeed; }
    static bool Finite(float v) { return v - v == 0; }
};

struct PrevRotWrapper {
    gw::quat previousRotation{0, 0, 0, 0};  // all four components zero until the first shot
    bool prevRotationNull = true;
    void Describe(gw::Fields& f);
};

struct BPAction {
    gw::vec3 waitTime{0, 0, 0};
    bool randomWait = false;
    bool rankWait = false;
    DirectionType direction = DirectionType::TargetPlayer;
    gw::vec3 angle{0, 0, 0};
    bool randomAngle = false;
    bool rankAngle = false;
    bool overwriteBulletSpeed = false;
    gw::vec3 speed{0, 0, 0};
    bool randomSpeed = false;
    bool rankSpeed = false;
    bool useSequenceSpeed = false;
    int32_t bulletTagIndex = 0;
    bool useParam = false;
    int32_t fireTagIndex = 0;
    gw::vec2 repeatCount{0, 0};
    bool rankRepeat = false;
    bool passParam = false;
    bool passPassedParam = false;
    gw::vec2 paramRange{0, 0};

    void Describe(gw::Fields& f);
    float Wait(float rank) const { return EvaluateRanged(waitTime, randomWait, rankWait, rank); }
    float Angle(float rank) const { return EvaluateRanged(angle, randomAngle, rankAngle, rank); }
    float Speed(float rank) const { return EvaluateRanged(speed, randomSpeed, rankSpeed, rank); }
    int32_t Repeats(float rank) const { return EvaluateRepeatCount(repeatCount, rankRepeat, rank); }
    float Param() const;
};

struct FireAction : BPAction {
    FireActionType type = FireActionType::Wait;
    void Describe(gw::Fields& f);
};

struct BulletAction : BPAction {
    BulletActionType type = BulletActionType::Wait;
    bool waitForChange = false;
    void Describe(gw::Fields& f);
};

// A bullet tag's script, shared by the tag and every bullet fired with it: bullets keep the array
// alive after their pattern is gone, and a shot never copies it.
using BulletScript = std::shared_ptr<const std::vector<BulletAction>>;
// The one script of no actions every bullet and tag starts with: a bullet made for a pool then
// shares it instead of putting an empty list of its own on the heap.
inline const BulletScript& EmptyBulletScript() {
    static const BulletScript empty = std::make_shared<const std::vector<BulletAction>>();
    return empty;
}

// The lists a pattern holds. An obelisk's next pattern is a copy of a template's, lists and all,
// made during play: they take recycled memory, so a copy asks nothing of the heap.
template <class T>
using PatternList = std::vector<T, gw::Recycling<T>>;

struct FireTag {
    float param = 0;
    PrevRotWrapper prw;
    PatternList<FireAction> actions;
    void Describe(gw::Fields& f);
};

struct BulletTag {
    gw::vec3 speed{0, 0, 0};
    bool randomSpeed = false;
    bool rankSpeed = false;
    int32_t templateIndex = 0;
    BulletScript actions = EmptyBulletScript();
    void Describe(gw::Fields& f);
    float Speed(float rank) const { return EvaluateRanged(speed, randomSpeed, rankSpeed, rank); }
};

// Display state of a pattern editor; kept with the pattern, no effect at run time.
struct ActionFoldouts {
    bool main = false;
    std::vector<bool> sub;
    void Describe(gw::Fields& f);
};

// How the pattern records' two odd field types are stored, as specialisations of the engine's
// codec. std::vector<bool> hands out proxies, not bool&, so it needs its own codec.
template <>
struct gw::Codec<std::vector<bool>> {
    static void Read(const gw::Json& j, std::vector<bool>& v, gw::LoadContext& ctx);
    static gw::Json Write(const std::vector<bool>& v, gw::SaveContext& ctx);
};
// The enumerations are stored as their numbers; a number outside the enumeration is a content
// error naming the file, the object and the field.
template <>
struct gw::Codec<FireActionType> {
    static void Read(const gw::Json& j, FireActionType& v, gw::LoadContext& ctx);
    static gw::Json Write(const FireActionType& v, gw::SaveContext&) { return static_cast<int32_t>(v); }
};
template <>
struct gw::Codec<BulletActionType> {
    static void Read(const gw::Json& j, BulletActionType& v, gw::LoadContext& ctx);
    static gw::Json Write(const BulletActionType& v, gw::SaveContext&) { return static_cast<int32_t>(v); }
};
template <>
struct gw::Codec<DirectionType> {
    static void Read(const gw::Json& j, DirectionType& v, gw::LoadContext& ctx);
    static gw::Json Write(const DirectionType& v, gw::SaveContext&) { return static_cast<int32_t>(v); }
};
template <>
struct gw::Codec<BulletScript> {
    static void Read(const gw::Json& j, BulletScript& v, gw::LoadContext& ctx);
    static gw::Json Write(const BulletScript& v, gw::SaveContext& ctx);
};
