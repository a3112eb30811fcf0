// The game's window: an SDL window with a renderer, sized for a portrait game.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "desktop/input.h"
#include "desktop/presenter.h"

namespace moor::desktop {

struct WindowConfig {
    std::string title = "Brindlemoor";
    int width = 0, height = 0;  // points; 0: portrait 3:4 at kDefaultHeightShare of the display
    bool resizable = true;
    int minWidth = 0, minHeight = 0;  // points; 0: no minimum
    // The frame keeps this shape, centred between bars, unless `stretch` fills the window.
    int aspectWidth = 3, aspectHeight = 4;
    bool stretch = false;
};

inline constexpr double kDefaultHeightShare = 0.8;

class DesktopWindow {
public:
    // Initialises SDL's video; null with `error` when there is no display to open on.
    static std::unique_ptr<DesktopWindow> open(const WindowConfig& config, std::string* error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // The sizes as they are now, read from SDL each call (a switch to full screen may
    // send no size event), with the frame's place in the drawable.
    WindowGeometry geometry() const;
    void toggleFullscreen();
    // The picture the window manager shows for the window (premultiplied, as decoded).
    void setIcon(const Image& icon);
    bool fullscreen() const { return fullscreen_; }
    FramePresenter& presenter() { return *presenter_; }
    SDL_Window* handle() const { return window_; }
    uint32_t id() const { return SDL_GetWindowID(window_); }

private:
    DesktopWindow() = default;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    WindowConfig config_;
    std::unique_ptr<FramePresenter> presenter_;
    bool fullscreen_ = false;
    int windowedWidth_ = 0, windowedHeight_ = 0;  // the size to go back to from full screen
};

// The default window size for a display `displayHeight` points tall: portrait 3:4.
void defaultWindowSize(int displayHeight, int& width, int& height);

}  // namespace moor::desktop
