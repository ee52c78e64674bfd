#include "engine/anim/AnimationSystem.h"

namespace gw {

void AnimationSystem::Animate(float) {}

}  // namespace gw
