#include "game/common/Labels.h"

void SetLabel(const gw::Ref<gw::Text>& label, const std::string& text) { label->text = text; }

std::string LabelText(const gw::Ref<gw::Text>& label) { return label->text; }
