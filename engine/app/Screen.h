#pragma once
// The screen as game code sees it: the logical 1080 x 1920 portrait screen that every screen
// point refers to, and the real window behind it (letterboxed by the renderer).
#include <optional>

namespace gw {

enum class ScreenOrientation { Portrait, Landscape };

class Screen {
public:
    static constexpr int kLogicalWidth = 1080;
    static constexpr int kLogicalHeight = 1920;

    // Logical size in screen points.
    static int width() { return kLogicalWidth; }
    static int height() { return kLogicalHeight; }
    static ScreenOrientation orientation() { return ScreenOrientation::Portrait; }

    // The window's size in pixels; without a window, the logical size (headless frames are drawn
    // at that size).
    static bool hasWindow();
    static int pixelWidth();
    static int pixelHeight();
    // Called by the renderer when its window opens or is resized; (0, 0) when it closes.
    static void SetWindowSize(int w, int h);
    // Dots per inch of the display the window is on, when the system knows it.
    static std::optional<float> dpi();
};

}  // namespace gw
