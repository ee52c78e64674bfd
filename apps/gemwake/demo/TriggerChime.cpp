/*
 * Answers each trigger call with a higher count, a sound and a line of text.
 */
#include "apps/gemwake/demo/TriggerChime.h"

#include <fmt/format.h>

#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"

namespace demo {

void TriggerChime::Describe(gw::Fields& f) {
    f("label", label);
    f("count", count);
}

void TriggerChime::OnTrigger(gw::Collider& other) {
    ++count;
    // Source and label are both optional; the count rises without them.
    if (auto* source = GetComponent<gw::AudioSource>()) source->Play();
    if (label) label->text = fmt::format("{} entered the bell zone ({})", other.gameObject().name(), count);
}

}  // namespace demo
