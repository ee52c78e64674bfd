#include "game/progress/AdsByName.h"

#include <string>

#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace {

gw::Component& ComponentByName(gw::GameObject& object, const char* typeName) {
    gw::Component* c = object.GetComponent(typeName);
    if (!c) throw gw::EngineError(object.Path() + " has no " + typeName);
    return *c;
}

// The game's one read and one write of a described field by name.
int32_t ReadIntField(gw::Component& c, const char* field) {
    gw::SaveContext sc;
    gw::FieldWriter w(sc);
    c.Describe(w);
    auto it = w.result.find(field);
    if (it == w.result.end() || !it->is_number_integer())
        throw gw::EngineError(c.DebugName() + " has no whole-number field \"" + field + "\"");
    return it->get<int32_t>();
}

void WriteField(gw::Component& c, const char* field, const gw::Json& value) {
    gw::LoadContext ctx;
    ctx.file = "game";
    ctx.objectPath = c.gameObject().Path();
    ctx.component = c.TypeName();
    gw::Json values = gw::Json::object();
    values[field] = value;
    gw::FieldReader r(values, ctx);
    c.Describe(r);
    r.Finish();
}

}  // namespace

gw::Component& AdsByName::AdsManager(gw::GameObject& object) { return ComponentByName(object, "AdsManager"); }

int32_t AdsByName::PlayCounter(gw::Component& adsManager) { return ReadIntField(adsManager, "playCounter"); }

void AdsByName::SetPlayCounter(gw::Component& adsManager, int32_t value) { WriteField(adsManager, "playCounter", value); }

void AdsByName::RewardedAd(gw::Component& adsManager, gw::GameObject& player) {
    gw::InvokeMethod(adsManager, "RewardedAd", gw::Json::array({player.Path()}));
}

void AdsByName::StartBanner(gw::GameObject& object) { ComponentByName(object, "BannerAds").StartSequence("Banner"); }
