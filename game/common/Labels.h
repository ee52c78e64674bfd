#pragma once
// Writing and reading the text labels of the menus and the HUD. An empty label reference is an
// engine error (the caller's routine ends), as for any other reference.
#include <string>
#include <string_view>

#include "engine/ui/Text.h"

void SetLabel(const gw::Ref<gw::Text>& label, std::string_view text);
std::string LabelText(const gw::Ref<gw::Text>& label);
