/*
 * Holds the value rules and the serialization of pattern data. Ranged values and repeat counts are
 * worked out from a base, an optional random draw and the rank, and FrameBudget limits how often
 * something may happen in one frame. The Describe methods list the fields by name, while the
 * codecs handle what needs special care: enums with a range check, lists of bool and shared bullet
 * scripts.
 */
#include "game/patterns/PatternTypes.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "engine/app/Engine.h"
#include "engine/math/Random.h"

// x is the base, or x to y the random range, and z is what full rank adds. With (2, 4, 3) at rank
// 0.5 the result is 3.5, or 3.5 to 5.5 when random. Only the random case draws from the global
// generator, so switching it on shifts all later draws of a seeded run.
float EvaluateRanged(const gw::vec3& v, bool random, bool ranked, float rank) {
    float value = random ? gw::Random::Global().Range(v.x, v.y) : v.x;
    if (ranked) value += rank * v.z;
    return value;
}

int32_t EvaluateRepeatCount(const gw::vec2& count, bool ranked, float rank) {
    // Rounded down after the rank is added: (3, 4) at rank 0.7 is 5.8 and gives 5. Negative
    // results are possible and are left to the caller.
    const double n = std::floor(static_cast<double>(count.x) + (ranked ? static_cast<double>(count.y) * rank : 0.0));
    // Converting NaN or an out-of-range double to an integer is undefined, so these cases are
    // settled before the cast.
    if (std::isnan(n)) return 0;
    if (n >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (n <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(n);
}

bool FrameBudget::Spend(int32_t budget) {
    gw::Engine* e = gw::Engine::TryGet();
    const uint64_t now = e ? e->clock().frameCount() : 0;
    // The count starts again at the first call in a new frame. With a budget of 2, two calls in a
    // frame succeed and the third fails; a budget of zero or less refuses every call.
    if (now != frame) {
        frame = now;
        used = 0;
    }
    if (used >= budget) return false;
    ++used;
    return true;
}

const char* FireActionName(FireActionType t) {
    // Indexed by the enum's number, so the order must follow the enum, and the bound below must
    // grow with the list.
    static const char* names[] = {"Wait", "Fire", "CallFireTag", "StartRepeat", "EndRepeat"};
    const auto i = static_cast<int32_t>(t);
    return i >= 0 && i < 5 ? names[i] : "unknown";
}

const char* BulletActionName(BulletActionType t) {
    static const char* names[] = {"Wait", "ChangeDirection",     "ChangeSpeed", "StartRepeat", "EndRepeat",
                                  "Fire", "VerticalChangeSpeed", "Deactivate"};
    const auto i = static_cast<int32_t>(t);
    return i >= 0 && i < 8 ? names[i] : "unknown";
}

namespace {
template <class E>
void ReadEnum(const gw::Json& j, E& v, gw::LoadContext& ctx, int32_t last, const char* what) {
    // Read as a plain integer and range-checked before the cast, so the message can show the
    // number found.
    int32_t n = 0;
    gw::Codec<int32_t>::Read(j, n, ctx);
    if (n < 0 || n > last) ctx.Fail(fmt::format("unknown {} {} (0 to {})", what, n, last));
    v = static_cast<E>(n);
}
}  // namespace

void gw::Codec<FireActionType>::Read(const gw::Json& j, FireActionType& v, gw::LoadContext& ctx) {
    // The last argument is the highest valid number and must rise when a type is added.
    ReadEnum(j, v, ctx, 4, "fire action type");
}
void gw::Codec<BulletActionType>::Read(const gw::Json& j, BulletActionType& v, gw::LoadContext& ctx) {
    ReadEnum(j, v, ctx, 7, "bullet action type");
}
void gw::Codec<DirectionType>::Read(const gw::Json& j, DirectionType& v, gw::LoadContext& ctx) {
    ReadEnum(j, v, ctx, 3, "direction");
}

// Each call draws anew, so a caller that needs the same value twice must keep it.
float BPAction::Param() const { return gw::Random::Global().Range(paramRange.x, paramRange.y); }

void PrevRotWrapper::Describe(gw::Fields& f) {
    // A quaternion of zeros has no Euler form; store the components as they are.
    gw::vec4 q(previousRotation.x, previousRotation.y, previousRotation.z, previousRotation.w);
    f("previousRotation", q);
    // Copied back because the visitor may have filled q from a file. The constructor takes w
    // first, while the stored order is x, y, z, w.
    previousRotation = gw::quat(q.w, q.x, q.y, q.z);
    f("prevRotationNull", prevRotationNull);
}

void BPAction::Describe(gw::Fields& f) {
    f("waitTime", waitTime);
    f("randomWait", randomWait);
    f("rankWait", rankWait);
    f("direction", direction);
    f("angle", angle);
    f("randomAngle", randomAngle);
    f("rankAngle", rankAngle);
    f("overwriteBulletSpeed", overwriteBulletSpeed);
    f("speed", speed);
    f("randomSpeed", randomSpeed);
    f("rankSpeed", rankSpeed);
    f("useSequenceSpeed", useSequenceSpeed);
    f("bulletTagIndex", bulletTagIndex);
    f("useParam", useParam);
    f("fireTagIndex", fireTagIndex);
    f("repeatCount", repeatCount);
    f("rankRepeat", rankRepeat);
    f("passParam", passParam);
    f("passPassedParam", passPassedParam);
    f("paramRange", paramRange);
}

void FireAction::Describe(gw::Fields& f) {
    BPAction::Describe(f);
    f("type", type);
}

void BulletAction::Describe(gw::Fields& f) {
    BPAction::Describe(f);
    f("type", type);
    f("waitForChange", waitForChange);
}

void FireTag::Describe(gw::Fields& f) {
    f("param", param);
    f("prw", prw);
    f("actions", actions);
}

void BulletTag::Describe(gw::Fields& f) {
    f("speed", speed);
    f("randomSpeed", randomSpeed);
    f("rankSpeed", rankSpeed);
    f("templateIndex", templateIndex);
    f("actions", actions);
}

void ActionFoldouts::Describe(gw::Fields& f) {
    f("main", main);
    f("sub", sub);
}

void gw::Codec<std::vector<bool>>::Read(const gw::Json& j, std::vector<bool>& v, gw::LoadContext& ctx) {
    if (!j.is_array()) ctx.Fail(std::string("expected an array, got ") + gw::detail::JsonTypeName(j));
    std::vector<bool> out(j.size());
    std::string base = ctx.field;
    for (size_t i = 0; i < j.size(); ++i) {
        // The index is added to the field name so that an error points at the element, such as
        // main[2]; the name is restored after the loop.
        ctx.field = base + "[" + std::to_string(i) + "]";
        // std::vector<bool> packs its bits and has no bool& to hand out, so each element is read
        // into a local first.
        bool b = false;
        gw::Codec<bool>::Read(j[i], b, ctx);
        out[i] = b;
    }
    ctx.field = base;
    v = std::move(out);
}

gw::Json gw::Codec<std::vector<bool>>::Write(const std::vector<bool>& v, gw::SaveContext&) {
    gw::Json a = gw::Json::array();
    for (bool b : v) a.push_back(b);
    return a;
}

void gw::Codec<BulletScript>::Read(const gw::Json& j, BulletScript& v, gw::LoadContext& ctx) {
    std::vector<BulletAction> actions;
    gw::Codec<std::vector<BulletAction>>::Read(j, actions, ctx);
    // Frozen as a shared constant list, so copies of a script point to the same actions instead of
    // duplicating them.
    v = std::make_shared<const std::vector<BulletAction>>(std::move(actions));
}

gw::Json gw::Codec<BulletScript>::Write(const BulletScript& v, gw::SaveContext& ctx) {
    // A null script is written as an empty array, which reads back as an empty list and not as
    // null.
    if (!v) return gw::Json::array();
    return gw::Codec<std::vector<BulletAction>>::Write(*v, ctx);
}
