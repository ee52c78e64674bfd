/*
 * Reaches advertising components through their type and member names, so the callers need no
 * header for them. A missing component throws an EngineError with the object's path. Callers fetch
 * the AdsManager component first and pass it to the counter and rewarded calls, while StartBanner
 * does its own lookup.
 */
#include "game/progress/AdsByName.h"

#include <string>

#include "engine/core/EngineError.h"
#include "engine/scene/FieldAccess.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace {

gw::Component& ComponentByName(gw::GameObject& object, const char* typeName) {
    gw::Component* c = object.GetComponent(typeName);
    if (!c) throw gw::EngineError(object.Path() + " has no " + typeName);
    return *c;
}

}  // namespace

gw::Component& AdsByName::AdsManager(gw::GameObject& object) { return ComponentByName(object, "AdsManager"); }

int32_t AdsByName::PlayCounter(gw::Component& adsManager) {
    gw::Json value = gw::FieldAccess::Read(adsManager, "playCounter");
    // The value arrives as untyped JSON, so its kind is checked before conversion: 3 passes, 3.0
    // or a string throws.
    if (!value.is_number_integer())
        throw gw::EngineError(adsManager.DebugName() + ": playCounter is not a whole number");
    return value.get<int32_t>();
}

void AdsByName::SetPlayCounter(gw::Component& adsManager, int32_t value) {
    gw::FieldAccess::Write(adsManager, {{"playCounter", value}}, "game");
}

void AdsByName::RewardedAd(gw::Component& adsManager, gw::GameObject& player) {
    // The player travels as its scene path, the only argument in the JSON array.
    gw::InvokeMethod(adsManager, "RewardedAd", gw::Json::array({player.Path()}));
}

void AdsByName::StartBanner(gw::GameObject& object) { ComponentByName(object, "BannerAds").StartSequence("Banner"); }
