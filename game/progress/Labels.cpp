/*
 * Gives menu code access to label text, and to components known only by type name. Field access by
 * name reuses each component's Describe: a FieldWriter collects the values as JSON for reading,
 * and a FieldReader carries a JSON value in for writing.
 */
#include "game/progress/Labels.h"

#include "engine/scene/Fields.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"

void SetLabel(const gw::Ref<gw::Text>& label, const std::string& text) { label->text = text; }

std::string LabelText(const gw::Ref<gw::Text>& label) { return label->text; }

gw::Component& ComponentByName(gw::GameObject& object, const char* typeName) {
    gw::Component* c = object.GetComponent(typeName);
    if (!c) throw gw::EngineError(object.Path() + " has no " + typeName);
    return *c;
}

int32_t ReadIntField(gw::Component& c, const char* field) {
    gw::SaveContext sc;
    gw::FieldWriter w(sc);
    c.Describe(w);
    auto it = w.result.find(field);
    // A missing name and a value such as 2.5 or true both end here.
    if (it == w.result.end() || !it->is_number_integer())
        throw gw::EngineError(c.DebugName() + " has no whole-number field \"" + field + "\"");
    return it->get<int32_t>();
}

void WriteField(gw::Component& c, const char* field, const nlohmann::json& value) {
    gw::LoadContext ctx;
    ctx.file = "game";
    ctx.objectPath = c.gameObject().Path();
    ctx.component = c.TypeName();
    // The object holds just the one named field, in the form the reader takes; ctx says which
    // component it belongs to.
    gw::Json values = gw::Json::object();
    values[field] = value;
    gw::FieldReader r(values, ctx);
    c.Describe(r);
    r.Finish();
}
