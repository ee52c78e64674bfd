/*
 * Names the serialized fields of Image and Text and registers the UI component types under the
 * strings content uses for them.
 */
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"

namespace gw {

void Image::Describe(Fields& f) {
    f("sprite", sprite);
    f("color", color);
    f("preserveAspect", preserveAspect);
    f("raycastTarget", raycastTarget);
    f("fillMethod", fillMethod);
    f("fillAmount", fillAmount);
}

void Text::Describe(Fields& f) {
    f("text", text);
    f("fontSize", fontSize);
    f("color", color);
    f("alignment", alignment);
    f("bold", bold);
    f("wrap", wrap);
    f("raycastTarget", raycastTarget);
}

// Component types of this folder, by the names scenes use.
void RegisterUiComponents() {
    // MethodCall's loader looks component names up in this registry, so registration has to come
    // before content with such calls is read; otherwise a name like "Toggle" fails as an unknown
    // component type.
    TypeRegistry::Register<Canvas>("Canvas");
    TypeRegistry::Register<UiRect>("UiRect");
    TypeRegistry::Register<Text>("Text");
    TypeRegistry::Register<Image>("Image");
    TypeRegistry::Register<Button>("Button");
    TypeRegistry::Register<Toggle>("Toggle");
}

}  // namespace gw
