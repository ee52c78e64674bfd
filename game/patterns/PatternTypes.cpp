#include "game/patterns/PatternTypes.h"

#include <cmath>

#include "engine/math/Random.h"

float EvaluateRanged(const gw::vec3& v, bool random, bool ranked, float rank) {
    float value = random ? gw::Random::Global().Range(v.x, v.y) : v.x;
    if (ranked) value += rank * v.z;
    return value;
}

int32_t EvaluateRepeatCount(const gw::vec2& count, bool ranked, float rank) {
    float n = count.x + (ranked ? count.y * rank : 0.0f);
    return static_cast<int32_t>(std::floor(n));
}

float BPAction::Param() const { return gw::Random::Global().Range(paramRange.x, paramRange.y); }

void PrevRotWrapper::Describe(gw::Fields& f) {
    // A quaternion of zeros has no Euler form; store the components as they are.
    gw::vec4 q(previousRotation.x, previousRotation.y, previousRotation.z, previousRotation.w);
    f("previousRotation", q);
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
        ctx.field = base + "[" + std::to_string(i) + "]";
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
    v = std::make_shared<const std::vector<BulletAction>>(std::move(actions));
}

gw::Json gw::Codec<BulletScript>::Write(const BulletScript& v, gw::SaveContext& ctx) {
    if (!v) return gw::Json::array();
    return gw::Codec<std::vector<BulletAction>>::Write(*v, ctx);
}
