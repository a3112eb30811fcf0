// The SDL window and its renderer.
#include "desktop/window.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace moor::desktop {
namespace {
constexpr int kDisplayAttempts = 4;
constexpr uint32_t kDisplayRetryMs = 20;
}  // namespace

void defaultWindowSize(int displayHeight, int& width, int& height) {
    height = std::max(4, int(std::lround(displayHeight * kDefaultHeightShare)));
    width = std::max(3, int(std::lround(height * 3.0 / 4.0)));
}

std::unique_ptr<DesktopWindow> DesktopWindow::open(const WindowConfig& config, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<DesktopWindow> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    auto set = [](const char* name) {
        const char* v = SDL_getenv(name);
        return v && *v;
    };
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    const bool named = set("SDL_VIDEODRIVER");
    // Nothing to open a window on: say so before SDL probes and libraries complain.
    if (!named && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return fail("DISPLAY and WAYLAND_DISPLAY are not set");
    // Without a display SDL falls back to drivers that draw into memory; the player
    // counts that as no display unless it was asked for by name. Connecting to the
    // display now and then fails for a moment, so that is tried a few times.
    for (int attempt = 1;; ++attempt) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (!(driver == "offscreen" || driver == "dummy") || (named && driver == wanted)) break;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (attempt == kDisplayAttempts) return fail("no X11 or Wayland display could be opened");
        SDL_Delay(kDisplayRetryMs);
    }
    std::unique_ptr<DesktopWindow> w(new DesktopWindow());
    w->config_ = config;
    int width = config.width, height = config.height;
    if (width <= 0 || height <= 0) {
        SDL_Rect usable{};
        const int displayHeight =
            SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 ? usable.h : 1024;
        defaultWindowSize(displayHeight, width, height);
    }
    // Created hidden: making a GL renderer may re-create the window, and its hide and
    // show must not reach the game as a trip to the background.
    uint32_t flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    w->window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->window_) return fail(SDL_GetError());
    if (config.minWidth > 0 && config.minHeight > 0)
        SDL_SetWindowMinimumSize(w->window_, config.minWidth, config.minHeight);
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_ACCELERATED);
    if (!w->renderer_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!w->renderer_) return fail(SDL_GetError());
    w->presenter_ = std::make_unique<FramePresenter>(w->renderer_);
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    SDL_ShowWindow(w->window_);
    return w;
}

DesktopWindow::~DesktopWindow() {
    presenter_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

WindowGeometry DesktopWindow::geometry() const {
    WindowGeometry g;
    SDL_GetWindowSize(window_, &g.windowWidth, &g.windowHeight);
    // The renderer's output is the drawable: on HiDPI screens more pixels than points.
    if (SDL_GetRendererOutputSize(renderer_, &g.drawableWidth, &g.drawableHeight) != 0) {
        g.drawableWidth = g.windowWidth;
        g.drawableHeight = g.windowHeight;
    }
    g.frame = fitFrame(g.drawableWidth, g.drawableHeight, config_.aspectWidth, config_.aspectHeight,
                       config_.stretch);
    return g;
}

void DesktopWindow::setIcon(const Image& icon) {
    if (icon.empty() ||
        icon.pixels.size() != std::size_t(icon.width) * std::size_t(icon.height) * 4)
        return;
    // SDL wants straight alpha.
    std::vector<uint8_t> straight(icon.pixels);
    for (std::size_t i = 0; i < straight.size(); i += 4) {
        const uint32_t a = straight[i + 3];
        for (int c = 0; c < 3; ++c)
            straight[i + c] =
                a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (straight[i + c] * 255u + a / 2) / a));
    }
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(straight.data(), icon.width, icon.height,
                                                        32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    SDL_SetWindowIcon(window_, s);  // SDL keeps its own copy
    SDL_FreeSurface(s);
}

void DesktopWindow::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    if (fullscreen_) SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Without a window manager nothing gives the window its old size back.
    if (!fullscreen_ && windowedWidth_ > 0 && windowedHeight_ > 0)
        SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
}

}  // namespace moor::desktop
