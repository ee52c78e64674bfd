#pragma once
// A text label drawn with SDL2_ttf (DejaVu Sans), wrapped to its UI rect's width.
#include <string>
#include <string_view>

#include "engine/scene/Component.h"

namespace gw {

// Stored as integers 0..8, row by row.
enum class TextAlignment {
    UpperLeft = 0,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Text : public Component {
public:
    std::string text;
    float fontSize = 48.0f;  // logical px
    Color color = Color::White();
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool bold = false;
    bool wrap = true;            // break lines at the rect's width (explicit newlines always break)
    bool raycastTarget = false;  // labels let presses through to what is under them

    void Describe(Fields& f) override;
    // Writes `text` only when it differs: a label set to what it already says every frame makes
    // no string and allocates nothing.
    void Set(std::string_view to) {
        if (text != to) text.assign(to);
    }
};

}  // namespace gw
