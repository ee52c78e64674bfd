#pragma once
// A sprite (or, without one, a plain colour) filling its UI rect.
#include "engine/scene/Asset.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Component.h"

namespace gw {

enum class ImageFill { None = 0, Horizontal = 1, Vertical = 2 };

class Image : public Component {
public:
    Asset<Sprite> sprite;
    Color color = Color::White();            // tint; a button on the same object multiplies its state colour in
    bool preserveAspect = false;             // fit the sprite inside the rect, centred, keeping its shape
    bool raycastTarget = true;               // takes presses: a button under it does not get them
    ImageFill fillMethod = ImageFill::None;  // Horizontal fills from the left, Vertical from the bottom
    float fillAmount = 1.0f;                 // 0..1 of the rect shown when filling

    void Describe(Fields& f) override;
};

}  // namespace gw
