#pragma once
// The screen as game code sees it: the logical 1080 x 1920 portrait screen that every screen
// point refers to, and the real window behind it (letterboxed by the renderer).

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
    // Fixes the window size that pixelWidth / pixelHeight report (tests); (0, 0) goes back to
    // asking SDL for the game's window.
    static void SetWindowSize(int w, int h);
};

}  // namespace gw
