/*
 * Reads and writes a label's text directly through its reference.
 */
#include "game/common/Labels.h"

void SetLabel(const gw::Ref<gw::Text>& label, std::string_view text) { label->Set(text); }

std::string LabelText(const gw::Ref<gw::Text>& label) { return label->text; }
