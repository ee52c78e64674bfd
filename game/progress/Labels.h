#pragma once
// Writing and reading the text labels of the menus. An empty label reference is an engine error
// (the caller's routine ends), as for any other reference.
#include <string>

#include <nlohmann/json.hpp>

#include "engine/scene/Object.h"

namespace gw {
class Text;
class GameObject;
class Component;
}

void SetLabel(const gw::Ref<gw::Text>& label, const std::string& text);
std::string LabelText(const gw::Ref<gw::Text>& label);

// A component found by its registered type name on `object` (for parts of the game this code does
// not link against by type). Throws an engine error naming the object when it is missing.
gw::Component& ComponentByName(gw::GameObject& object, const char* typeName);
// Reads / writes one described field of a component by name.
int32_t ReadIntField(gw::Component& c, const char* field);
void WriteField(gw::Component& c, const char* field, const nlohmann::json& value);
